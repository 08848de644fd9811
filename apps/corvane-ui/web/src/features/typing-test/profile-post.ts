// Posting a result to the public cloud profile: whether the account can, the body it sends, and
// the texts of each answer.
import { ApiError } from '../../cloud/errors';
import type { StoredResult } from './score';

export const PROFILE_METHODS = ['typing_tests.post', 'typing_tests.get'] as const;
export const CAPABILITIES_KEY = 'system:capabilities';
export const CAPABILITIES_TTL_MS = 5 * 60_000;

export const POST_UNAVAILABLE = 'Available once your Sendrel account supports profile posting. Posted tests appear as a Typing speed card on your public profile.';
export const POST_SIGNED_OUT = 'Sign in to your Sendrel account to post this test to your profile.';
export const POSTED_WITH_PROFILE = 'Posted to your profile';
export const POSTED_NOT_PUBLIC = 'Posted. Visible once your Sendrel profile is public.';

export interface CapabilityAnswer {
  supportsAll(wanted: readonly string[]): boolean;
}

/** Answers kept for a while under their key, so opening the page again asks nobody. */
export class TimedCache {
  private readonly entries = new Map<string, { at: number; value: Promise<unknown> }>();
  constructor(private readonly now: () => number = Date.now) {}

  get<T>(key: string, ttlMs: number, load: () => Promise<T>): Promise<T> {
    const kept = this.entries.get(key);
    if (kept && this.now() - kept.at < ttlMs) return kept.value as Promise<T>;
    const value = load();
    this.entries.set(key, { at: this.now(), value });
    // A failure is not kept: the next look asks again.
    value.catch(() => {
      if (this.entries.get(key)?.value === value) this.entries.delete(key);
    });
    return value;
  }
}

export const cloudAnswers = new TimedCache();

/** Whether the account can post results; any failure counts as no. */
export async function canPostToProfile(
  getCapabilities: () => Promise<CapabilityAnswer>,
  cache: TimedCache = cloudAnswers,
): Promise<boolean> {
  try {
    const answer = await cache.get(CAPABILITIES_KEY, CAPABILITIES_TTL_MS, getCapabilities);
    return answer.supportsAll(PROFILE_METHODS);
  } catch {
    return false;
  }
}

const whole = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? Math.max(0, Math.round(value)) : 0);

export interface PostBody {
  finished_at: string;
  duration_s: number;
  average_wpm: number;
  peak_wpm: number;
  accuracy_pct: number;
  words: number;
  misses: number;
  corrections: number;
  device_family: string | null;
}

export function postBody(result: StoredResult, deviceFamily: string | null): PostBody {
  return {
    finished_at: new Date(result.finished_at_ms).toISOString(),
    duration_s: whole(result.duration_s),
    average_wpm: whole(result.average_wpm),
    peak_wpm: whole(result.peak_wpm),
    accuracy_pct: whole(result.accuracy_pct),
    words: whole(result.words),
    misses: whole(result.misses),
    corrections: whole(result.corrections),
    device_family: deviceFamily,
  };
}

function field(body: unknown, key: string): unknown {
  return body !== null && typeof body === 'object' ? (body as Record<string, unknown>)[key] : undefined;
}

export function postFailureText(error: unknown): string {
  // Anything but an answer from the cloud means the post never got one.
  if (!(error instanceof ApiError)) return 'Couldn’t reach Sendrel. Check your connection and try again.';
  if (error.status === 400) {
    const description = field(error.body, 'error_description');
    const trimmed = typeof description === 'string' ? description.trim() : '';
    return trimmed === '' ? 'Sendrel couldn’t accept this result.' : `Sendrel couldn’t accept this result: ${trimmed}`;
  }
  if (error.status === 401) return 'Your Sendrel session has expired. Sign in again, then post.';
  if (error.status === 403) {
    return field(error.body, 'error') === 'insufficient_scope'
      ? 'This sign-in can’t post to your profile. Sign out and back in from Corvane, then try again.'
      : 'Sendrel refused this post.';
  }
  return `Sendrel returned HTTP ${error.status}. Try again.`;
}
