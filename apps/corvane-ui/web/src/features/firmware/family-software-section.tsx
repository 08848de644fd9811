// The SOFTWARE card of a Wi-Fi device (smart Hearthdeck, Marrowin): it follows the service's
// offline-update status and events, says in one sentence where the update stands, and starts,
// resumes or cancels it. The family section shows one card per connected device of the family.
import { useCallback, useContext, useEffect, useReducer, useRef, useState } from 'react';
import { DaemonContext, type DeviceRecord, type useDaemon } from '../../app/daemon-seam';
import { deviceFamilyOfCloudCode } from '../../app/families';
import { Button, errorToast, useToast } from '../../kit';
import { TOAST_READING_MS } from '../../kit/toast/toast-rules';
import {
  checkAllowed,
  endsUpdate,
  isBusy,
  offlineView,
  wordsOf,
  type CheckAnswer,
  type CheckState,
  type OfflineEvent,
  type OfflineStatus,
  type Tone,
} from './offline-view';

export const GATE_POLL_MS = 3000;
export const BUSY_POLL_MS = 5000;

const WIFI_FAMILIES = ['smart-hearthdeck', 'marrowin'];

/** Whether devices of a service family update themselves over Wi-Fi (and so have a SOFTWARE card). */
export const updatesOverWifi = (family: string | null | undefined): boolean => WIFI_FAMILIES.includes(String(family));

type DeviceApi = ReturnType<typeof useDaemon>['apis']['devices'];

export function FamilySoftwareSection({ family, label }: { family: string; label: string }) {
  const daemon = useContext(DaemonContext);
  if (!daemon) return null;
  const { devices, apis, connectEpoch } = daemon;
  const serviceFamily = deviceFamilyOfCloudCode(family) ?? family;
  if (!updatesOverWifi(serviceFamily)) return null;
  const connected = devices.filter((d) => d.family === serviceFamily);
  if (connected.length === 0) return null;
  return (
    <>
      {connected.map((device) => (
        <SoftwareCard key={device.device_id} api={apis.devices} device={device} label={label} epoch={connectEpoch} />
      ))}
    </>
  );
}

interface Followed {
  status: OfflineStatus | null;
  statusFailed: boolean;
  event: OfflineEvent | null;
  /** the sequence number of the last event, and the one remembered when the status was last asked */
  seq: number;
  statusSeq: number;
}

type Change =
  | { kind: 'event'; event: OfflineEvent | null; seq: number }
  | { kind: 'status'; status: OfflineStatus; askedAt: number }
  | { kind: 'status-failed' }
  | { kind: 'running' };

function follow(state: Followed, change: Change): Followed {
  switch (change.kind) {
    case 'event':
      return { ...state, event: change.event, seq: change.seq };
    case 'status': {
      const quiet = state.seq === change.askedAt;
      const keep = change.status.running === true || endsUpdate(state.event);
      const event = quiet ? (change.status.active ?? (keep ? state.event : null)) : state.event;
      return { ...state, status: change.status, statusFailed: false, event, statusSeq: change.askedAt };
    }
    case 'status-failed':
      return { ...state, statusFailed: true };
    case 'running':
      return state.status ? { ...state, status: { ...state.status, running: true } } : state;
  }
}

const DOT: Readonly<Record<Tone, string>> = {
  ok: 'var(--qm-success-text-strong)',
  attention: 'var(--qm-warning-text-strong)',
  problem: 'var(--qm-error)',
  progress: 'var(--qm-base-text-strong)',
  loading: 'transparent',
  idle: 'var(--qm-base-text-weak)',
};

export interface SoftwareCardProps {
  api: DeviceApi;
  device: DeviceRecord;
  label: string;
  epoch: number;
}

