// What the profile page needs of the cloud, and the addresses it links to.
import { CLOUD_ORIGIN } from '../../../cloud/origin';
import type { DesktopRestClient } from '../../../cloud/desktop-client';

export type ProfileClient = Pick<
  DesktopRestClient,
  | 'getProfile'
  | 'updateProfile'
  | 'uploadAvatar'
  | 'deleteAvatar'
  | 'listPublications'
  | 'createPublication'
  | 'updatePublication'
  | 'deletePublication'
  | 'reorderPublications'
>;

declare const __CORVANE_PROFILE_SITE_HOST__: string;

/** The public profile site (a setting of the build, like the cloud's host). */
export const PROFILE_SITE_ORIGIN = `https://${__CORVANE_PROFILE_SITE_HOST__}`;

export const publicProfileUrl = (slug: string) => `${PROFILE_SITE_ORIGIN}/${encodeURIComponent(slug)}`;
export const challengeUrl = (slug: string) => `${CLOUD_ORIGIN}/challenges/${encodeURIComponent(slug)}`;

export const SOCIAL_PREFIXES = {
  facebook_handle: { label: 'Facebook', prefix: 'https://facebook.com/' },
  twitter_handle: { label: 'Twitter', prefix: 'https://twitter.com/' },
  linkedin_handle: { label: 'LinkedIn', prefix: 'https://linkedin.com/in/' },
} as const;
