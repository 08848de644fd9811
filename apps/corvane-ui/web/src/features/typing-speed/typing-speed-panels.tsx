// The small typing-speed views: the left rail's collapsible panel and the readout on a writing
// device's page. Both show the mini dial of the window's shared rate for their device.
import { Link } from '@tanstack/react-router';
import { useMemo, useState } from 'react';
import { useDaemon, type DeviceRecord } from '../../app/daemon-seam';
import { DashGauge } from '../dial/dash-gauge';
import type { RateFeeds } from './rate-feed';
import { typingSpeedStatus } from './typing-speed-status';
import { followedTallowmere, NO_VALUE, rateLine } from './typing-speed-texts';
import { useLiveDial, type LiveDial } from './use-rate';
import { windowRateFeeds } from './window-rate-feeds';
import './typing-speed.css';

export const RAIL_EXPANDED_KEY = 'corvane:rail-typing-speed-expanded';

type Storage = Pick<globalThis.Storage, 'getItem' | 'setItem'>;

function defaultStorage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

/** "0" is collapsed; anything else, and storage that cannot be read, is expanded. */
export function readRailExpanded(storage: Storage | null): boolean {
  try {
    return storage?.getItem(RAIL_EXPANDED_KEY) !== '0';
  } catch {
    return true;
  }
}

function writeRailExpanded(storage: Storage | null, expanded: boolean): void {
  try {
    storage?.setItem(RAIL_EXPANDED_KEY, expanded ? '1' : '0');
  } catch {
    // The choice then lasts for this page only.
  }
}

const round = (n: number | null) => (n === null ? NO_VALUE : String(Math.round(n)));

function MiniReading({ device, live }: { device: DeviceRecord; live: LiveDial }) {
  const { supported, rate, reading, wpm } = live;
  const status = typingSpeedStatus(device, supported, rate, wpm);
  return (
    <>
      <div className="ts-mini-dial">
        <DashGauge variant="mini" angle={reading.angle} label={status.label} />
      </div>
      <p className="ts-mini-value" data-subdued={!supported || rate.sessionWords === 0 ? 'true' : 'false'} data-testid="typing-speed-mini-value">
        {supported ? wpm : NO_VALUE}
      </p>
    </>
  );
}

export interface TypingSpeedRailPanelProps {
  /** The device of the rail's current card (null: none); when not given, the window's followed Tallowmere. */
  deviceId?: string | null;
  feeds?: RateFeeds;
  storage?: Storage | null;
}

/** The rail's "TYPING SPEED" panel: a toggle row, and when expanded the mini dial and a link to the page. */
export function TypingSpeedRailPanel({ deviceId, feeds = windowRateFeeds, storage = defaultStorage() }: TypingSpeedRailPanelProps) {
  const { devices, activeDeviceId, connectEpoch } = useDaemon();
  const device = useMemo(
    () =>
      deviceId === undefined
        ? followedTallowmere(devices, activeDeviceId)
        : (devices.find((d) => d.device_id === deviceId) ?? null),
    [devices, deviceId, activeDeviceId],
  );
  const [expanded, setExpanded] = useState(() => readRailExpanded(storage));
  const live = useLiveDial(device, feeds, connectEpoch);
  const status = typingSpeedStatus(device, live.supported, live.rate, live.wpm);
  const showsRate = live.rate.typing || live.rate.sessionWords > 0;
  const open = expanded && device !== null;
  const toggle = () => {
    setExpanded(!expanded);
    writeRailExpanded(storage, !expanded);
  };

  return (
    <section className="ts-teaser" aria-label="Typing speed" data-testid="typing-speed-rail-panel">
      <button type="button" className="ts-toggle" aria-expanded={open} disabled={device === null} onClick={toggle}>
        <span>TYPING SPEED</span>
        <span className="ts-toggle-side">
          {device === null ? (
            NO_VALUE
          ) : (
            <>
              {!open && showsRate && <span>{`${live.wpm} wpm`}</span>}
              {status.kind === 'live' && status.status && <span>{status.status}</span>}
              <span aria-hidden="true">{open ? '▾' : '▸'}</span>
            </>
          )}
        </span>
      </button>
      {open && (
        <>
          <MiniReading device={device} live={live} />
          <p className="ts-mini-line">
            <span>
              {round(live.rate.peakWpm)} peak · {round(live.rate.averageWpm)} avg
            </span>
            <Link to="/typing-speed" className="sendrel-link">
              Full view →
            </Link>
          </p>
        </>
      )}
    </section>
  );
}

/** The writing device page's live readout: mini dial, words per minute and the rate line. */
export function TypingSpeedReadout({ deviceId, feeds = windowRateFeeds }: { deviceId: string; feeds?: RateFeeds }) {
  const { devices, connectEpoch } = useDaemon();
  const device = devices.find((d) => d.device_id === deviceId) ?? null;
  const live = useLiveDial(device, feeds, connectEpoch);
  if (!device) return null;
  return (
    <div className="ts-teaser" data-testid="typing-speed-readout">
      <MiniReading device={device} live={live} />
      <p className="ts-mini-line">
        <span>{`${live.supported ? live.wpm : NO_VALUE} words per minute`}</span>
        <span>{rateLine(true, live.rate)}</span>
      </p>
    </div>
  );
}
