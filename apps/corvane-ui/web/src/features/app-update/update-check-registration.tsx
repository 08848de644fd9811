// Puts the manual update check behind the about and preferences pages' "Check for Updates…"
// and runs the automatic policy while the main window's application root is mounted.
import { useEffect, useMemo, useRef } from 'react';
import { useToast } from '../../kit';
import { useDaemon } from '../../app/daemon-seam';
import { invoke, isHostShell, listen } from '../../host/bridge';
import { registerManualUpdateCheck } from '../about/update-check-seam';
import { AutoUpdatePolicy } from './auto-policy';
import { AppUpdates, type UpdateHost } from './manual-check';

export function shellUpdateHost(firmwareUpdateInFlight: () => boolean): UpdateHost {
  return {
    inShell: isHostShell,
    invoke,
    listen: (event, handler) => listen(event, (e) => handler(e.payload as never)),
    firmwareUpdateInFlight,
    openUrl: (url) => void invoke('plugin:opener|open_url', { url }).catch(() => undefined),
  };
}

export function UpdateCheckRegistration({ host: given }: { host?: UpdateHost }) {
  const toasts = useToast();
  const { updatingDeviceIds, call } = useDaemon();
  const inFlight = useRef(updatingDeviceIds);
  inFlight.current = updatingDeviceIds;
  const host = useMemo(() => given ?? shellUpdateHost(() => inFlight.current.size > 0), [given]);
  const callRef = useRef(call);
  callRef.current = call;
  useEffect(() => {
    const updates = new AppUpdates(host, toasts);
    registerManualUpdateCheck(() => updates.manualCheck());
    const policy = host.inShell()
      ? new AutoUpdatePolicy({ host, updates, inputActivity: () => callRef.current('system.inputActivity.get', {}) })
      : null;
    policy?.start();
    return () => {
      policy?.dispose();
      registerManualUpdateCheck(null);
    };
  }, [host, toasts]);
  return null;
}
