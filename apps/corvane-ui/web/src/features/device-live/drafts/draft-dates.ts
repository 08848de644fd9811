// The times of a draft as the device writes them, read strictly: a calendar day that exists, a
// time of day that exists, and only from the store's first day up to a day ahead of now. Also the
// months the list offers, the scope chosen among them and the order by edit time.

const DAY_MS = 86_400_000;
const FIRST_VALID = Date.UTC(2016, 0, 1);

const TIME = /^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(?:([Zz])|([+-])(\d{2}):(\d{2}))$/;

function daysInMonth(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate();
}

/** Milliseconds since the epoch, or null for anything malformed, impossible or out of range. */
export function parseDraftTime(text: unknown, now: number): number | null {
  if (typeof text !== 'string') return null;
  const m = TIME.exec(text);
  if (!m) return null;
  const [year, month, day, hour, minute, second] = m.slice(1, 7).map(Number) as [number, number, number, number, number, number];
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
  if (hour > 23 || minute > 59 || second > 59) return null;
  let offsetMinutes = 0;
  if (m[9] !== undefined) {
    const oh = Number(m[10]);
    const om = Number(m[11]);
    if (oh > 23 || om > 59) return null;
    offsetMinutes = (m[9] === '-' ? -1 : 1) * (oh * 60 + om);
  }
  const millis = m[7] !== undefined ? Number(m[7].slice(0, 3).padEnd(3, '0')) : 0;
  const utc = new Date(0);
  utc.setUTCFullYear(year, month - 1, day);
  utc.setUTCHours(hour, minute, second, millis);
  const time = utc.getTime() - offsetMinutes * 60_000;
  if (time < FIRST_VALID || time > now + DAY_MS) return null;
  return time;
}

export interface DatedDraft {
  slug: string;
  title?: string | null;
  edited: number | null;
}

export interface Month {
  year: number;
  /** 0..11 */
  month: number;
}

export type Scope = { kind: 'month'; year: number; month: number } | { kind: 'all' } | { kind: 'undated' };

const monthKey = (m: Month) => m.year * 12 + m.month;

/** The distinct local months of the edit times, newest first, and whether undated drafts exist. */
export function monthList(drafts: readonly DatedDraft[]): { months: Month[]; undated: boolean } {
  const keys = new Set<number>();
  let undated = false;
  for (const d of drafts) {
    if (d.edited === null) undated = true;
    else {
      const t = new Date(d.edited);
      keys.add(t.getFullYear() * 12 + t.getMonth());
    }
  }
  const months = [...keys].sort((a, b) => b - a).map((k) => ({ year: Math.floor(k / 12), month: k % 12 }));
  return { months, undated };
}

/** The scope in force: the chosen month while it still exists, else the newest month. */
export function effectiveScope(chosen: Scope | null, months: readonly Month[], undated: boolean): Scope {
  if (chosen?.kind === 'all') return chosen;
  if (chosen?.kind === 'undated' && undated) return chosen;
  if (chosen?.kind === 'month' && months.some((m) => monthKey(m) === monthKey(chosen))) return chosen;
  const newest = months[0];
  if (newest) return { kind: 'month', ...newest };
  return undated ? { kind: 'undated' } : { kind: 'all' };
}

export function inScope(draft: DatedDraft, scope: Scope): boolean {
  if (scope.kind === 'all') return true;
  if (scope.kind === 'undated') return draft.edited === null;
  if (draft.edited === null) return false;
  const t = new Date(draft.edited);
  return t.getFullYear() === scope.year && t.getMonth() === scope.month;
}

export const MONTH_NAMES = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];

export const monthAbbreviation = (month: number) => MONTH_NAMES[month]!.slice(0, 3);

export type SortColumn = 'edited' | 'title';
export interface Sort {
  column: SortColumn;
  descending: boolean;
}

export const DEFAULT_SORT: Sort = { column: 'edited', descending: true };

/** A click on a column: the same column turns round; "TITLE" starts ascending, "EDITED" descending. */
export function nextSort(current: Sort, column: SortColumn): Sort {
  if (current.column === column) return { column, descending: !current.descending };
  return { column, descending: column === 'edited' };
}

export const titleOf = (d: { slug: string; title?: string | null }) => (d.title ? d.title : d.slug);

/** The drafts in the order asked for; drafts without an edit time always come last. */
export function sortDrafts<T extends DatedDraft>(drafts: readonly T[], sort: Sort, collator: Intl.Collator = new Intl.Collator()): T[] {
  const sign = sort.descending ? -1 : 1;
  const byTitle = (a: T, b: T) => collator.compare(titleOf(a), titleOf(b));
  return [...drafts].sort((a, b) => {
    if (sort.column === 'title') return sign * byTitle(a, b);
    if (a.edited === null || b.edited === null) return a.edited === b.edited ? 0 : a.edited === null ? 1 : -1;
    return sign * (a.edited - b.edited);
  });
}

function sameLocalDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** "Today, 9:41", else "Dec 3, 9:41 AM" in the user's locale; "Date unknown" without a time. */
export function editTimeText(edited: number | null, now: number, locale?: string): string {
  if (edited === null) return 'Date unknown';
  const t = new Date(edited);
  if (sameLocalDay(t, new Date(now))) return `Today, ${t.toLocaleTimeString(locale, { hour: 'numeric', minute: '2-digit' })}`;
  return t.toLocaleString(locale, { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
}
