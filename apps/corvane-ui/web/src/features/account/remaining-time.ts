// The words for the time left before a scheduled account deletion.
const HOUR = 3_600_000;
const DAY = 24 * HOUR;
const MONTH = 30 * DAY;
const YEAR = 365 * DAY;

const unit = (n: number, one: string, many: string) => (n === 1 ? one : `${n} ${many}`);

export function remainingTimeWords(deleteAt: string | null | undefined, now: number): string {
  const at = deleteAt ? Date.parse(deleteAt) : Number.NaN;
  if (Number.isNaN(at)) return 'some time';
  const left = at - now;
  if (left < HOUR) return '<1 hour';
  if (left < DAY) return unit(Math.floor(left / HOUR), 'an hour', 'hours');
  if (left < 30 * DAY) return unit(Math.round(left / DAY), 'a day', 'days');
  if (left < 12 * MONTH) return unit(Math.round(left / MONTH), 'a month', 'months');
  return unit(Math.round(left / YEAR), 'a year', 'years');
}

export const DELETION_DELAY_DAYS = 7;
export const DELETE_CONFIRMATION_WORD = 'DELETE';
