// The program's one device-family store and the view hooks over it and over presence.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { cloud, desktopCloud, restClient } from '../../cloud';
import { onAccountSignIn } from '../account/account-hooks';
import { createFamilyStore, type FamilyStore } from './family-store';
import { cloudFamily, seenRecently } from './seen-recently';

export const familyStore = createFamilyStore({
  getDeviceFamilies: () => restClient.getDeviceFamilies(),
  isSignedIn: () => cloud.session.isSignedIn(),
  needsPasswordSignIn: cloud.needsPasswordSignIn,
});
onAccountSignIn(() => familyStore.afterSignIn());

export const resetFamilies = () => familyStore.reset();

export function useDeviceFamilies({ enabled = true, store = familyStore }: { enabled?: boolean; store?: FamilyStore } = {}) {
  const snapshot = useSyncExternalStore(store.subscribe, store.snapshot);
  useEffect(() => {
    if (!enabled) store.reset();
    else void store.load().catch(() => {});
  }, [enabled, store]);
  const retry = useCallback(() => void store.retry().catch(() => {}), [store]);
  return { families: snapshot.families, status: snapshot.status, passwordGap: snapshot.passwordGap, retry };
}

export type PresenceStatus = 'disabled' | 'loading' | 'live' | 'unavailable';
export const PRESENCE_POLL_MS = 15_000;

export interface PresenceDeps {
  ensureLoaded(): Promise<unknown>;
  isSignedIn(): boolean;
  needsPasswordSignIn(): boolean;
  getDevices(): Promise<readonly { family: string; lastSeen: string }[]>;
  now(): number;
}

const defaultPresenceDeps: PresenceDeps = {
  ensureLoaded: () => cloud.session.ensureLoaded(),
  isSignedIn: () => cloud.session.isSignedIn(),
  needsPasswordSignIn: cloud.needsPasswordSignIn,
  getDevices: () => desktopCloud.getDevices(),
  now: () => Date.now(),
};

/** The families with a device seen in the last minute, by cloud family code. */
export async function readPresence(deps: PresenceDeps): Promise<Record<string, true>> {
  await deps.ensureLoaded();
  if (!deps.isSignedIn() || deps.needsPasswordSignIn()) return {};
  const devices = await deps.getDevices();
  const now = deps.now();
  const present: Record<string, true> = {};
  for (const device of devices) if (seenRecently(device.lastSeen, now)) present[cloudFamily(device.family)] = true;
  return present;
}

export function useFamilyPresence({ enabled, deps = defaultPresenceDeps }: { enabled: boolean; deps?: PresenceDeps }) {
  const [presence, setPresence] = useState<Record<string, true>>({});
  const [status, setStatus] = useState<PresenceStatus>(enabled ? 'loading' : 'disabled');
  const depsRef = useRef(deps);
  depsRef.current = deps;
  useEffect(() => {
    if (!enabled) {
      setStatus('disabled');
      setPresence({});
      return;
    }
    let live = true;
    setStatus((s) => (s === 'disabled' ? 'loading' : s));
    const poll = () =>
      readPresence(depsRef.current).then(
        (next) => {
          if (!live) return;
          setPresence(next);
          setStatus('live');
        },
        () => live && setStatus('unavailable'),
      );
    void poll();
    const timer = setInterval(() => void poll(), PRESENCE_POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [enabled]);
  return { presence, status };
}
