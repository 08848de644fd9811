// The writing statistics cache: answers kept for their keep times, one pending answer shared by
// every caller of a key, a failed request forgotten so the next caller asks again.
import type { CloudOperations } from '../../cloud';
import type { Bucket } from './stats-dates';

export type StatsOperations = Pick<CloudOperations, 'getStatsToday' | 'getStatsStreak' | 'getStatsRange'>;

export interface TodayAndStreak {
  today: Awaited<ReturnType<StatsOperations['getStatsToday']>>;
  streak: Awaited<ReturnType<StatsOperations['getStatsStreak']>>;
}

export interface StatsCache {
  todayAndStreak(zone: string): Promise<TodayAndStreak>;
  range(from: string, to: string): Promise<Bucket[]>;
  clear(): void;
}

export const KEEP_TODAY_MS = 60_000;
export const KEEP_STREAK_MS = 5 * 60_000;
export const KEEP_RANGE_MS = 5 * 60_000;

export function statsCache(operations: StatsOperations, now: () => number = Date.now): StatsCache {
  const entries = new Map<string, { storedAt: number; answer: Promise<unknown> }>();

  function cached<T>(key: string, keepMs: number, load: () => Promise<T>): Promise<T> {
    const hit = entries.get(key);
    if (hit && now() - hit.storedAt < keepMs) return hit.answer as Promise<T>;
    const entry = { storedAt: now(), answer: load() };
    entries.set(key, entry);
    entry.answer.catch(() => {
      if (entries.get(key) === entry) entries.delete(key);
    });
    return entry.answer as Promise<T>;
  }

  return {
    async todayAndStreak(zone) {
      const [today, streak] = await Promise.all([
        cached(`today:${zone}`, KEEP_TODAY_MS, () => operations.getStatsToday(zone)),
        cached(`streak:${zone}`, KEEP_STREAK_MS, () => operations.getStatsStreak(zone)),
      ]);
      return { today, streak };
    },
    range: (from, to) => cached(`range:${from}:${to}`, KEEP_RANGE_MS, () => operations.getStatsRange(from, to)),
    clear: () => entries.clear(),
  };
}
