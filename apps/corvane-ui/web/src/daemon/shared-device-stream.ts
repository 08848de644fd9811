// One live subscription per device and stream, however many views listen to it. The feed under
// it subscribes again by itself after the connection is replaced, so listeners stay attached.
import type { Teardown } from './adapters';

export type DeviceStreamOpen = (deviceId: string, onEvent: (event: unknown) => void) => Promise<Teardown>;

interface Entry {
  listeners: Set<{ fn: (event: unknown) => void }>;
  teardown: Promise<Teardown | null>;
  /** Settles once the subscription is open (null) or refused (its error). */
  opened: Promise<{ error: unknown } | null>;
}

export class SharedDeviceStreams {
  private readonly entries = new Map<string, Entry>();

  constructor(private readonly opens: Readonly<Record<string, DeviceStreamOpen>>) {}

  /**
   * Adds a listener of the device's stream; the release function works once. `onOpened` hears
   * whether the subscription under it opened (null) or was refused, unless released first.
   */
  acquire(stream: string, deviceId: string, listener: (event: unknown) => void, onOpened?: (failure: { error: unknown } | null) => void): () => void {
    const open = this.opens[stream];
    if (!open) throw new Error(`unknown device stream "${stream}"`);
    const key = `${stream}\u0000${deviceId}`;
    let entry = this.entries.get(key);
    if (!entry) {
      const listeners: Entry['listeners'] = new Set();
      const opening = open(deviceId, (event) => {
          for (const l of [...listeners]) {
            try {
              l.fn(event);
            } catch (error) {
              console.error(`listener of "${stream}" threw`, error);
            }
          }
        });
      const created: Entry = {
        listeners,
        teardown: opening.catch(() => {
          // A failed open is forgotten so that the next listener tries again.
          if (this.entries.get(key) === created) this.entries.delete(key);
          return null;
        }),
        opened: opening.then(
          () => null,
          (error: unknown) => ({ error }),
        ),
      };
      entry = created;
      this.entries.set(key, entry);
    }
    const mine = { fn: listener };
    const current = entry;
    current.listeners.add(mine);
    let released = false;
    if (onOpened) void current.opened.then((failure) => released || onOpened(failure));
    return () => {
      if (released) return;
      released = true;
      current.listeners.delete(mine);
      if (current.listeners.size > 0 || this.entries.get(key) !== current) return;
      this.entries.delete(key);
      void current.teardown.then((teardown) => teardown?.().catch(() => {}));
    };
  }

  /** How many subscriptions are live, by stream and device (for diagnostics). */
  liveKeys(): string[] {
    return [...this.entries.keys()].map((k) => k.replace('\u0000', ':'));
  }
}
