// The state behind every "Start background service" button: one start at a time, a connection
// ends it, a start that reports success but never connects turns into a failure after 15 s, and
// an answer that comes after the component went away (or after a connection) is dropped.
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  fetchStartupFailure,
  openLoginItems,
  repairBackgroundService,
  restartBackgroundService,
  serviceHealthTimings,
  subscribeDaemonStatus,
  systemClock,
  type DaemonStatus,
  type HealthClock,
  type RepairOutcome,
  type StartupFailure,
} from '../../daemon';

export type StartPhase = 'idle' | 'starting' | 'started' | 'failed';

export interface ServiceStartState {
  phase: StartPhase;
  busy: boolean;
  statusText: string | null;
  action: RepairOutcome['action'];
  buttonLabel(label: string): string;
  start(options?: { restart?: boolean }): void;
  openLoginItems(): void;
}

export interface ServiceStartDeps {
  subscribeDaemonStatus(listener: (status: DaemonStatus) => void): () => void;
  repair(): Promise<RepairOutcome | null>;
  restart(): Promise<RepairOutcome | null>;
  openLoginItems(): Promise<void>;
  clock: HealthClock;
}

export const pageServiceStartDeps: ServiceStartDeps = {
  subscribeDaemonStatus,
  repair: repairBackgroundService,
  restart: restartBackgroundService,
  openLoginItems,
  clock: systemClock,
};

export const serviceStartTexts = {
  starting: 'Starting the background service…',
  started: 'Background service started — connecting…',
  failed: 'Couldn’t start the background service.',
  unreachable:
    'The background service reports as running but is unreachable. Try again. If the problem persists, restart the computer.',
  busyLabel: 'Starting…',
  retryLabel: 'Try again',
} as const;

export function startStatusText(phase: StartPhase, override: string | null): string | null {
  if (phase === 'idle') return null;
  if (phase === 'starting') return serviceStartTexts.starting;
  if (override) return override;
  return phase === 'started' ? serviceStartTexts.started : serviceStartTexts.failed;
}

export function useServiceStart(deps: ServiceStartDeps = pageServiceStartDeps): ServiceStartState {
  const [phase, setPhase] = useState<StartPhase>('idle');
  const [override, setOverride] = useState<string | null>(null);
  const [action, setAction] = useState<RepairOutcome['action']>(null);
  const attempt = useRef(0);
  const running = useRef(false);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // While a start is under way, a connection ends it (at once when already connected).
  const following = phase !== 'idle';
  useEffect(() => {
    if (!following) return;
    return deps.subscribeDaemonStatus((status) => {
      if (status.kind !== 'connected') return;
      attempt.current++;
      setPhase('idle');
      setOverride(null);
      setAction(null);
    });
  }, [following, deps]);

  useEffect(() => {
    if (phase !== 'started') return;
    const timer = deps.clock.setTimeout(() => {
      setPhase('failed');
      setOverride(serviceStartTexts.unreachable);
      setAction(null);
    }, serviceHealthTimings.startConnectMs);
    return () => deps.clock.clearTimeout(timer);
  }, [phase, deps]);

  const start = useCallback(
    (options: { restart?: boolean } = {}) => {
      if (running.current) return;
      running.current = true;
      const mine = attempt.current;
      setPhase('starting');
      setOverride(null);
      setAction(null);
      void (options.restart ? deps.restart() : deps.repair()).then((outcome) => {
        running.current = false;
        if (!mounted.current || attempt.current !== mine) return;
        if (outcome === null) {
          setPhase('idle');
          return;
        }
        setPhase(outcome.ok ? 'started' : 'failed');
        setOverride(outcome.message === '' ? null : outcome.message);
        setAction(outcome.action);
      });
    },
    [deps],
  );

  const busy = phase === 'starting' || phase === 'started';
  return {
    phase,
    busy,
    statusText: startStatusText(phase, override),
    action,
    buttonLabel: (label) => (busy ? serviceStartTexts.busyLabel : phase === 'failed' ? serviceStartTexts.retryLabel : label),
    start,
    openLoginItems: () => void deps.openLoginItems(),
  };
}

/** While active: the start-up failure record, read at once and every 5 s; null otherwise. */
export function useStartupFailurePoll(
  active: boolean,
  fetch: () => Promise<StartupFailure | null> = fetchStartupFailure,
  clock: HealthClock = systemClock,
): StartupFailure | null {
  const [record, setRecord] = useState<StartupFailure | null>(null);
  useEffect(() => {
    if (!active) {
      setRecord(null);
      return;
    }
    let live = true;
    let timer: unknown = null;
    const poll = () => {
      void fetch().then((answer) => {
        if (live) setRecord(answer);
      });
      timer = clock.setTimeout(poll, serviceHealthTimings.startupFailurePollMs);
    };
    poll();
    return () => {
      live = false;
      clock.clearTimeout(timer);
    };
  }, [active, fetch, clock]);
  return active ? record : null;
}
