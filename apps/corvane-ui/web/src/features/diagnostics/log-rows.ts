// Log rows as the logs page holds them: the service's tail and the host's UI log in one list,
// ordered by time, and the viewer's filters over it.

export const LOG_LEVELS = ['trace', 'debug', 'info', 'warn', 'error'] as const;
export type LogLevel = (typeof LOG_LEVELS)[number];
export type LogSource = 'service' | 'app';

export interface LogRow {
  source: LogSource;
  timestampMs: number | null;
  level: LogLevel;
  target: string;
  message: string;
  raw: string;
}

const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const levelOf = (v: unknown): LogLevel => ((LOG_LEVELS as readonly unknown[]).includes(v) ? (v as LogLevel) : 'info');

export function levelRank(level: LogLevel): number {
  return LOG_LEVELS.indexOf(level);
}

export function serviceRow(entry: unknown): LogRow {
  const e = (entry ?? {}) as Record<string, unknown>;
  const parsed = typeof e['timestamp'] === 'string' ? Date.parse(e['timestamp']) : Number.NaN;
  return {
    source: 'service',
    timestampMs: Number.isFinite(parsed) ? parsed : null,
    level: levelOf(e['level']),
    target: text(e['target']),
    message: text(e['message']),
    raw: text(e['raw']),
  };
}

export function appRow(entry: unknown): LogRow {
  const e = (entry ?? {}) as Record<string, unknown>;
  const at = e['timestamp_ms'];
  const message = text(e['message']);
  return {
    source: 'app',
    timestampMs: typeof at === 'number' && Number.isFinite(at) ? at : null,
    level: levelOf(e['level']),
    target: text(e['target']),
    message,
    raw: message,
  };
}

/** Service rows, then app rows, ordered by time (none counts as 0); equal times keep that order. */
export function mergeRows(serviceEntries: readonly unknown[], appEntries: readonly unknown[]): LogRow[] {
  const rows = [...serviceEntries.map(serviceRow), ...appEntries.map(appRow)];
  // Array.prototype.sort is stable, so equal times keep the service-then-app order.
  return rows.sort((a, b) => (a.timestampMs ?? 0) - (b.timestampMs ?? 0));
}

export interface LogFilter {
  minLevel: LogLevel;
  source: 'all' | LogSource;
  query: string;
}

export const NO_FILTER: LogFilter = { minLevel: 'trace', source: 'all', query: '' };

export function filterRows(rows: readonly LogRow[], filter: LogFilter): LogRow[] {
  const floor = levelRank(filter.minLevel);
  const query = filter.query.trim().toLowerCase();
  return rows.filter(
    (r) =>
      levelRank(r.level) >= floor &&
      (filter.source === 'all' || r.source === filter.source) &&
      (query === '' || r.message.toLowerCase().includes(query) || r.target.toLowerCase().includes(query) || r.raw.toLowerCase().includes(query)),
  );
}

const two = (n: number) => String(n).padStart(2, '0');

/** Local time as "HH:MM:SS", "—" without a time. */
export function rowClock(timestampMs: number | null): string {
  if (timestampMs === null) return '—';
  const d = new Date(timestampMs);
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}
