// The account's registered devices of one family, read at once and every 15 s.
import { useEffect, useRef, useState } from 'react';
import { Text } from '../../kit';
import { desktopCloud } from '../../cloud';
import { cloud } from '../../cloud';
import { cloudFamily, syncStateWords } from './seen-recently';

export interface RegisteredDevice {
  id: string;
  family: string;
  serial: string;
  displayName: string;
  firstSeen: string;
  lastSeen: string;
  firmwareVersion: string;
}

export interface DevicesClient {
  ensureLoaded(): Promise<unknown>;
  isSignedIn(): boolean;
  getDevices(): Promise<readonly RegisteredDevice[]>;
}

const defaultClient: DevicesClient = {
  ensureLoaded: () => cloud.session.ensureLoaded(),
  isSignedIn: () => cloud.session.isSignedIn(),
  getDevices: () => desktopCloud.getDevices(),
};

export const DEVICES_POLL_MS = 15_000;
type ListState = 'loading' | 'signed-out' | 'ready' | 'unavailable';

const SAME_KEYS = ['id', 'family', 'serial', 'displayName', 'firstSeen', 'lastSeen', 'firmwareVersion'] as const;
export const sameDevices = (a: readonly RegisteredDevice[], b: readonly RegisteredDevice[]) =>
  a.length === b.length && a.every((d, i) => SAME_KEYS.every((k) => d[k] === b[i]![k]));

export function RegisteredDevices({ code, label, signedIn, client = defaultClient }: { code: string; label: string; signedIn: boolean; client?: DevicesClient }) {
  const [state, setState] = useState<ListState>('loading');
  const [devices, setDevices] = useState<readonly RegisteredDevice[] | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const clientRef = useRef(client);
  clientRef.current = client;

  useEffect(() => {
    let live = true;
    const read = async () => {
      try {
        await clientRef.current.ensureLoaded();
        if (!clientRef.current.isSignedIn()) {
          if (live) setState('signed-out');
          return;
        }
        const all = await clientRef.current.getDevices();
        if (!live) return;
        const mine = all.filter((d) => cloudFamily(d.family) === code);
        setDevices((shown) => (shown && sameDevices(shown, mine) ? shown : mine));
        setState('ready');
      } catch {
        if (live) setState('unavailable');
      } finally {
        if (live) setNow(Date.now());
      }
    };
    void read();
    const timer = setInterval(() => void read(), DEVICES_POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [code, signedIn]);

  let body;
  if (state === 'loading') body = null;
  else if (state === 'signed-out') body = <Text variant="body2">Sign in to your Sendrel account to see which {label}s these settings will reach.</Text>;
  else if (state === 'unavailable' && !devices)
    body = <Text variant="body2">Couldn’t load the devices on your account right now, so this list is unknown — not necessarily empty.</Text>;
  else if (devices && devices.length === 0)
    body = <Text variant="body2">No {label} is registered to your account yet. Devices appear here after they first sync with Sendrel.</Text>;
  else
    body = (
      <>
        <ul className="qm-registered-devices__list">
          {(devices ?? []).map((d) => {
            const sync = syncStateWords(d.lastSeen, now);
            return (
              <li key={d.id} className="qm-registered-device">
                <span className="qm-registered-device__name">{d.displayName !== '' ? d.displayName : label}</span>
                <span className="qm-registered-device__serial">{d.serial}</span>
                <span className="qm-registered-device__state">
                  <span data-online={sync.online ? 'true' : 'false'}>
                    {sync.online && <span className="qm-registered-device__dot" aria-hidden="true" />}
                    {sync.text}
                  </span>
                  <span>{d.firmwareVersion !== '' ? `Firmware ${d.firmwareVersion}` : 'Firmware unknown'}</span>
                </span>
              </li>
            );
          })}
        </ul>
        {state === 'unavailable' && <Text variant="caption">Couldn’t refresh this list — showing the last loaded state.</Text>}
      </>
    );

  return (
    <section className="qm-registered-devices" aria-label={`Your registered ${label} devices`} data-testid="registered-devices" data-state={state}>
      <h2>Your {label}s</h2>
      {body}
    </section>
  );
}
