// The active device's keymap document: loaded once per device and connection, then followed by its
// events. Pages that write it put the service's answer in place with `adopt`.
import { useCallback, useEffect, useState } from 'react';
import { isObject, readKeymapDocument, type JsonObject } from './document';

export interface KeymapReadApis {
  keymap: {
    get(deviceId: string): Promise<unknown>;
    subscribe(deviceId: string, handler: (event: unknown) => void): Promise<() => unknown>;
  };
}

export type KeymapLoad = { state: 'idle' } | { state: 'loading' } | { state: 'failed'; error: unknown } | { state: 'ready'; doc: JsonObject };

export function useKeymapDocument(apis: KeymapReadApis, deviceId: string | null, connectEpoch: number) {
  const [load, setLoad] = useState<KeymapLoad>({ state: 'idle' });
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    if (deviceId === null) {
      setLoad({ state: 'idle' });
      return;
    }
    let alive = true;
    let stop: (() => unknown) | null = null;
    let eventSeen = false;
    setLoad({ state: 'loading' });
    apis.keymap.get(deviceId).then(
      (doc) => alive && !eventSeen && setLoad({ state: 'ready', doc: readKeymapDocument(doc) }),
      (error: unknown) => alive && !eventSeen && setLoad({ state: 'failed', error }),
    );
    apis.keymap
      .subscribe(deviceId, (event) => {
        if (!alive || !isObject(event) || event['device_id'] !== deviceId) return;
        eventSeen = true;
        setLoad({ state: 'ready', doc: readKeymapDocument(event['keymap']) });
      })
      .then(
        (s) => (alive ? (stop = s) : void Promise.resolve(s()).catch(() => {})),
        () => {},
      );
    return () => {
      alive = false;
      if (stop) void Promise.resolve(stop()).catch(() => {});
    };
  }, [apis, deviceId, connectEpoch, attempt]);

  const adopt = useCallback((doc: unknown) => setLoad({ state: 'ready', doc: readKeymapDocument(doc) }), []);
  const retry = useCallback(() => setAttempt((n) => n + 1), []);
  return { load, adopt, retry };
}
