// The main window's account sync and its conflict review, mounted once for the window's life so
// that choices, the collapse and the notice survive new statuses and lost connections. The panel
// itself is loaded the first time there is a conflict to show.
import { lazy, Suspense, useCallback, useEffect, useState } from 'react';
import { useReplicaStatus } from '../account/use-replica-status';
import { APPLY_FAILED, CHANGED_AGAIN, choicesFor, conflictsOf, decide, reconcile, sourceOf, type Conflict, type ConflictItem, type Decisions, type Side } from './conflicts';
import { replicaResolveApi, syncApi, useSyncRequests, useSyncStatus, type ResolveApi } from './use-account-sync';

const ConflictPanel = lazy(() => import('./conflict-panel').then((m) => ({ default: m.ConflictPanel })));

const errorText = (error: unknown) => (error instanceof Error && error.message !== '' ? error.message : typeof error === 'string' && error !== '' ? error : APPLY_FAILED);

const toggled = <T,>(set: ReadonlySet<T>, value: T, on: boolean) => {
  const next = new Set(set);
  if (on) next.add(value);
  else next.delete(value);
  return next;
};

export function AccountSyncReview({ replicaApi = replicaResolveApi }: { replicaApi?: ResolveApi | null }) {
  useSyncRequests();
  const sync = useSyncStatus();
  const replica = useReplicaStatus();
  const [decisions, setDecisions] = useState<Decisions>(() => new Map());
  const [collapsed, setCollapsed] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const [applying, setApplying] = useState<ReadonlySet<string>>(() => new Set());
  const [openDiffs, setOpenDiffs] = useState<ReadonlySet<string>>(() => new Set());

  const syncConflicts = sync?.conflicts ?? null;
  const replicaConflicts = replica ? conflictsOf(replica.conflicts) : null;
  useEffect(() => setDecisions((d) => reconcile(d, 'sync', syncConflicts)), [sync]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => setDecisions((d) => reconcile(d, 'replica', replicaConflicts)), [replica]); // eslint-disable-line react-hooks/exhaustive-deps

  const conflicts = [...(syncConflicts ?? []), ...(replicaConflicts ?? [])];

  const onDecide = useCallback((conflict: Conflict, item: ConflictItem, pick: Side) => setDecisions((d) => decide(d, conflict.id, item, pick)), []);
  const onApply = useCallback(
    async (conflict: Conflict) => {
      const choices = choicesFor(decisions, conflict);
      if (!choices) return;
      const api = sourceOf(conflict.id) === 'replica' && replicaApi ? replicaApi : syncApi;
      setApplying((s) => toggled(s, conflict.id, true));
      // The notice tells of this apply from now on, never of an earlier one.
      setNotice(null);
      try {
        const answer = (await api.resolve(conflict.id, choices)) as { reconflicted?: unknown } | null;
        if (answer?.reconflicted === true) setNotice(CHANGED_AGAIN);
      } catch (error) {
        setNotice(errorText(error));
      } finally {
        setApplying((s) => toggled(s, conflict.id, false));
      }
    },
    [decisions, replicaApi],
  );

  if (conflicts.length === 0) return null;
  return (
    <Suspense fallback={null}>
      <ConflictPanel
        conflicts={conflicts}
        decisions={decisions}
        collapsed={collapsed}
        notice={notice}
        applying={applying}
        openDiffs={openDiffs}
        onDecide={onDecide}
        onApply={(c) => void onApply(c)}
        onCollapse={setCollapsed}
        onToggleDiff={(id) => setOpenDiffs((s) => toggled(s, id, !s.has(id)))}
      />
    </Suspense>
  );
}
