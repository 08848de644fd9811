// The log viewer card: the service's tail and this program's UI log in one list, refreshed while
// the window is visible, filtered by level, source and text.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { filterRows, LOG_LEVELS, mergeRows, NO_FILTER, rowClock, type LogFilter, type LogLevel, type LogRow } from './log-rows';
import { Card, StatusPill } from './ui';

export const LOG_VIEWER_LINES = 500;
export const LOG_VIEWER_REFRESH_MS = 5000;
export const VISIBLE_AGAIN_MS = 250;
const STICK_TO_BOTTOM_PX = 24;

export const viewerTexts = {
  label: 'Log viewer',
  description: 'Recent activity from Corvane and its background service. Tokens, macro contents, and keymap contents are scrubbed before anything is written.',
  unreachable: 'The background service isn’t reachable. Showing app logs only.',
  truncated: `Showing the newest ${LOG_VIEWER_LINES} service-log lines. Older entries are on disk.`,
  noMatch: 'No log entries match the current filter.',
  loading: 'Loading logs…',
} as const;

export interface ViewerServices {
  tailServiceLogs(params: Record<string, unknown>): Promise<unknown>;
  tailAppLogs(maxLines?: number): Promise<unknown>;
  visible(): boolean;
  watchVisibility(onChange: () => void): () => void;
}

interface Loaded {
  rows: LogRow[];
  serviceAnswered: boolean;
  serviceTruncated: boolean;
}

async function readLogs(services: ViewerServices): Promise<Loaded> {
  const [service, app] = await Promise.all([
    services.tailServiceLogs({ maxLines: LOG_VIEWER_LINES }).then(
      (answer) => answer as { entries?: unknown; tail_truncated?: unknown },
      () => null,
    ),
    services.tailAppLogs(LOG_VIEWER_LINES).catch(() => []),
  ]);
  const entries = Array.isArray(service?.entries) ? service.entries : [];
  return { rows: mergeRows(entries, Array.isArray(app) ? app : []), serviceAnswered: service !== null, serviceTruncated: service?.tail_truncated === true };
}

/** Refreshes at once, then every period while visible; a return to view refreshes shortly after. */
function useLogs(services: ViewerServices): Loaded | null {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  useEffect(() => {
    let live = true;
    let period: ReturnType<typeof setInterval> | null = null;
    let soon: ReturnType<typeof setTimeout> | null = null;
    const refresh = () =>
      void readLogs(services).then((next) => {
        if (live) setLoaded(next);
      });
    const startPeriod = () => {
      if (period !== null) clearInterval(period);
      period = setInterval(refresh, LOG_VIEWER_REFRESH_MS);
    };
    const stopAll = () => {
      if (period !== null) clearInterval(period);
      if (soon !== null) clearTimeout(soon);
      period = soon = null;
    };
    refresh();
    if (services.visible()) startPeriod();
    const unwatch = services.watchVisibility(() => {
      stopAll();
      if (!services.visible()) return;
      soon = setTimeout(() => {
        soon = null;
        refresh();
        startPeriod();
      }, VISIBLE_AGAIN_MS);
    });
    return () => {
      live = false;
      stopAll();
      unwatch();
    };
  }, [services]);
  return loaded;
}

function LogRowView({ row }: { row: LogRow }) {
  const [open, setOpen] = useState(false);
  return (
    <li className="dg-log-row" data-level={row.level}>
      <button type="button" className="dg-log-line" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        <span className="dg-log-time">{rowClock(row.timestampMs)}</span>
        <span className="dg-log-source">{row.source}</span>
        <span className="dg-log-level">{row.level.toUpperCase()}</span>
        <span className="dg-log-target">{row.target}</span>
        <span className="dg-log-message">{row.message}</span>
      </button>
      {open && <pre className="dg-log-raw">{row.raw}</pre>}
    </li>
  );
}

export function LogViewerCard({ services }: { services: ViewerServices }) {
  const loaded = useLogs(services);
  const [filter, setFilter] = useState<LogFilter>(NO_FILTER);
  const rows = loaded?.rows ?? [];
  const shown = useMemo(() => filterRows(rows, filter), [rows, filter]);
  const list = useRef<HTMLDivElement>(null);
  const atBottom = useRef(true);

  // New rows keep the list at its bottom when it was scrolled there.
  useLayoutEffect(() => {
    const el = list.current;
    if (el && atBottom.current) el.scrollTop = el.scrollHeight;
  }, [shown]);
  const onScroll = () => {
    const el = list.current;
    if (el) atBottom.current = el.scrollHeight - el.scrollTop - el.clientHeight <= STICK_TO_BOTTOM_PX;
  };

  const pill = loaded === null ? { tone: 'pending' as const, text: 'Loading' } : loaded.serviceAnswered ? { tone: 'ok' as const, text: 'Live' } : { tone: 'warn' as const, text: 'App only' };
  return (
    <Card label={viewerTexts.label} description={viewerTexts.description} tone={pill.tone} headerItem={<StatusPill tone={pill.tone}>{pill.text}</StatusPill>} testId="log-viewer">
      {loaded && !loaded.serviceAnswered && <p className="dg-banner" role="status">{viewerTexts.unreachable}</p>}
      {loaded?.serviceTruncated && <p className="dg-banner">{viewerTexts.truncated}</p>}
      <div className="dg-log-filters">
        <label className="dg-field">
          <span className="dg-label">LEVEL</span>
          <select value={filter.minLevel} onChange={(e) => setFilter({ ...filter, minLevel: e.target.value as LogLevel })}>
            {LOG_LEVELS.map((l) => (
              <option key={l} value={l}>
                {l}+
              </option>
            ))}
          </select>
        </label>
        <label className="dg-field">
          <span className="dg-label">SOURCE</span>
          <select value={filter.source} onChange={(e) => setFilter({ ...filter, source: e.target.value as LogFilter['source'] })}>
            {['all', 'service', 'app'].map((s) => (
              <option key={s} value={s}>
                {s}
              </option>
            ))}
          </select>
        </label>
        <input
          className="dg-search"
          type="search"
          aria-label="Search logs"
          placeholder="Search…"
          value={filter.query}
          onChange={(e) => setFilter({ ...filter, query: e.target.value })}
        />
        <span className="dg-note" data-testid="log-count">
          {shown.length} / {rows.length}
        </span>
      </div>
      <div className="dg-log-list" ref={list} onScroll={onScroll} tabIndex={0} aria-label="Log entries">
        {loaded === null ? (
          <p className="dg-note">{viewerTexts.loading}</p>
        ) : shown.length === 0 ? (
          <p className="dg-note">{viewerTexts.noMatch}</p>
        ) : (
          <ul className="dg-log-rows">
            {shown.map((row, i) => (
              <LogRowView key={`${row.source}-${row.timestampMs ?? 'x'}-${i}`} row={row} />
            ))}
          </ul>
        )}
      </div>
    </Card>
  );
}
