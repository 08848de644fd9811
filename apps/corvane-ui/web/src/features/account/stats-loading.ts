// Keeping the writing statistics current: the refresh tick, the shared cache and relay refresh,
// and the load that keeps the last numbers when a refresh fails.
import { useCallback, useEffect, useState } from 'react';
import { desktopCloud } from './account-deps';
import { onAccountLeftSignedIn } from './account-hooks';
import { accountNotificationRelay } from './account-relay';
import { statsCache, type StatsCache, type TodayAndStreak } from './stats-cache';
import { createStatsRefresh, type StatsRefresh } from './stats-refresh';
import { bucketize, dayKeyOf, rangeOf, type Bucket, type Grain } from './stats-dates';

export const REFRESH_EVERY_MS = 30_000;

export type LoadResult<T> =
  | { state: 'loading' }
  | { state: 'ready'; data: T; asOf: number; refreshFailed: boolean }
  | { state: 'error'; message: string };

let shared: StatsCache | null = null;

/** The window's one statistics cache, emptied whenever the account leaves "signed-in". */
export function sharedStatsCache(): StatsCache {
  if (!shared) {
    const cache = statsCache(desktopCloud);
    onAccountLeftSignedIn(() => cache.clear());
    shared = cache;
  }
  return shared;
}

let sharedRefresh: StatsRefresh | null = null;

/** Pushed statistics: the relay's "stats.updated" and resyncs empty the window's cache. */
export function sharedStatsRefresh(): StatsRefresh {
  sharedRefresh ??= createStatsRefresh(accountNotificationRelay(), () => sharedStatsCache().clear());
  return sharedRefresh;
}

/**
 * A counter that advances on focus, on a visibility change, every 30 s and at each pushed
 * statistics refresh, each only while the document is visible.
 */
export function useRefreshTick(refresh: StatsRefresh = sharedStatsRefresh()): { tick: number; retry(): void } {
  const [tick, setTick] = useState(0);
  useEffect(() => {
    const advance = () => {
      if (document.visibilityState === 'visible') setTick((t) => t + 1);
    };
    window.addEventListener('focus', advance);
    document.addEventListener('visibilitychange', advance);
    const timer = setInterval(advance, REFRESH_EVERY_MS);
    const unmount = refresh.mount(advance);
    return () => {
      window.removeEventListener('focus', advance);
      document.removeEventListener('visibilitychange', advance);
      clearInterval(timer);
      unmount();
    };
  }, [refresh]);
  const retry = useCallback(() => setTick((t) => t + 1), []);
  return { tick, retry };
}

const messageOf = (error: unknown, fallback: string) => (error instanceof Error && error.message !== '' ? error.message : fallback);

/** Today and streak for a zone, reloaded at every tick; a failed reload keeps what was shown. */
export function useTodayAndStreak(cache: StatsCache, zone: string, tick: number, now: () => number = Date.now): LoadResult<TodayAndStreak> {
  const [result, setResult] = useState<LoadResult<TodayAndStreak>>({ state: 'loading' });
  useEffect(() => {
    let current = true;
    cache.todayAndStreak(zone).then(
      (data) => current && setResult({ state: 'ready', data, asOf: now(), refreshFailed: false }),
      (error: unknown) =>
        current &&
        setResult((shown) => (shown.state === 'ready' ? { ...shown, refreshFailed: true } : { state: 'error', message: messageOf(error, 'Couldn’t load your writing stats.') })),
    );
    return () => {
      current = false;
    };
  }, [cache, zone, tick, now]);
  return result;
}

/**
 * The chart's buckets for a grain, reloaded at every tick. A failed reload of the shown grain keeps
 * its bars; a new grain shows "loading" until its own answer, and a late answer for another is dropped.
 */
export function useChartBuckets(cache: StatsCache, grain: Grain, today: string, tick: number, now: () => number = Date.now): LoadResult<Bucket[]> {
  const [shown, setShown] = useState<{ grain: Grain; result: LoadResult<Bucket[]> }>({ grain, result: { state: 'loading' } });
  useEffect(() => {
    let current = true;
    const { from, to } = rangeOf(grain, today);
    cache.range(from, to).then(
      (points) => current && setShown({ grain, result: { state: 'ready', data: bucketize(points, grain, from, to), asOf: now(), refreshFailed: false } }),
      (error: unknown) =>
        current &&
        setShown((was) =>
          was.grain === grain && was.result.state === 'ready'
            ? { grain, result: { ...was.result, refreshFailed: true } }
            : { grain, result: { state: 'error', message: messageOf(error, 'Couldn’t load your writing history.') } },
        ),
    );
    return () => {
      current = false;
    };
  }, [cache, grain, today, tick, now]);
  return shown.grain === grain ? shown.result : { state: 'loading' };
}

/** "Couldn’t refresh. Showing data from …": the time alone when it is today, else the date and the time. */
export function refreshFailedNote(asOf: number, zone: string, now: number): string {
  const at = new Date(asOf);
  const time = formatIn(at, zone, { hour: 'numeric', minute: '2-digit', timeZoneName: 'short' });
  const when = dayKeyOf(at, zone) === dayKeyOf(new Date(now), zone) ? time : `${formatIn(at, zone, { month: 'short', day: 'numeric', year: 'numeric' })}, ${time}`;
  return `Couldn’t refresh. Showing data from ${when}.`;
}

function formatIn(moment: Date, zone: string, options: Intl.DateTimeFormatOptions): string {
  try {
    return new Intl.DateTimeFormat('en-US', { ...options, timeZone: zone }).format(moment);
  } catch {
    return new Intl.DateTimeFormat('en-US', { ...options, timeZone: 'UTC' }).format(moment);
  }
}

/** Counts with English digit grouping. */
export const wordCount = (n: number) => n.toLocaleString('en-US');
