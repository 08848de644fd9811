// The typing-speed page: the full dial following the Tallowmere's typing, with the wordometer and
// timer on its panel and the session's now, peak and average below.
import { useEffect, useMemo, useState } from 'react';
import { useDaemon } from '../../app/daemon-seam';
import { DashGauge } from '../dial/dash-gauge';
import { formatDrumTime } from '../devices/drum-readouts';
import { useDrumReadouts, type DrumReadoutDevice } from '../devices/use-drum-readouts';
import type { RateFeeds } from './rate-feed';
import { typingSpeedStatus } from './typing-speed-status';
import { deviceBadge, followedTallowmere, NO_VALUE, odometerText, pageSubtitle, rateLine } from './typing-speed-texts';
import { useLiveDial } from './use-rate';
import { windowRateFeeds } from './window-rate-feeds';
import './typing-speed.css';

/** The time now, refreshed every second while `ticking`. */
function useSecondClock(ticking: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!ticking) return;
    setNow(Date.now());
    const every = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(every);
  }, [ticking]);
  return now;
}

export function TypingSpeedPage({ feeds = windowRateFeeds }: { feeds?: RateFeeds }) {
  const { devices, activeDeviceId, apis, connectEpoch } = useDaemon();
  const device = useMemo(() => followedTallowmere(devices, activeDeviceId), [devices, activeDeviceId]);
  const { supported, rate, reading, wpm } = useLiveDial(device, feeds, connectEpoch);
  const readouts = useDrumReadouts(device as DrumReadoutDevice | null, apis);
  const now = useSecondClock(rate.sessionStartedAt !== null);
  const status = typingSpeedStatus(device, supported, rate, wpm);
  const wordCounterRunning = typeof readouts.wordo?.running === 'boolean' ? readouts.wordo.running : null;
  const badge = device ? deviceBadge(device) : null;

  return (
    <div className="qm-page ts-page" data-testid="typing-speed-page">
      <header className="ts-header">
        <div>
          <h1 className="qm-page-header-title">Typing speed</h1>
          <p className="qm-page-header-subtitle" data-testid="typing-speed-subtitle">
            {pageSubtitle({ device, supported, rate, wordCounterRunning, now })}
          </p>
        </div>
        {badge && (
          <div className="ts-badge">
            <p className="ts-active">
              <span className="ts-dot" aria-hidden="true" />
              {badge.active}
            </p>
            {badge.identity && <p className="ts-identity">{badge.identity}</p>}
          </div>
        )}
      </header>

      <div className="ts-dial">
        <DashGauge
          variant="full"
          angle={reading.angle}
          label={status.label}
          panel={{ odometer: odometerText(readouts.displayedWordoCount), timer: formatDrumTime(readouts.timerSeconds), live: rate.typing }}
        />
      </div>

      <div className="ts-reading" role="status">
        <p className="ts-wpm" data-testid="typing-speed-wpm">
          {device ? `${wpm} wpm` : NO_VALUE}
        </p>
        <p className="ts-line" data-testid="typing-speed-line">
          {rateLine(device !== null, rate)}
        </p>
      </div>
    </div>
  );
}
