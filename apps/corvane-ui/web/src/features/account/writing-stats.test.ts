import { describe, expect, it, vi } from 'vitest';
import { statsCache, type StatsOperations } from './stats-cache';
import { bucketize, dayKeyOf, rangeOf } from './stats-dates';
import { refreshFailedNote } from './stats-loading';

describe('day keys', () => {
  it('takes the calendar day of the given zone, and the UTC day for a zone that cannot be formatted', () => {
    const lateEvening = new Date('2026-03-31T23:30:00Z');
    expect(dayKeyOf(lateEvening, 'UTC')).toBe('2026-03-31');
    expect(dayKeyOf(lateEvening, 'Europe/Lisbon')).toBe('2026-04-01');
    expect(dayKeyOf(lateEvening, 'America/Los_Angeles')).toBe('2026-03-31');
    expect(dayKeyOf(lateEvening, 'Not/AZone')).toBe('2026-03-31');
  });
});

describe('ranges and buckets', () => {
  it('a week chart on a Sunday starts at the Monday eleven weeks before this week’s, twelve buckets', () => {
    const { from, to } = rangeOf('week', '2026-12-20');
    expect(from).toBe('2026-09-28');
    const buckets = bucketize([{ date: '2026-12-14', words: 5 }, { date: '2026-12-20', words: 7 }], 'week', from, to);
    expect(buckets).toHaveLength(12);
    expect(buckets[0]!.date).toBe('2026-09-28');
    expect(buckets[11]).toEqual({ date: '2026-12-14', words: 12 });
  });

  it('a month chart on 31 March runs from 1 April of the year before to 1 March', () => {
    const { from, to } = rangeOf('month', '2026-03-31');
    const buckets = bucketize([], 'month', from, to);
    expect(buckets.map((b) => b.date)).toEqual([
      '2025-04-01', '2025-05-01', '2025-06-01', '2025-07-01', '2025-08-01', '2025-09-01',
      '2025-10-01', '2025-11-01', '2025-12-01', '2026-01-01', '2026-02-01', '2026-03-01',
    ]);
  });

  it('a day chart holds thirty days, ignores points outside the range and sums the rest', () => {
    const { from, to } = rangeOf('day', '2026-03-01');
    expect(from).toBe('2026-01-31');
    const buckets = bucketize(
      [{ date: '2026-01-30', words: 99 }, { date: '2026-03-02', words: 99 }, { date: '2026-02-28', words: 3 }, { date: '2026-02-28', words: 4 }],
      'day', from, to,
    );
    expect(buckets).toHaveLength(30);
    expect(buckets.reduce((sum, b) => sum + b.words, 0)).toBe(7);
    expect(buckets.find((b) => b.date === '2026-02-28')!.words).toBe(7);
  });
});

function fakeOperations() {
  const today = vi.fn(async (zone: string) => ({ date: zone, words: 10, minutesWriting: 2 }));
  const streak = vi.fn(async () => ({ currentDays: 3, longestDays: 9, brokenAt: null }));
  const range = vi.fn(async () => [{ date: '2026-12-01', words: 4 }]);
  const operations: StatsOperations = { getStatsToday: today, getStatsStreak: streak, getStatsRange: range };
  return { operations, today, streak, range };
}

describe('statistics cache', () => {
  it('keeps today for a minute and streak and ranges for five minutes', async () => {
    let clock = 0;
    const { operations, today, streak, range } = fakeOperations();
    const cache = statsCache(operations, () => clock);
    await cache.todayAndStreak('UTC');
    await cache.range('2026-11-01', '2026-12-01');
    clock = 59_999;
    await cache.todayAndStreak('UTC');
    expect([today.mock.calls.length, streak.mock.calls.length]).toEqual([1, 1]);
    clock = 60_000;
    await cache.todayAndStreak('UTC');
    await cache.range('2026-11-01', '2026-12-01');
    expect([today.mock.calls.length, streak.mock.calls.length, range.mock.calls.length]).toEqual([2, 1, 1]);
    clock = 300_000;
    await cache.todayAndStreak('UTC');
    await cache.range('2026-11-01', '2026-12-01');
    expect([today.mock.calls.length, streak.mock.calls.length, range.mock.calls.length]).toEqual([3, 2, 2]);
    await cache.todayAndStreak('Europe/Lisbon');
    expect(today).toHaveBeenLastCalledWith('Europe/Lisbon');
    cache.clear();
    await cache.todayAndStreak('UTC');
    expect(today.mock.calls.length).toBe(5);
  });

  it('shares one pending answer and forgets a failed one', async () => {
    const { operations, today } = fakeOperations();
    let fail: (e: Error) => void = () => {};
    today.mockImplementationOnce(() => new Promise((_, reject) => (fail = reject)));
    const cache = statsCache(operations, () => 0);
    const first = cache.todayAndStreak('UTC');
    const second = cache.todayAndStreak('UTC');
    expect(today).toHaveBeenCalledTimes(1);
    fail(new Error('offline'));
    await expect(first).rejects.toThrow('offline');
    await expect(second).rejects.toThrow('offline');
    await expect(cache.todayAndStreak('UTC')).resolves.toMatchObject({ today: { words: 10 } });
    expect(today).toHaveBeenCalledTimes(2);
  });
});

describe('refresh-failed note', () => {
  it('gives the time alone today and the date with the time on an earlier day', () => {
    const asOf = Date.parse('2026-12-19T09:05:00Z');
    expect(refreshFailedNote(asOf, 'UTC', asOf + 60_000)).toBe('Couldn’t refresh. Showing data from 9:05 AM UTC.');
    expect(refreshFailedNote(asOf, 'UTC', asOf + 86_400_000)).toBe('Couldn’t refresh. Showing data from Dec 19, 2026, 9:05 AM UTC.');
  });
});
