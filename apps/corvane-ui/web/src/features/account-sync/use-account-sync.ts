// The main window's account sync: the sync status followed for the window's life, and the sync
// asked for at the first connection and again on a window focus 30 s or more after the last ask.
import { useEffect, useRef, useSyncExternalStore } from 'react';
import { useDaemon } from '../../app/daemon-seam';
import { cloudReplicaApi, cloudSyncApi } from '../../daemon';
import { createFollowedStatus } from '../account/replica-status';
import { syncStatusOf, type Side } from './conflicts';

export const SYNC_AGAIN_AFTER_MS = 30_000;

export interface SyncApi {
  status(): Promise<unknown>;
  syncNow(): Promise<unknown>;
  resolve(conflictId: string, choices: { key: string; pick: Side }[]): Promise<unknown>;
  subscribeSyncEvents(handler: (event: unknown) => void): Promise<() => unknown>;
  watchConnection(callback: (status: unknown) => void): () => void;
}

export interface ResolveApi {
  resolve(conflictId: string, choices: { key: string; pick: Side }[]): Promise<unknown>;
}

export const syncApi = {
  ...(cloudSyncApi as unknown as Omit<SyncApi, 'watchConnection'>),
  // The replica namespace already tells when the connection is lost; the sync status is cleared then too.
  watchConnection: (cb: (status: unknown) => void) => (cloudReplicaApi as unknown as SyncApi).watchConnection(cb),
} as SyncApi;
export const replicaResolveApi = cloudReplicaApi as unknown as ResolveApi;

const stores = new WeakMap<SyncApi, ReturnType<typeof createSyncStore>>();
const createSyncStore = (api: SyncApi) =>
  createFollowedStatus({ status: () => api.status(), follow: (h) => api.subscribeSyncEvents(h), watchConnection: (cb) => api.watchConnection(cb) }, syncStatusOf);

function syncStoreFor(api: SyncApi) {
  let store = stores.get(api);
  if (!store) {
    store = createSyncStore(api);
    stores.set(api, store);
  }
  return store;
}

/** The latest sync status while connected; null before one arrived and while disconnected. */
export function useSyncStatus(api: SyncApi = syncApi) {
  const { connectEpoch } = useDaemon();
  const store = syncStoreFor(api);
  const status = useSyncExternalStore(store.subscribe, store.snapshot);
  useEffect(() => {
    if (connectEpoch > 0) store.refresh();
  }, [store, connectEpoch]);
  return status;
}

/** Asks for a sync at the first connection and on focus when the last ask is 30 s old. Failures are ignored. */
export function useSyncRequests(api: Pick<SyncApi, 'syncNow'> = syncApi, now: () => number = Date.now): void {
  const { connectEpoch } = useDaemon();
  const lastAsk = useRef<number | null>(null);
  useEffect(() => {
    if (connectEpoch === 0 || lastAsk.current !== null) return;
    lastAsk.current = now();
    api.syncNow().catch(() => {});
  }, [api, connectEpoch, now]);
  useEffect(() => {
    const onFocus = () => {
      if (lastAsk.current !== null && now() - lastAsk.current < SYNC_AGAIN_AFTER_MS) return;
      lastAsk.current = now();
      api.syncNow().catch(() => {});
    };
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [api, now]);
}
