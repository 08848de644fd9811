// Puts the manual update check behind the about and preferences pages' "Check for Updates…"
// while the main window's application root is mounted.
import { useEffect } from 'react';
import { useToast } from '../../kit';
import { invoke, isHostShell, listen } from '../../host/bridge';
import { registerManualUpdateCheck } from '../about/update-check-seam';
import { AppUpdates, type UpdateHost } from './manual-check';

export const shellUpdateHost: UpdateHost = {
  inShell: isHostShell,
  invoke,
  listen: (event, handler) => listen(event, (e) => handler(e.payload as never)),
  // Firmware updates are not tracked by the page yet: none is in flight.
  firmwareUpdateInFlight: () => false,
  openUrl: (url) => void invoke('plugin:opener|open_url', { url }).catch(() => undefined),
};

export function UpdateCheckRegistration({ host = shellUpdateHost }: { host?: UpdateHost }) {
  const toasts = useToast();
  useEffect(() => {
    const updates = new AppUpdates(host, toasts);
    registerManualUpdateCheck(() => updates.manualCheck());
    return () => registerManualUpdateCheck(null);
  }, [host, toasts]);
  return null;
}
