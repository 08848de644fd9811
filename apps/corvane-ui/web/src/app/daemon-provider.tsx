// The page-wide provider of the service connection. The main window also repairs the service
// when it goes away; the typing-speed widget only follows it.
import { useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import type { ReactNode } from 'react';
import { activeDeviceOf, daemonLink, initialHealthView, ServiceHealth, type DaemonLink, type HealthClock } from '../daemon';
import { DaemonContext, type DaemonRole, type DaemonValue } from './daemon-seam';
import { invoke, isHostShell } from '../host/bridge';
import { UpdateRecovery, type RecoveryHost, type RecoveryView } from '../features/app-update/update-recovery';

export { useDaemon } from './daemon-seam';

export interface DaemonProviderProps {
  role?: DaemonRole;
  link?: DaemonLink;
  /** The clock of the freshness grace and the repair timers (tests). */
  clock?: HealthClock;
  /** What the recovery after an update reaches; the shell's host in the main window by default. */
  recoveryHost?: RecoveryHost | null;
  children?: ReactNode;
}

const shellRecoveryHost: RecoveryHost = {
  invoke,
  relaunch: () => void invoke('plugin:process|restart').catch(() => undefined),
};

const noRecovery: RecoveryView = { recoveryError: null, recoveryInProgress: false };

export function DaemonProvider({ role = 'main', link: given, clock, recoveryHost, children }: DaemonProviderProps) {
  const link = useMemo(() => given ?? daemonLink(), [given]);
  useMemo(() => link.start(role), [link, role]);
  const view = useSyncExternalStore(link.subscribe, link.view);
  const [health, setHealth] = useState(initialHealthView);

  useEffect(() => {
    const machine = new ServiceHealth({
      clock,
      repairs: role === 'main',
      firmwareUpdateInFlight: link.firmwareUpdateInFlight,
      repair: () => void link.repair(),
    });
    const stopView = machine.subscribe(setHealth);
    const stopStatus = link.onStatus((status) => machine.onStatus(status));
    return () => {
      stopStatus();
      stopView();
      machine.dispose();
    };
  }, [link, role, clock]);

  // Only the main window in the desktop shell settles an update's recovery record.
  const recoveryWith = recoveryHost !== undefined ? recoveryHost : role === 'main' && isHostShell() ? shellRecoveryHost : null;
  const [recovery, setRecovery] = useState(noRecovery);
  useEffect(() => {
    if (!recoveryWith) return;
    const settle = new UpdateRecovery(recoveryWith);
    const stopView = settle.subscribe(setRecovery);
    const stopStatus = link.onStatus((status) => settle.onStatus(status));
    return () => {
      stopStatus();
      stopView();
      settle.dispose();
    };
  }, [link, recoveryWith]);

  const activeDeviceId = useMemo(() => activeDeviceOf(view.devices, view.keyboard), [view.devices, view.keyboard]);

  const value = useMemo<DaemonValue>(
    () => ({
      role,
      status: health.status,
      dataFreshness: health.dataFreshness,
      connectEpoch: health.connectEpoch,
      devices: view.devices,
      devicesLoaded: view.devicesLoaded,
      activeDeviceId,
      setActiveDeviceId: link.chooseActiveDevice,
      tallowmereKnown: view.tallowmereKnown,
      declareTallowmere: link.declareTallowmere,
      updatingDeviceIds: view.updatingDeviceIds,
      recoveryError: recovery.recoveryError,
      recoveryInProgress: recovery.recoveryInProgress,
      outdatedDevices: view.outdatedDevices,
      apis: link.apis,
      call: link.call,
      onNotification: link.onNotification,
    }),
    [role, health, view, activeDeviceId, link, recovery],
  );
  return <DaemonContext.Provider value={value}>{children}</DaemonContext.Provider>;
}
