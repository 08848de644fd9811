import { useEffect, useSyncExternalStore } from 'react';
import { useDaemon } from '../../app/daemon-seam';
import { cloudReplicaApi } from '../../daemon';
import { replicaStoreFor, type ReplicaApi } from './replica-status';

/** The replica status, read again at each new service connection. */
export function useReplicaStatus() {
  const { connectEpoch } = useDaemon();
  const store = replicaStoreFor(cloudReplicaApi as unknown as ReplicaApi);
  const status = useSyncExternalStore(store.subscribe, store.snapshot);
  useEffect(() => {
    if (connectEpoch > 0) store.refresh();
  }, [store, connectEpoch]);
  return status;
}
