import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { DaemonStatus } from '../../daemon/status';
import {
  ALREADY_ATTEMPTED_TEXT,
  INCOMPATIBLE_FUSE_MS,
  ROLLBACK_FUSE_MS,
  UpdateRecovery,
  rollbackFailedText,
  type RecoveryHost,
} from './update-recovery';

const connected: DaemonStatus = { kind: 'connected', daemon_version: '2.0.0', channel: null, transport: 'ws', build_id: null };
const disconnected: DaemonStatus = { kind: 'disconnected', reason: 'gone' };
const incompatible: DaemonStatus = {
  kind: 'incompatible-version',
  client_version: '1.0.2',
  supported_min: '1.0.0',
  supported_max: '1.0.1',
  daemon_version: '2.0.0',
};

function fakeHost(record: unknown, rollback: () => Promise<unknown> = async () => null) {
  const calls: string[] = [];
  let relaunched = 0;
  const host: RecoveryHost = {
    invoke: (async (command: string) => {
      calls.push(command);
      if (command === 'app_update_recovery_state') return record;
      if (command === 'rollback_app_update') return rollback();
      return null;
    }) as RecoveryHost['invoke'],
    relaunch: () => void relaunched++,
  };
  return { host, calls, relaunches: () => relaunched };
}

describe('the recovery after an update', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  test('a connection within the fuse confirms the update and never rolls back', async () => {
    const fake = fakeHost({ fromVersion: '1.0.1', toVersion: '1.0.2', attempted: false });
    const recovery = new UpdateRecovery(fake.host);
    recovery.onStatus(disconnected);
    await vi.advanceTimersByTimeAsync(ROLLBACK_FUSE_MS - 1000);
    recovery.onStatus(connected);
    await vi.advanceTimersByTimeAsync(ROLLBACK_FUSE_MS * 2);
    expect(fake.calls).toEqual(['app_update_recovery_state', 'confirm_app_update_healthy']);
    expect(fake.relaunches()).toBe(0);
  });

  test.each([
    ['disconnected', disconnected, ROLLBACK_FUSE_MS],
    ['incompatible', incompatible, INCOMPATIBLE_FUSE_MS],
  ])('no connection (%s) rolls back after its fuse and relaunches, showing the restoring state', async (_, status, fuse) => {
    let finish: (value: unknown) => void = () => undefined;
    const fake = fakeHost({ fromVersion: '1.0.1', toVersion: '1.0.2', attempted: false }, () => new Promise((r) => (finish = r)));
    const recovery = new UpdateRecovery(fake.host);
    recovery.onStatus(status);
    await vi.advanceTimersByTimeAsync(fuse - 1);
    expect(fake.calls).not.toContain('rollback_app_update');
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.calls).toContain('rollback_app_update');
    expect(recovery.current()).toEqual({ recoveryError: null, recoveryInProgress: true });
    finish(null);
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.relaunches()).toBe(1);
  });

  test('each change of kind re-arms the fuse; the same kind again does not', async () => {
    const fake = fakeHost({ fromVersion: '1.0.1', toVersion: '1.0.2', attempted: false });
    const recovery = new UpdateRecovery(fake.host);
    recovery.onStatus(null);
    await vi.advanceTimersByTimeAsync(ROLLBACK_FUSE_MS - 10_000);
    recovery.onStatus(incompatible);
    await vi.advanceTimersByTimeAsync(INCOMPATIBLE_FUSE_MS - 10_000);
    recovery.onStatus({ ...incompatible, daemon_version: '2.0.1' });
    recovery.onStatus(disconnected);
    await vi.advanceTimersByTimeAsync(ROLLBACK_FUSE_MS - 1);
    expect(fake.calls).not.toContain('rollback_app_update');
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.calls.filter((c) => c === 'rollback_app_update')).toHaveLength(1);
  });

  test('a record already attempted shows its error at once; a failed rollback shows the host text', async () => {
    const attempted = new UpdateRecovery(fakeHost({ fromVersion: '1.0.1', toVersion: '1.0.2', attempted: true }).host);
    attempted.onStatus(disconnected);
    await vi.advanceTimersByTimeAsync(0);
    expect(attempted.current()).toEqual({ recoveryError: ALREADY_ATTEMPTED_TEXT, recoveryInProgress: false });

    const fake = fakeHost({ fromVersion: '1.0.1', toVersion: '1.0.2', attempted: false }, async () => {
      throw new Error('the signed rollback release is unavailable');
    });
    const failing = new UpdateRecovery(fake.host);
    const views: unknown[] = [];
    failing.subscribe((v) => views.push(v));
    failing.onStatus(disconnected);
    await vi.advanceTimersByTimeAsync(ROLLBACK_FUSE_MS);
    expect(views.at(-1)).toEqual({
      recoveryError: rollbackFailedText('the signed rollback release is unavailable'),
      recoveryInProgress: false,
    });
    expect(rollbackFailedText('x')).toBe(
      'Corvane couldn’t restore the last known-good signed version: x. Reinstall Corvane from the signed download. Settings are preserved.',
    );
    expect(fake.relaunches()).toBe(0);
  });

  test('no record, an unreadable record or a disposed recovery arm nothing', async () => {
    const none = fakeHost(null);
    new UpdateRecovery(none.host).onStatus(disconnected);
    const gone = fakeHost({ fromVersion: '1.0.1', toVersion: '1.0.2', attempted: false });
    const disposed = new UpdateRecovery(gone.host);
    disposed.onStatus(disconnected);
    await vi.advanceTimersByTimeAsync(0);
    disposed.dispose();
    await vi.advanceTimersByTimeAsync(ROLLBACK_FUSE_MS * 2);
    expect(none.calls).toEqual(['app_update_recovery_state']);
    expect(gone.calls).toEqual(['app_update_recovery_state']);
  });
});
