// The rail's writing card: today's words, the streak and today's minutes from the Sendrel account.
import { Link } from '@tanstack/react-router';
import { useMemo } from 'react';
import { useAccountView } from '../../app/daemon-seam';
import { Button, Skeleton } from '../../kit';
import type { StatsCache } from './stats-cache';
import type { StatsRefresh } from './stats-refresh';
import { computerTimeZone, dayKeyOf } from './stats-dates';
import { refreshFailedNote, sharedStatsCache, sharedStatsRefresh, useRefreshTick, useTodayAndStreak, wordCount } from './stats-loading';
import './writing-stats.css';

export interface WritingCardProps {
  cache?: StatsCache;
  refresh?: StatsRefresh;
  now?: () => number;
}

export function WritingCard({ cache, refresh, now = Date.now }: WritingCardProps) {
  const { signedIn } = useAccountView();
  return (
    <section className="qm-writing-card" aria-label="Writing">
      <div className="qm-writing-card-head">
        <span className="qm-writing-card-title">WRITING</span>
        {signedIn && <span className="qm-writing-card-status">Today</span>}
      </div>
      {signedIn ? (
        <SignedInBody cache={cache ?? sharedStatsCache()} refresh={refresh ?? sharedStatsRefresh()} now={now} />
      ) : (
        <>
          <p className="qm-writing-card-text">Sign in to Sendrel to see today’s words and your streak.</p>
          <Link to="/signin" className="sendrel-link">
            Sign in →
          </Link>
        </>
      )}
    </section>
  );
}

function SignedInBody({ cache, refresh, now }: { cache: StatsCache; refresh: StatsRefresh; now: () => number }) {
  // The zone and the day are those of the moment the card appeared.
  const { zone, day } = useMemo(() => {
    const z = computerTimeZone();
    return { zone: z, day: dayKeyOf(new Date(now()), z) };
  }, [now]);
  const { tick, retry } = useRefreshTick(refresh);
  const result = useTodayAndStreak(cache, zone, tick, now);

  let body;
  if (result.state === 'loading') body = <Skeleton height={72} />;
  else if (result.state === 'error') {
    body = (
      <div className="qm-writing-card-error" role="alert">
        <p className="qm-writing-card-text">{result.message}</p>
        <Button variant="outlined" fontSize="sm" onClick={retry}>
          Retry
        </Button>
      </div>
    );
  } else {
    const { today, streak } = result.data;
    body = (
      <>
        <div className="qm-writing-card-words" title={`Words written today (${day}, ${zone}), from your Sendrel account — all Quillmoor devices`}>
          <span className="qm-writing-card-count">{wordCount(today.words)}</span> words
        </div>
        <div className="qm-writing-card-line">
          <span title={`Consecutive days with writing, as of ${day} (${zone}) · best ${streak.longestDays}`}>{wordCount(streak.currentDays)} day streak</span>
          <span title={`Minutes spent writing today (${day}, ${zone})`}>{wordCount(today.minutesWriting)} min</span>
        </div>
        {result.refreshFailed && <p className="qm-writing-card-note">{refreshFailedNote(result.asOf, zone, now())}</p>}
      </>
    );
  }
  return (
    <>
      {body}
      <Link to="/account/stats" className="sendrel-link">
        All writing stats →
      </Link>
    </>
  );
}
