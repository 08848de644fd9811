// The small cloud operations the account, statistics and typing-test views call. Each answer
// field that is missing or of the wrong type takes its default.
import { isRecord } from './errors';
import type { Cloud } from './request';
import { signInWithPassword } from './sign-in';

function member(value: unknown, key: string): unknown {
  return isRecord(value) ? value[key] : undefined;
}
const text = (value: unknown, fallback = ''): string => (typeof value === 'string' ? value : fallback);
const count = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
const q = encodeURIComponent;

export interface AccountProfileRecord {
  email: string;
  penName: string;
  timezone: string;
  bio: string;
  location: string;
  slug: string;
  isPublic: boolean;
  facebook: string;
  twitter: string;
  linkedin: string;
}

export function profileOf(body: unknown): AccountProfileRecord {
  const penName = member(body, 'pen_name');
  return {
    email: text(member(body, 'email')),
    penName: typeof penName === 'string' ? penName : text(member(body, 'name')),
    timezone: text(member(body, 'timezone'), 'UTC'),
    bio: text(member(body, 'bio')),
    location: text(member(body, 'location')),
    slug: text(member(body, 'slug')),
    isPublic: member(body, 'is_public') === true,
    facebook: text(member(body, 'facebook')),
    twitter: text(member(body, 'twitter')),
    linkedin: text(member(body, 'linkedin')),
  };
}

const PROFILE_KEYS = ['email', 'timezone', 'old_password', 'pen_name', 'bio', 'is_public', 'location', 'slug', 'facebook', 'twitter', 'linkedin'];

export interface FeatureRecord {
  device_settings_firmware: boolean | null;
  keymaps: boolean | null;
}
export type Features = null | 'invalid' | (FeatureRecord & { by_family?: Record<'quillmoor' | 'marrowin' | 'nimbo', FeatureRecord> });

function featureRecord(value: unknown): FeatureRecord | null {
  if (!isRecord(value) || !('device_settings_firmware' in value) || !('keymaps' in value)) return null;
  const flag = (v: unknown) => (v === true || v === false || v === null ? v : undefined);
  const a = flag(value['device_settings_firmware']);
  const b = flag(value['keymaps']);
  return a === undefined || b === undefined ? null : { device_settings_firmware: a, keymaps: b };
}

export function featuresOf(answer: unknown): Features {
  if (!isRecord(answer)) return 'invalid';
  if (!('features' in answer)) return null;
  const features = answer['features'];
  const top = featureRecord(features);
  if (!top || !isRecord(features)) return 'invalid';
  if (!('by_family' in features)) return top;
  const byFamily = features['by_family'];
  if (!isRecord(byFamily)) return 'invalid';
  const families = {} as Record<'quillmoor' | 'marrowin' | 'nimbo', FeatureRecord>;
  for (const family of ['quillmoor', 'marrowin', 'nimbo'] as const) {
    const record = featureRecord(byFamily[family]);
    if (!record) return 'invalid';
    families[family] = record;
  }
  return { ...top, by_family: families };
}

/** An https link of at most 2048 characters, normalised; null otherwise. */
export function profileUrlOf(value: unknown): string | null {
  if (typeof value !== 'string' || value === '' || value.length > 2048) return null;
  try {
    const url = new URL(value);
    return url.protocol === 'https:' ? url.href : null;
  } catch {
    return null;
  }
}

export interface SignOutOptions {
  clearKeychain?: boolean;
  /** Drops the shell's cookies of the cloud origin. */
  dropCookies?: (url: string) => Promise<void>;
}

