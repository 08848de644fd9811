// A writing device's live state (pushed in its record, else polled every 2 s) and the identity of
// whoever is signed in on it, read again whenever the lock or the sign-in changes.
import { useEffect, useState } from 'react';
import { useDaemon, type DeviceRecord } from '../../app/daemon-seam';
import { hasCapability } from '../../daemon/capabilities';
import { errorMessage } from '../../kit';
import { readLiveState, type Identity, type LiveState } from './device-live-texts';

export const STATE_POLL_MS = 2000;
export const STATS_POLL_MS = 5000;

export function useLiveState(device: DeviceRecord | null): LiveState | null {
  const { apis } = useDaemon();
  const deviceId = device?.device_id ?? null;
  const pushed = device !== null && hasCapability(device, 'state-push');
  const polled = device !== null && !pushed && hasCapability(device, 'device-state');
  const [polledState, setPolledState] = useState<LiveState | null>(null);

  useEffect(() => {
    setPolledState(null);
    if (deviceId === null || !polled) return;
    let live = true;
    const read = () =>
      apis.devices.deviceStateGet(deviceId).then(
        (answer: unknown) => {
          if (live) setPolledState(readLiveState((answer as { state?: unknown } | null)?.state));
        },
        () => {},
      );
    void read();
    const timer = setInterval(read, STATE_POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [apis, deviceId, polled]);

  if (device === null) return null;
  if (pushed) return readLiveState(device['drafting_live']);
  return polled ? polledState : null;
}

export function useIdentity(device: DeviceRecord | null, live: LiveState | null): Identity | null {
  const { apis } = useDaemon();
  const deviceId = device?.device_id ?? null;
  const able = device !== null && live !== null && hasCapability(device, 'device-identity');
  const [identity, setIdentity] = useState<Identity | null>(null);
  const { locked, wire_unlocked, signed_in } = live ?? {};

  useEffect(() => {
    if (deviceId === null || !able) {
      setIdentity(null);
      return;
    }
    let current = true;
    apis.devices.deviceIdentityGet(deviceId).then(
      (answer: unknown) => {
        if (current) setIdentity(answer && typeof answer === 'object' ? (answer as Identity) : null);
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [apis, deviceId, able, locked, wire_unlocked, signed_in]);

  return identity;
}

export interface WritingStats {
  words: number | null;
  seconds: number | null;
  error: string | null;
}

const count = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

/** Words and session time: from the live state with state push, else read every 5 s. */
export function useWritingStats(device: DeviceRecord, live: LiveState | null, enabled: boolean): WritingStats {
  const { apis } = useDaemon();
  const pushed = hasCapability(device, 'state-push');
  const deviceId = device.device_id;
  const [read, setRead] = useState<WritingStats>({ words: null, seconds: null, error: null });

  useEffect(() => {
    setRead({ words: null, seconds: null, error: null });
    if (!enabled || pushed) return;
    let current = true;
    const ask = () =>
      apis.devices.deviceStatsGet(deviceId).then(
        (answer: unknown) => {
          const stats = (answer as { stats?: Record<string, unknown> } | null)?.stats ?? {};
          if (current) setRead({ words: count(stats['draft_word_count']), seconds: count(stats['session_seconds']), error: null });
        },
        (e: unknown) => {
          if (current) setRead({ words: null, seconds: null, error: errorMessage(e) });
        },
      );
    void ask();
    const timer = setInterval(ask, STATS_POLL_MS);
    return () => {
      current = false;
      clearInterval(timer);
    };
  }, [apis, deviceId, enabled, pushed]);

  if (pushed) return { words: count(live?.word_count), seconds: count(live?.session_seconds), error: null };
  return read;
}
