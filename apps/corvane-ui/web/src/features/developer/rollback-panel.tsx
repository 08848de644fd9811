// The device's settings snapshots, each restorable after a confirmation. The list is read again
// on every device change and after every restore; an answer for an older read is dropped.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Alert, BarsSpinner, Button, Dialog, Paper, Tag } from '../../kit';
import { readSnapshots, snapshotKindTag, snapshotTime, type Snapshot } from './developer-texts';

export interface RollbackApi {
  list(deviceId: string): Promise<unknown>;
  restore(deviceId: string, timestampMs: number): Promise<unknown>;
}

type Load = { state: 'loading' } | { state: 'failed' } | { state: 'ready'; snapshots: Snapshot[] };

export const RESTORE_FAILED = 'Couldn’t restore that snapshot. Your current settings are unchanged.';

export function RollbackPanel({ api, deviceId }: { api: RollbackApi; deviceId: string }) {
  const [load, setLoad] = useState<Load>({ state: 'loading' });
  const [outcome, setOutcome] = useState<{ status: 'info' | 'error'; text: string } | null>(null);
  const [confirming, setConfirming] = useState<Snapshot | null>(null);
  const [restoring, setRestoring] = useState(false);
  const reads = useRef(0);
  const device = useRef(deviceId);
  device.current = deviceId;

  const read = useCallback(() => {
    const ticket = ++reads.current;
    setLoad({ state: 'loading' });
    api.list(deviceId).then(
      (answer) => {
        if (ticket !== reads.current) return;
        const snapshots = readSnapshots(answer);
        setLoad(snapshots === null ? { state: 'failed' } : { state: 'ready', snapshots });
      },
      () => ticket === reads.current && setLoad({ state: 'failed' }),
    );
  }, [api, deviceId]);

  useEffect(() => {
    setOutcome(null);
    setConfirming(null);
    read();
    return () => {
      reads.current += 1;
    };
  }, [read]);

  const restore = async (snapshot: Snapshot) => {
    const forDevice = deviceId;
    setRestoring(true);
    try {
      const answer = (await api.restore(forDevice, snapshot.timestamp_ms)) as { restored_timestamp_ms?: unknown } | null;
      if (device.current !== forDevice) return;
      const restored = typeof answer?.restored_timestamp_ms === 'number' ? answer.restored_timestamp_ms : snapshot.timestamp_ms;
      setOutcome({ status: 'info', text: `Restored snapshot from ${snapshotTime(restored)} (previous state saved as snapshot)` });
      read();
    } catch {
      if (device.current === forDevice) setOutcome({ status: 'error', text: RESTORE_FAILED });
    } finally {
      setRestoring(false);
      setConfirming(null);
    }
  };

  return (
    <Paper className="developer-panel">
      <h2>Rollback</h2>
      <p className="developer-caption">
        Settings snapshots from the last 30 days. Corvane automatically saves a snapshot before every firmware update; you can restore any of them if a change broke something.
      </p>
      {outcome && <Alert status={outcome.status}>{outcome.text}</Alert>}
      {load.state === 'loading' && (
        <div className="developer-loading">
          <BarsSpinner label="Loading snapshots…" />
          <span>Loading snapshots…</span>
        </div>
      )}
      {load.state === 'failed' && <Alert status="error">Couldn’t load snapshots. Try again in a moment.</Alert>}
      {load.state === 'ready' && load.snapshots.length === 0 && (
        <p>
          <em>No snapshots yet. Snapshots are saved automatically before firmware updates.</em>
        </p>
      )}
      {load.state === 'ready' && load.snapshots.length > 0 && (
        <ul className="rollback-list">
          {load.snapshots.map((s) => {
            const time = snapshotTime(s.timestamp_ms);
            const tag = snapshotKindTag(s.kind);
            return (
              <li key={s.timestamp_ms} className="rollback-row">
                <span className="rollback-time">{time}</span>
                <span aria-label={`Snapshot kind: ${tag}`}>
                  <Tag>{tag}</Tag>
                </span>
                <span className="rollback-summary">{s.summary}</span>
                <Button variant="outlined" disabled={restoring} aria-label={`Restore snapshot from ${time}`} onClick={() => setConfirming(s)}>
                  Restore
                </Button>
              </li>
            );
          })}
        </ul>
      )}
      <Dialog
        open={confirming !== null}
        onOpenChange={(open) => !open && !restoring && setConfirming(null)}
        title="Restore snapshot?"
        footer={
          <>
            <Button variant="outlined" disabled={restoring} onClick={() => setConfirming(null)}>
              Cancel
            </Button>
            <Button aria-label="Confirm restore" disabled={restoring} onClick={() => confirming && void restore(confirming)}>
              {restoring ? 'Restoring…' : 'Restore'}
            </Button>
          </>
        }
      >
        {confirming && (
          <>
            <p>
              This will replace your current settings with the snapshot from <strong>{snapshotTime(confirming.timestamp_ms)}</strong> ({confirming.summary}).
            </p>
            <p>Current settings are saved as a new snapshot before the restore.</p>
          </>
        )}
      </Dialog>
    </Paper>
  );
}
