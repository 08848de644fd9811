// Two small duties of the main window toward the service: telling it whose computer this is,
// and bringing the window forward when the device's auxiliary button is held.
import { useEffect } from 'react';
import { useAccountView, useDaemon } from './daemon-seam';
import { hostCall } from './shell-env';

/**
 * The one caller of "host.account.set": after every (re)connection and on every sign-in change;
 * nothing before the first connection, and nothing while a signed-in account's address is not
 * known yet (null would tell the service the user signed out).
 */
export function AccountServiceLink() {
  const { connectEpoch, call } = useDaemon();
  const { signedIn, email } = useAccountView();
  useEffect(() => {
    if (connectEpoch === 0) return;
    if (signedIn && email === null) return;
    call('host.account.set', { email: signedIn ? email : null }).catch(() => {});
  }, [connectEpoch, signedIn, email, call]);
  return null;
}

interface AuxEvent {
  kind?: unknown;
  gesture?: unknown;
}

export function AuxButtonWatcher() {
  const { activeDeviceId, connectEpoch, call, onNotification } = useDaemon();
  useEffect(() => {
    if (!activeDeviceId || connectEpoch === 0) return;
    let subscription: string | null = null;
    let live = true;
    // Events can beat the subscribe answer; they wait until we know which ones are ours.
    const early: [AuxEvent, string | undefined][] = [];
    const handle = (event: AuxEvent) => {
      if (event.kind === 'special' && event.gesture === 'hold') {
        hostCall('surface_main_window', undefined, null).catch(() => {});
      }
    };
    const stop = onNotification('device.auxButton.event', (params, sub) => {
      const event = (params ?? {}) as AuxEvent;
      if (subscription === null) early.push([event, sub]);
      else if (sub === undefined || sub === subscription) handle(event);
    });
    call('device.auxButton.subscribe', { device_id: activeDeviceId }).then(
      (answer) => {
        const id = (answer as { subscription_id?: unknown } | null)?.subscription_id;
        subscription = typeof id === 'string' ? id : '';
        if (!live) {
          if (subscription) call('device.auxButton.unsubscribe', { subscription_id: subscription }).catch(() => {});
          return;
        }
        for (const [event, sub] of early.splice(0)) if (sub === undefined || sub === subscription) handle(event);
      },
      () => {},
    );
    return () => {
      live = false;
      stop();
      if (subscription) call('device.auxButton.unsubscribe', { subscription_id: subscription }).catch(() => {});
    };
  }, [activeDeviceId, connectEpoch, call, onNotification]);
  return null;
}