export function SoftwareCard({ api, device, label, epoch }: SoftwareCardProps) {
  const deviceId = device.device_id;
  const toast = useToast();
  const [followed, dispatch] = useReducer(follow, { status: null, statusFailed: false, event: null, seq: 0, statusSeq: 0 });
  // Counted here rather than read back from the render, so a refresh asked right after an event
  // already knows that event.
  const seqRef = useRef(0);
  const showEvent = useCallback((event: OfflineEvent | null, seq = seqRef.current + 1) => {
    seqRef.current = seq;
    dispatch({ kind: 'event', event, seq });
  }, []);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  const [check, setCheck] = useState<CheckAnswer | null>(null);
  const [checkState, setCheckState] = useState<CheckState>('idle');
  const [checkRun, setCheckRun] = useState(0);
  const [busy, setBusy] = useState(false);
  const [howShown, setHowShown] = useState(false);

  const refresh = useCallback(async () => {
    const askedAt = seqRef.current;
    try {
      const status = (await api.offlineUpdateStatus(deviceId)) as OfflineStatus;
      if (live.current) dispatch({ kind: 'status', status: status ?? {}, askedAt });
    } catch (error) {
      console.warn('device.offlineUpdate.status failed', error);
      if (live.current) dispatch({ kind: 'status-failed' });
    }
  }, [api, deviceId]);

  useEffect(() => {
    void refresh();
  }, [refresh, epoch]);

  // Events of this device, each one numbered.
  useEffect(() => {
    let stop: (() => Promise<void>) | null = null;
    let on = true;
    api
      .subscribeOfflineUpdate(deviceId, (raw: unknown) => {
        if (!on) return;
        const event = raw as OfflineEvent;
        showEvent(event);
        if (endsUpdate(event)) {
          void refresh();
          if (event.phase === 'cancelled' || event.phase === 'up_to_date') setCheckRun((n) => n + 1);
        }
      })
      .then(
        (teardown: () => Promise<void>) => (on ? (stop = teardown) : void teardown().catch(() => {})),
        (error: unknown) => console.warn('device.offlineUpdate.subscribe failed', error),
      );
    return () => {
      on = false;
      if (stop) void stop().catch(() => {});
    };
  }, [api, deviceId, refresh, epoch, showEvent]);

  const { status, event } = followed;
  const gated = Boolean(status?.gate_reason);
  const moving = (event !== null && !endsUpdate(event)) || status?.running === true || isBusy(status);
  const pollMs = gated ? GATE_POLL_MS : moving ? BUSY_POLL_MS : null;
  useEffect(() => {
    if (pollMs === null) return;
    const timer = setInterval(() => void refresh(), pollMs);
    return () => clearInterval(timer);
  }, [pollMs, refresh]);

  const allowed = checkAllowed(status);
  useEffect(() => {
    if (!allowed) return;
    let on = true;
    setCheckState('checking');
    api.offlineUpdateCheck(deviceId).then(
      (answer: unknown) => {
        if (!on) return;
        setCheck((answer ?? {}) as CheckAnswer);
        setCheckState('done');
        void refresh();
      },
      (error: unknown) => {
        if (!on) return;
        console.warn('device.offlineUpdate.check failed', error);
        setCheck(null);
        setCheckState('failed');
      },
    );
    return () => {
      on = false;
    };
  }, [allowed, api, deviceId, checkRun, epoch, refresh]);

  const start = async () => {
    setBusy(true);
    const before = { event: followed.event, seq: seqRef.current };
    showEvent({ device_id: deviceId, phase: 'preparing', bytes_done: 0, bytes_total: 0, from_version: status?.from_version ?? null, to_version: check?.to_version ?? status?.to_version ?? null });
    try {
      await api.offlineUpdateStart(deviceId);
      if (live.current) dispatch({ kind: 'running' });
    } catch (error) {
      if (live.current) {
        showEvent(before.event, before.seq);
        void refresh();
        errorToast(toast, 'Couldn’t start the update', error);
      }
    } finally {
      if (live.current) setBusy(false);
    }
  };

  const cancel = async () => {
    setBusy(true);
    try {
      const answer = ((await api.offlineUpdateCancel(deviceId)) ?? {}) as { cancelled?: boolean; reason?: string | null };
      await refresh();
      const text = cancelText(answer, label);
      if (text && live.current) toast.enqueueToast(text, { status: 'info', closable: true, duration: TOAST_READING_MS });
    } catch (error) {
      if (live.current) errorToast(toast, 'Couldn’t cancel the update', error);
    } finally {
      if (live.current) setBusy(false);
    }
  };

  const view = offlineView({
    label,
    status,
    statusFailed: followed.statusFailed,
    event,
    eventAfterStatus: followed.seq > followed.statusSeq,
    check,
    checkState,
  });

  const act = () => {
    const id = view.action?.id;
    if (id === 'how') setHowShown((shown) => !shown);
    else if (id === 'check') {
      setCheck(null);
      setCheckRun((n) => n + 1);
    } else if (status === null || followed.statusFailed) void refresh();
    else void start();
  };

  const titleId = `software-${deviceId}`;
  return (
    <section className="qm-sw" aria-labelledby={titleId}>
      <h2 className="qm-fw-card-label" id={titleId}>
        SOFTWARE
      </h2>
      <div className="qm-sw-box" aria-live="polite" data-tone={view.tone}>
        <div className="qm-sw-line">
          <span className="qm-sw-dot" data-tone={view.tone} style={{ background: DOT[view.tone] }} aria-hidden="true" />
          <p className="qm-sw-text qm-reveal" key={wordsOf(view.text)}>
            {view.text}
          </p>
          {view.cancel && (
            <Button variant="outlined" disabled={busy} onClick={() => void cancel()}>
              Cancel
            </Button>
          )}
          {view.action && (
            <Button variant={view.action.id === 'update' ? 'filled' : 'outlined'} disabled={busy} onClick={act}>
              {view.action.id === 'how' && howShown ? 'Hide' : view.action.label}
            </Button>
          )}
        </div>
        {view.action?.id === 'how' && howShown && (
          <p className="qm-fw-muted">
            {`Connect your ${label} to Wi-Fi, then open Settings → Firmware Update on the ${label}. After that one update, it can update from this computer whenever Wi-Fi isn’t around.`}
          </p>
        )}
        {view.progress !== undefined && (
          <div
            className="qm-sw-bar"
            role="progressbar"
            aria-label="Update progress"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={Math.round(view.progress * 100)}
          >
            <div className="qm-sw-bar-fill" style={{ width: `${view.progress * 100}%` }} />
          </div>
        )}
      </div>
    </section>
  );
}

/** The toast after a cancel, or null when the cancel needs none. */
export function cancelText(answer: { cancelled?: boolean; reason?: string | null }, label: string): string | null {
  if (answer.cancelled) {
    return answer.reason === 'device_disconnected' ? `Stopped on this computer. Plug your ${label} back in to cancel what it already received.` : null;
  }
  switch (answer.reason) {
    case 'busy':
      return `Your ${label} is already getting the update ready, so it can’t be cancelled now.`;
    case 'locked':
      return `Unlock your ${label} to cancel the update.`;
    case 'not_authorized':
      return `Sign in to Corvane with the account on your ${label} (or pair it) to cancel the update.`;
    default:
      return `Your ${label} didn’t cancel the update.`;
  }
}
