// Dates of the writing statistics: the computer's zone, day keys in it, and the ranges and
// buckets of the chart. Day keys are "YYYY-MM-DD"; arithmetic on them runs in UTC calendar days.

export type Grain = 'day' | 'week' | 'month';

export interface Bucket {
  date: string;
  words: number;
}

const DAY_KEY = /^\d{4}-\d{2}-\d{2}$/;

/** The computer's IANA zone; "UTC" when the platform names none. */
export function computerTimeZone(): string {
  try {
    const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
    return typeof zone === 'string' && zone !== '' ? zone : 'UTC';
  } catch {
    return 'UTC';
  }
}

/** The calendar day of a moment in a zone; the UTC day when the zone cannot be formatted. */
export function dayKeyOf(moment: Date, zone: string): string {
  try {
    const options: Intl.DateTimeFormatOptions = { timeZone: zone, year: 'numeric', month: '2-digit', day: '2-digit' };
    // Canadian English writes the key's own form; an ICU that does not is read part by part.
    const direct = new Intl.DateTimeFormat('en-CA', options).format(moment);
    if (DAY_KEY.test(direct)) return direct;
    const parts = new Intl.DateTimeFormat('en-US', options).formatToParts(moment);
    const part = (type: string) => parts.find((p) => p.type === type)?.value ?? '';
    const joined = `${part('year')}-${part('month')}-${part('day')}`;
    if (DAY_KEY.test(joined)) return joined;
  } catch {
    // an unknown zone falls through to the UTC day
  }
  return moment.toISOString().slice(0, 10);
}

const utc = (key: string) => new Date(`${key}T00:00:00Z`);
const keyOf = (date: Date) => date.toISOString().slice(0, 10);

export function addDays(key: string, days: number): string {
  const date = utc(key);
  date.setUTCDate(date.getUTCDate() + days);
  return keyOf(date);
}

export function addMonths(key: string, months: number): string {
  const date = utc(key);
  return keyOf(new Date(Date.UTC(date.getUTCFullYear(), date.getUTCMonth() + months, 1)));
}

/** The Monday of a day's week (weeks begin on Monday). */
export function mondayOf(key: string): string {
  const weekday = utc(key).getUTCDay();
  return addDays(key, -((weekday + 6) % 7));
}

const monthStart = (key: string) => `${key.slice(0, 7)}-01`;

export function bucketKey(key: string, grain: Grain): string {
  if (grain === 'week') return mondayOf(key);
  if (grain === 'month') return monthStart(key);
  return key;
}

export const RANGE_LABELS: Record<Grain, string> = { day: 'last 30 days', week: 'last 12 weeks', month: 'last 12 months' };

/** The days a grain's chart reads, ending today. */
export function rangeOf(grain: Grain, today: string): { from: string; to: string } {
  if (grain === 'week') return { from: addDays(mondayOf(today), -77), to: today };
  if (grain === 'month') return { from: addMonths(monthStart(today), -11), to: today };
  return { from: addDays(today, -29), to: today };
}

/** A zero bucket for every step from the bucket of `from` up to `to`, each point summed into its own. */
export function bucketize(points: readonly Bucket[], grain: Grain, from: string, to: string): Bucket[] {
  const buckets = new Map<string, number>();
  for (let key = bucketKey(from, grain); key <= to; key = grain === 'month' ? addMonths(key, 1) : addDays(key, grain === 'week' ? 7 : 1)) {
    buckets.set(key, 0);
  }
  for (const point of points) {
    if (point.date < from || point.date > to) continue;
    const key = bucketKey(point.date, grain);
    buckets.set(key, (buckets.get(key) ?? 0) + point.words);
  }
  return [...buckets.entries()].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)).map(([date, words]) => ({ date, words }));
}
