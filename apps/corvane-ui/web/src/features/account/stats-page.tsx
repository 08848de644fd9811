// "/account/stats": today's words, minutes and streak as tiles, and the words chart by day, week
// or month, all from the Sendrel account and dated in the computer's zone.
import { useId, useMemo, useState, type ReactNode } from 'react';
import { Button, Skeleton } from '../../kit';
import { AccountPagesFrame } from './account-frame';
import type { StatsCache, TodayAndStreak } from './stats-cache';
import { longDate } from './stats-chart-scale';
import { WordsChart } from './stats-chart';
import { computerTimeZone, dayKeyOf, RANGE_LABELS, type Grain } from './stats-dates';
import type { StatsRefresh } from './stats-refresh';
import {
  refreshFailedNote,
  sharedStatsCache,
  sharedStatsRefresh,
  useChartBuckets,
  useRefreshTick,
  useTodayAndStreak,
  wordCount,
  type LoadResult,
} from './stats-loading';
import './writing-stats.css';

const DAY_KEY = /^\d{4}-\d{2}-\d{2}$/;
const GRAINS: { grain: Grain; label: string }[] = [
  { grain: 'day', label: 'Day' },
  { grain: 'week', label: 'Week' },
  { grain: 'month', label: 'Month' },
];

/** A day key or a moment as the page's long date; a moment is dated in the zone. */
function longDateOf(value: string, zone: string): string {
  if (DAY_KEY.test(value)) return longDate(value);
  const moment = new Date(value);
  return Number.isNaN(moment.getTime()) ? value : longDate(dayKeyOf(moment, zone));
}

export interface StatsPageProps {
  cache?: StatsCache;
  refresh?: StatsRefresh;
  now?: () => number;
}

export function StatsPage(props: StatsPageProps) {
  return (
    <AccountPagesFrame active="stats" title="Writing Stats" description="Words and time from your Sendrel account, across all Quillmoor devices.">
      <WritingStats {...props} />
    </AccountPagesFrame>
  );
}

/** The page's body, inside the account frame. */
export function WritingStats({ cache = sharedStatsCache(), refresh = sharedStatsRefresh(), now = Date.now }: StatsPageProps) {
  const { zone, today } = useMemo(() => {
    const z = computerTimeZone();
    return { zone: z, today: dayKeyOf(new Date(now()), z) };
  }, [now]);
  const { tick, retry } = useRefreshTick(refresh);
  const [grain, setGrain] = useState<Grain>('day');
  const tiles = useTodayAndStreak(cache, zone, tick, now);
  const chart = useChartBuckets(cache, grain, today, tick, now);
  const date = longDate(today);

  return (
    <div className="qm-stats-page">
      <StatsCard title="TODAY & STREAK" status={date}>
        <Loaded result={tiles} skeleton={56} retry={retry} zone={zone} now={now}>
          {(data) => <Tiles data={data} date={date} zone={zone} />}
        </Loaded>
      </StatsCard>
      <StatsCard title="WRITING HISTORY" status={<GrainToggle grain={grain} onChange={setGrain} />}>
        <Loaded result={chart} skeleton={200} retry={retry} zone={zone} now={now}>
          {(buckets) => <WordsChart key={grain} buckets={buckets} grain={grain} />}
        </Loaded>
        <p className="qm-stats-caption">
          {`Words per ${grain} · ${RANGE_LABELS[grain]} · days bucketed in ${zone} · from your Sendrel account (all Quillmoor devices)`}
          {grain !== 'day' && ' · summed from daily counts'}
        </p>
      </StatsCard>
    </div>
  );
}

function StatsCard({ title, status, children }: { title: string; status: ReactNode; children: ReactNode }) {
  const id = useId();
  return (
    <section className="qm-stats-card" aria-labelledby={id}>
      <div className="qm-stats-card-head">
        <h2 id={id} className="qm-stats-card-title">
          {title}
        </h2>
        <div className="qm-stats-card-status">{status}</div>
      </div>
      {children}
    </section>
  );
}

function Loaded<T>({
  result,
  skeleton,
  retry,
  zone,
  now,
  children,
}: {
  result: LoadResult<T>;
  skeleton: number;
  retry: () => void;
  zone: string;
  now: () => number;
  children: (data: T) => ReactNode;
}) {
  if (result.state === 'loading') return <Skeleton height={skeleton} />;
  if (result.state === 'error') {
    return (
      <div className="qm-stats-error" role="alert">
        <p>{result.message}</p>
        <Button variant="outlined" fontSize="sm" onClick={retry}>
          Retry
        </Button>
      </div>
    );
  }
  return (
    <>
      {children(result.data)}
      {result.refreshFailed && <p className="qm-stats-note">{refreshFailedNote(result.asOf, zone, now())}</p>}
    </>
  );
}

function Tiles({ data, date, zone }: { data: TodayAndStreak; date: string; zone: string }) {
  const { today, streak } = data;
  const broken = streak.brokenAt !== null ? ` · last broken ${longDateOf(streak.brokenAt, zone)}` : ' · never broken';
  return (
    <div className="qm-stats-tiles">
      <div className="qm-stats-tile" title={`Words written on ${date} (${zone}), from your Sendrel account`}>
        <span className="qm-stats-tile-value">{wordCount(today.words)}</span>
        <span className="qm-stats-tile-label">words today</span>
      </div>
      <div className="qm-stats-tile" title={`Minutes spent writing on ${date} (${zone})`}>
        <span className="qm-stats-tile-value">{wordCount(today.minutesWriting)}</span>
        <span className="qm-stats-tile-label">min writing</span>
      </div>
      <div className="qm-stats-tile" title={`Consecutive days with writing, as of ${date} (${zone})`}>
        <span className="qm-stats-tile-value">{wordCount(streak.currentDays)}</span>
        <span className="qm-stats-tile-label">
          day streak <span className="qm-stats-tile-light">{`(best: ${wordCount(streak.longestDays)}${broken})`}</span>
        </span>
      </div>
    </div>
  );
}

function GrainToggle({ grain, onChange }: { grain: Grain; onChange: (grain: Grain) => void }) {
  return (
    <div className="qm-stats-grain" role="group" aria-label="Chart grain">
      {GRAINS.map((g) => (
        <button key={g.grain} type="button" className="qm-stats-grain-option" aria-pressed={grain === g.grain} onClick={() => onChange(g.grain)}>
          {g.label}
        </button>
      ))}
    </div>
  );
}
