// The window's rate stores, one per device id, and the reference-counted feeds that count a
// device's key presses into them over the shared device streams.
import { hasCapability, type CapabilityRecord } from '../../daemon/capabilities';
import { clearSession, createRateStore, recordPress, sessionExpired, type RateStore } from './rate';

export type PressSource = 'device.keyPresses' | 'device.keycodes';

/** The wireless switch (off, on, new) and the folder switch (A, B, C) report as key codes too. */
export const SWITCH_POSITION_CODES: ReadonlySet<number> = new Set([256, 257, 258, 259, 260, 261]);

/** The stream a device's presses come from, or null when it cannot stream them. */
export function pressSourceOf(device: CapabilityRecord): PressSource | null {
  if (hasCapability(device, 'matrix-subscribe')) return 'device.keyPresses';
  if (hasCapability(device, 'keycode-stream')) return 'device.keycodes';
  return null;
}

/** Whether an event of the source is one typed key going down. */
export function countsAsPress(source: PressSource, event: unknown): boolean {
  if (event === null || typeof event !== 'object') return false;
  const { pressed, code } = event as { pressed?: unknown; code?: unknown };
  if (pressed !== true) return false;
  return source === 'device.keyPresses' || !(typeof code === 'number' && SWITCH_POSITION_CODES.has(code));
}

/** What the feeds need of the shared device streams. */
export interface DeviceStreams {
  acquire(stream: string, deviceId: string, listener: (event: unknown) => void): () => void;
}

interface Feed {
  count: number;
  release: () => void;
}

export class RateFeeds {
  private readonly stores = new Map<string, RateStore>();
  private readonly feeds = new Map<string, Feed>();

  constructor(
    private readonly streams: DeviceStreams,
    private readonly now: () => number = () => Date.now(),
  ) {}

  /** The device's store, made on first use; it lives as long as the window. */
  store(deviceId: string): RateStore {
    let store = this.stores.get(deviceId);
    if (!store) {
      store = createRateStore();
      this.stores.set(deviceId, store);
    }
    return store;
  }

  /** Counts the device's presses into its store until the returned function is called (once). */
  acquire(deviceId: string, source: PressSource): () => void {
    const key = `${source}\u0000${deviceId}`;
    let feed = this.feeds.get(key);
    if (feed) {
      feed.count += 1;
    } else {
      const store = this.store(deviceId);
      if (sessionExpired(store, this.now())) {
        clearSession(store);
        for (const listener of [...store.listeners]) listener();
      }
      const release = this.streams.acquire(source, deviceId, (event) => {
        if (countsAsPress(source, event)) recordPress(store, this.now());
      });
      feed = { count: 1, release };
      this.feeds.set(key, feed);
    }
    const mine = feed;
    let released = false;
    return () => {
      if (released) return;
      released = true;
      mine.count -= 1;
      if (mine.count > 0 || this.feeds.get(key) !== mine) return;
      this.feeds.delete(key);
      mine.release();
    };
  }

  /** Calls the listener after each change of the device's store. */
  listen(deviceId: string, listener: () => void): () => void {
    const store = this.store(deviceId);
    store.listeners.add(listener);
    return () => {
      store.listeners.delete(listener);
    };
  }
}