export function cloudOperations(cloud: Cloud) {
  const json = cloud.cloudJson;
  return {
    isSignedIn: () => cloud.session.isSignedIn(),

    /**
     * The web sign-out is not waited for, and its failure would leave a live session in the
     * shell's cookie jar: once it settles either way, the cloud origin's cookies are dropped.
     */
    async signOut({ clearKeychain = true, dropCookies }: SignOutOptions = {}): Promise<void> {
      const posted = json('POST', '/api/auth/sign-out', {}, 'cookie').catch(() => {});
      if (dropCookies) void posted.then(() => dropCookies(`${cloud.origin}/`)).catch(() => {});
      if (clearKeychain) await cloud.session.clear();
      else cloud.session.clearLocal();
      cloud.csrf.set(null);
    },

    signInWithPassword: (email: string, password: string) => signInWithPassword(cloud, email, password),

    async requestPasswordReset(email: string): Promise<void> {
      await json('POST', '/qsh/v1/reset-password/', { email }, 'none');
    },

    async createAccount(email: string): Promise<void> {
      await cloud.session.establish({ kind: 'create-account', email });
    },

    async getProfile(): Promise<AccountProfileRecord> {
      return profileOf(await json('GET', '/api/v2/account/profile'));
    },

    async updateProfile(changes: Record<string, unknown>): Promise<AccountProfileRecord> {
      const body = Object.fromEntries(Object.entries(changes).filter(([k, v]) => PROFILE_KEYS.includes(k) && v !== undefined));
      return profileOf(await json('PATCH', '/api/v2/account/profile', body));
    },

    async getMe(): Promise<{ email: string; name: string }> {
      const body = await json('GET', '/api/v1/me');
      return { email: text(member(body, 'email')), name: text(member(body, 'name')) };
    },

    async getStatsToday(timeZone: string) {
      const body = await json('GET', `/api/v1/stats/today?tz=${q(timeZone)}`);
      return { date: text(member(body, 'date')), words: count(member(body, 'words')), minutesWriting: count(member(body, 'minutes_writing')) };
    },

    async getStatsStreak(timeZone: string) {
      const body = await json('GET', `/api/v1/stats/streak?tz=${q(timeZone)}`);
      const broken = member(body, 'broken_at');
      return {
        currentDays: count(member(body, 'current_days')),
        longestDays: count(member(body, 'longest_days')),
        brokenAt: typeof broken === 'string' ? broken : null,
      };
    },

    async getStatsRange(firstDay: string, lastDay: string) {
      const body = await json('GET', `/api/v1/stats/range?from=${q(firstDay)}&to=${q(lastDay)}&grain=day`);
      const points = member(body, 'points');
      return (Array.isArray(points) ? points : [])
        .filter((p) => isRecord(p) && text(p['date']) !== '')
        .map((p) => ({ date: text(member(p, 'date')), words: count(member(p, 'words')) }));
    },

    async getDevices() {
      const devices = member(await json('GET', '/api/v2/devices'), 'devices');
      return (Array.isArray(devices) ? devices : []).filter(isRecord).map((d) => {
        const nickname = text(d['nickname']);
        return {
          id: text(d['udid']),
          serial: text(d['udid']),
          family: text(d['family'], 'nimbo'),
          displayName: nickname !== '' ? nickname : text(d['family_name']),
          firstSeen: text(d['registered_at']),
          lastSeen: text(d['last_seen_at']),
          firmwareVersion: text(d['firmware_version']),
        };
      });
    },

    async getSystemCapabilities() {
      const body = await json('GET', '/api/v1/system/capabilities', undefined, 'none');
      const listed = member(body, 'methods');
      const names = (Array.isArray(listed) ? listed : []).filter((m): m is string => typeof m === 'string');
      const methods = new Set(names);
      return {
        methods,
        supportsAll: (wanted: readonly string[]) => wanted.every((m) => methods.has(m)),
        features: featuresOf(body),
      };
    },

    async postTypingTest(result: unknown) {
      const body = await json('POST', '/api/v1/typing-tests', result);
      return {
        showOnProfile: member(body, 'show_on_profile') === true,
        profileUrl: profileUrlOf(member(body, 'profile_url')),
        count: count(member(member(body, 'summary'), 'count')),
      };
    },
  };
}

export type CloudOperations = ReturnType<typeof cloudOperations>;
