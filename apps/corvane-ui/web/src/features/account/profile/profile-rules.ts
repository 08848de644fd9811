// The public profile's rules: the pen name and the profile address, their messages, the photo's
// type and size, the form's values and the record a save sends.
import { isRecord } from '../../../cloud/errors';
import { bodyCode } from '../../../cloud/rest-request';

export const PEN_NAME_MAX = 120;
export const SLUG_MIN = 3;
export const SLUG_MAX = 50;
export const BIO_MAX = 1000;
export const PHOTO_MAX_MB = 3;
export const PHOTO_MAX_BYTES = PHOTO_MAX_MB * 1024 * 1024;
export const PHOTO_TYPES = ['image/jpeg', 'image/png', 'image/webp', 'image/avif'] as const;
export const PHOTO_TYPE_LIST = 'PNG, JPEG, WEBP, AVIF';

export const PROFILE_MESSAGES: Record<string, string> = {
  pen_name_invalid_format: 'Pen names start with a letter and can only use letters, spaces, periods, apostrophes, and hyphens.',
  pen_name_too_long: `Pen names are limited to ${PEN_NAME_MAX} characters.`,
  slug_too_short: `Profile addresses need at least ${SLUG_MIN} characters.`,
  slug_too_long: `Profile addresses are limited to ${SLUG_MAX} characters.`,
  slug_invalid_charset: 'Profile addresses can only use letters, numbers, hyphens, and underscores.',
  slug_invalid_initial: 'Profile addresses have to start with a letter.',
  slug_reserved: 'That address is reserved. Pick another.',
  pen_name_taken: 'Another writer has that pen name. Pick another.',
  slug_taken: 'That address is taken. Pick another.',
  slug_change_rate_limited: 'You can change your profile address 5 times a month. Keep your current one, or try again next month.',
};

export const PEN_NAME_REQUIRED = 'Pen name required to make profile public.';

/** Typographic apostrophes become "'", white space is trimmed and collapsed. */
export function normalisePenName(name: string): string {
  return name.replace(/[\u2018\u2019]/g, "'").trim().replace(/\s+/g, ' ');
}

/** The code of what is wrong with a pen name, or null; an empty name is allowed. */
export function penNameProblem(name: string): string | null {
  const normal = normalisePenName(name);
  if (normal === '') return null;
  if (!/^\p{L}[\p{L}.\s'-]*$/u.test(normal)) return 'pen_name_invalid_format';
  if ([...normal].length > PEN_NAME_MAX) return 'pen_name_too_long';
  return null;
}

/** The code of what is wrong with a profile address (already trimmed), or null. */
export function slugProblem(slug: string): string | null {
  if (slug.length < SLUG_MIN) return 'slug_too_short';
  if (slug.length > SLUG_MAX) return 'slug_too_long';
  if (!/^[A-Za-z0-9_-]+$/.test(slug)) return 'slug_invalid_charset';
  if (!/^[A-Za-z]/.test(slug)) return 'slug_invalid_initial';
  return null;
}

/** Why a chosen photo cannot be used, or null. */
export function photoProblem(file: { type: string; size: number }): string | null {
  if (!(PHOTO_TYPES as readonly string[]).includes(file.type)) return `Unsupported file type. Use ${PHOTO_TYPE_LIST}.`;
  if (file.size > PHOTO_MAX_BYTES) return `File too large. Max size is ${PHOTO_MAX_MB}MB.`;
  return null;
}

export interface ProfileRecord {
  pen_name: string;
  bio: string;
  location: string;
  facebook: string;
  twitter: string;
  linkedin: string;
  is_public: boolean;
  slug: string;
  avatar_url: string | null;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

export function profileRecordOf(body: unknown): ProfileRecord {
  const source = isRecord(body) ? body : {};
  const avatar = source['avatar_url'];
  return {
    pen_name: text(source['pen_name']),
    bio: text(source['bio']),
    location: text(source['location']),
    facebook: text(source['facebook']),
    twitter: text(source['twitter']),
    linkedin: text(source['linkedin']),
    is_public: source['is_public'] === true,
    slug: text(source['slug']),
    avatar_url: typeof avatar === 'string' && avatar !== '' ? avatar : null,
  };
}

export type ProfileFormValues = {
  pen_name: string;
  bio: string;
  location: string;
  facebook_handle: string;
  twitter_handle: string;
  linkedin_handle: string;
};

export function formValuesOf(record: ProfileRecord): ProfileFormValues {
  return {
    pen_name: record.pen_name,
    bio: record.bio,
    location: record.location,
    facebook_handle: record.facebook,
    twitter_handle: record.twitter,
    linkedin_handle: record.linkedin,
  };
}

/** What the form's checks say on submit, by field. */
export function validateProfileForm(values: ProfileFormValues, isPublic: boolean): Partial<Record<keyof ProfileFormValues, string>> {
  const penName = normalisePenName(values.pen_name);
  if (isPublic && penName === '') return { pen_name: PEN_NAME_REQUIRED };
  const problem = penNameProblem(penName);
  return problem ? { pen_name: PROFILE_MESSAGES[problem]! } : {};
}

const orNull = (value: string) => (value.trim() === '' ? null : value.trim());

/** The record "Save" sends. */
export function profileSave(values: ProfileFormValues, isPublic: boolean) {
  return {
    pen_name: normalisePenName(values.pen_name),
    bio: values.bio,
    is_public: isPublic,
    location: orNull(values.location),
    facebook: orNull(values.facebook_handle),
    twitter: orNull(values.twitter_handle),
    linkedin: orNull(values.linkedin_handle),
  };
}

/** A failed request's code and, when the profile has a message for it, that message. */
export function profileFailure(error: unknown): { code: string | null; message: string | null } {
  const code = bodyCode(error);
  return { code, message: code !== null ? (PROFILE_MESSAGES[code] ?? null) : null };
}

export interface Challenge {
  slug: string;
  name: string;
  end_at?: string;
  end_date?: string;
  consequence?: string;
}

/** The challenges a refusal to go private lists; entries without a slug or a name are dropped. */
export function challengesOf(error: unknown): Challenge[] | null {
  const body = isRecord(error) && 'body' in error ? (error as { body: unknown }).body : null;
  const listed = isRecord(body) ? body['challenges'] : undefined;
  if (!Array.isArray(listed)) return null;
  const optional = (entry: Record<string, unknown>, key: 'end_at' | 'end_date' | 'consequence') =>
    typeof entry[key] === 'string' && entry[key] !== '' ? { [key]: entry[key] as string } : {};
  return listed
    .filter(isRecord)
    .filter((c) => typeof c['slug'] === 'string' && c['slug'] !== '' && typeof c['name'] === 'string' && c['name'] !== '')
    .map((c) => ({ slug: c['slug'] as string, name: c['name'] as string, ...optional(c, 'end_at'), ...optional(c, 'end_date'), ...optional(c, 'consequence') }));
}
