// Which keys of a device are held right now, from its key events: one shared subscription per
// device and stream, a press lights a key and its release clears it, and a key whose release got
// lost goes dark on its own after two seconds.
import { useEffect, useState } from 'react';
import { hasCapability, type CapabilityRecord } from '../../daemon/capabilities';
import type { SharedDeviceStreams } from '../../daemon/shared-device-stream';
import { panelPositionOfKeyCode, tallowmereKeyAt, type PanelName } from './key-tables';

export const HELD_SWEEP_MS = 250;
export const HELD_EXPIRY_MS = 2000;

export type HeldKey = string | number;

/** key → time of its last press; a sweep drops presses older than the expiry. */
export class HeldKeyTracker<K extends HeldKey> {
  private readonly pressed = new Map<K, number>();

  press(key: K, now: number): void {
    this.pressed.delete(key); // keeps the list in the order of the latest presses
    this.pressed.set(key, now);
  }

  release(key: K): boolean {
    return this.pressed.delete(key);
  }

  sweep(now: number): boolean {
    let changed = false;
    for (const [key, at] of this.pressed) {
      if (now - at > HELD_EXPIRY_MS) {
        this.pressed.delete(key);
        changed = true;
      }
    }
    return changed;
  }

  keys(): K[] {
    return [...this.pressed.keys()];
  }
}

export type HeldKeysDevice = CapabilityRecord & { device_id: string };

const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

/** A Tallowmere key event: the key id at its matrix position; aux buttons and the joystick are not keys. */
export function tallowmereEventKey(event: unknown): { key: string; pressed: boolean } | null {
  if (event === null || typeof event !== 'object') return null;
  const e = event as { row?: unknown; col?: unknown; pressed?: unknown };
  const row = num(e.row);
  const col = num(e.col);
  if (row === null || col === null) return null;
  const key = tallowmereKeyAt(row, col);
  return key ? { key: key.id, pressed: e.pressed === true } : null;
}

/** A writing-device key event: the X11 key code (the event's code + 8). */
export function keycodeEventKey(event: unknown): { key: number; pressed: boolean } | null {
  if (event === null || typeof event !== 'object') return null;
  const e = event as { code?: unknown; pressed?: unknown };
  const code = num(e.code);
  return code === null ? null : { key: code + 8, pressed: e.pressed === true };
}

interface Options {
  streams: SharedDeviceStreams;
  /** The connection epoch: a new connection starts with nothing held. */
  epoch?: number | string;
  /** A press of a panel switch position on a writing device. */
  onPanel?: (panel: PanelName, index: number) => void;
}

function useHeld<K extends HeldKey>(
  device: HeldKeysDevice | null | undefined,
  capability: string,
  stream: string,
  decode: (event: unknown) => { key: K; pressed: boolean } | null,
  { streams, epoch, onPanel }: Options,
): K[] {
  const [held, setHeld] = useState<K[]>([]);
  const deviceId = device?.device_id ?? null;
  const capable = device ? hasCapability(device, capability) : false;
  useEffect(() => {
    setHeld([]);
    if (deviceId === null || !capable) return;
    const tracker = new HeldKeyTracker<K>();
    const publish = () => setHeld(tracker.keys());
    const release = streams.acquire(stream, deviceId, (event) => {
      const e = decode(event);
      if (!e) return;
      if (e.pressed) {
        tracker.press(e.key, Date.now());
        if (typeof e.key === 'number') {
          const panel = panelPositionOfKeyCode(e.key);
          if (panel) onPanel?.(panel.panel, panel.index);
        }
        publish();
      } else if (tracker.release(e.key)) publish();
    });
    const timer = setInterval(() => {
      if (tracker.sweep(Date.now())) publish();
    }, HELD_SWEEP_MS);
    return () => {
      clearInterval(timer);
      release();
    };
    // onPanel is read when an event comes; a new callback does not start a new subscription
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [deviceId, capable, epoch, streams, stream]);
  return held;
}

/** The Tallowmere's held keys (key ids), with the capability "matrix-subscribe". */
export function useTallowmereHeldKeys(device: HeldKeysDevice | null | undefined, options: Options): string[] {
  return useHeld(device, 'matrix-subscribe', 'device.keyPresses', tallowmereEventKey, options);
}

/** A writing device's held keys (X11 key codes), with the capability "keycode-stream". */
export function useWritingHeldKeys(device: HeldKeysDevice | null | undefined, options: Options): number[] {
  return useHeld(device, 'keycode-stream', 'device.keycodes', keycodeEventKey, options);
}

/** Held keys of a Tallowmere (key ids) or of a writing device (X11 key codes). */
export function useHeldKeys(device: HeldKeysDevice | null | undefined, kind: 'tallowmere' | 'writing', options: Options): HeldKey[] {
  const a = useTallowmereHeldKeys(kind === 'tallowmere' ? device : null, options);
  const b = useWritingHeldKeys(kind === 'writing' ? device : null, options);
  return kind === 'tallowmere' ? a : b;
}
