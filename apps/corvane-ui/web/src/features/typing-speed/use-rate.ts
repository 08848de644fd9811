// The page hooks over the rate feeds: holding a device's press feed, following its rate, and the
// live dial that combines both with the needle.
import { useEffect, useState } from 'react';
import type { CapabilityRecord } from '../../daemon/capabilities';
import { useDialReading, type DialReading } from '../dial/use-dial-reading';
import { EMPTY_RATE, RATE_REFRESH_MS, rateSnapshot, sameRate, type RateSnapshot } from './rate';
import { pressSourceOf, type RateFeeds } from './rate-feed';

export type RateDevice = CapabilityRecord & { device_id: string };

/** Holds the device's press feed while it can stream presses; a new connection epoch renews it. */
export function useKeyPressFeed(device: RateDevice | null, feeds: RateFeeds, connectEpoch: number): { supported: boolean } {
  const deviceId = device?.device_id ?? null;
  const source = device ? pressSourceOf(device) : null;
  useEffect(() => {
    if (deviceId === null || source === null) return;
    return feeds.acquire(deviceId, source);
  }, [feeds, deviceId, source, connectEpoch]);
  return { supported: source !== null };
}

/** The device's rate, recomputed every 100 ms while a reading is up and still after it settles. */
export function useRate(deviceId: string | null, feeds: RateFeeds, now: () => number = Date.now): RateSnapshot {
  const [rate, setRate] = useState<{ of: string | null; snapshot: RateSnapshot }>({ of: null, snapshot: EMPTY_RATE });

  useEffect(() => {
    if (deviceId === null) return;
    const store = feeds.store(deviceId);
    let previous = EMPTY_RATE;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const tick = () => {
      timer = null;
      const next = rateSnapshot(store, now(), previous);
      if (!sameRate(next, previous)) {
        previous = next;
        setRate({ of: deviceId, snapshot: next });
      }
      if (next.typing || next.wpm > 0) timer = setTimeout(tick, RATE_REFRESH_MS);
    };
    const wake = () => {
      if (timer === null) timer = setTimeout(tick, RATE_REFRESH_MS);
    };
    const stop = feeds.listen(deviceId, wake);
    tick();
    return () => {
      stop();
      if (timer !== null) clearTimeout(timer);
    };
  }, [deviceId, feeds, now]);

  return rate.of === deviceId && deviceId !== null ? rate.snapshot : EMPTY_RATE;
}

export interface LiveDial {
  supported: boolean;
  rate: RateSnapshot;
  reading: DialReading;
  /** The needle's smoothed input, rounded. */
  wpm: number;
}

export function useLiveDial(device: RateDevice | null, feeds: RateFeeds, connectEpoch: number): LiveDial {
  const { supported } = useKeyPressFeed(device, feeds, connectEpoch);
  const rate = useRate(supported && device ? device.device_id : null, feeds);
  const reading = useDialReading(rate.wpm, { pulseToken: rate.pulseToken });
  return { supported, rate, reading, wpm: Math.round(reading.signal) };
}
