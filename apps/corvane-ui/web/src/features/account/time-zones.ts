// Time-zone options of the account form: each zone with its long offset label, searchable by
// zone, region and offset. Formatters are costly to make, so one is kept per zone.

export interface ZoneOption {
  value: string;
  label: string;
  /** Also searched: the region (before the first "/") and the offset label. */
  aliases: string[];
  /** The label and aliases in lower case, made once so a keystroke only searches. */
  searchText: string;
}

export const FALLBACK_TIME_ZONES: readonly string[] = [
  'America/New_York',
  'America/Chicago',
  'America/Denver',
  'America/Los_Angeles',
  'America/Detroit',
  'Europe/London',
  'Europe/Berlin',
  'Asia/Tokyo',
  'Australia/Sydney',
  'UTC',
];

const ZERO_OFFSET = 'GMT+00:00';

/** Offset labels ("GMT+05:30") for the current moment, one formatter per zone. */
export function offsetLabeller() {
  const formatters = new Map<string, Intl.DateTimeFormat | null>();
  const formatter = (zone: string): Intl.DateTimeFormat | null => {
    let cached = formatters.get(zone);
    if (cached === undefined) {
      try {
        cached = new Intl.DateTimeFormat('en-US', { timeZone: zone, timeZoneName: 'longOffset' });
      } catch {
        cached = null;
      }
      formatters.set(zone, cached);
    }
    return cached;
  };
  return (zone: string, now: Date = new Date()): string => {
    const format = formatter(zone);
    if (!format) return ZERO_OFFSET;
    const name = format.formatToParts(now).find((p) => p.type === 'timeZoneName')?.value ?? '';
    return /^GMT[+-]\d\d:\d\d$/.test(name) ? name : ZERO_OFFSET;
  };
}

export type OffsetLabeller = ReturnType<typeof offsetLabeller>;

/** The listed zones, and the saved and chosen zones when the list lacks them. */
export function timeZoneOptions(
  listed: readonly string[],
  extra: readonly (string | null | undefined)[],
  label: OffsetLabeller,
  now: Date = new Date(),
): ZoneOption[] {
  const zones = [...listed];
  for (const zone of extra) if (zone && !zones.includes(zone)) zones.push(zone);
  return zones.map((zone) => {
    const offset = label(zone, now);
    const slash = zone.indexOf('/');
    const shown = `${zone} (${offset})`;
    const aliases = slash > 0 ? [zone.slice(0, slash), offset] : [offset];
    return { value: zone, label: shown, aliases, searchText: [shown, ...aliases].join('\n').toLowerCase() };
  });
}

export function filterZoneOptions(options: readonly ZoneOption[], query: string): ZoneOption[] {
  const wanted = query.trim().toLowerCase();
  if (wanted === '') return [...options];
  return options.filter((o) => o.searchText.includes(wanted));
}
