// What a Tallowmere's two drums read, without React: the drum time format, the timer's seconds
// from a polled snapshot or the device's pushed values, and the wordometer's count offset, which
// Corvane keeps per device because it cannot read the mechanical wheels.
import type { DeviceColor } from './color-picker-math';

export type TimerMode = 'pomodoro-work' | 'pomodoro-break' | 'count-down' | 'count-up';

export interface TimerSnapshot {
  running: boolean;
  mode: TimerMode | string;
  counts_down: boolean;
  total_seconds: number;
  target_minutes: number;
  work_minutes: number;
  break_minutes: number;
  countdown_minutes: number;
}

export interface WordoSnapshot {
  device_id: string | null;
  word_count: number;
  target: number;
  running: boolean;
}

export type DrumPalette = Partial<Record<'pomodoro_work' | 'pomodoro_break' | 'countdown' | 'countup' | 'wordometer', DeviceColor>>;

/** The device record's fields the timer reads. */
export interface TimerDevice {
  reachability?: string | null;
  timer_running?: unknown;
  timer_base_seconds?: unknown;
  timer_captured_ms?: unknown;
  timer_mode?: unknown;
}

/** "--:--" without a value, else the hours and two-digit minutes: the drum has no seconds. */
export function formatDrumTime(seconds: number | null | undefined): string {
  if (seconds === null || seconds === undefined || !Number.isFinite(seconds)) return '--:--';
  const total = Math.max(0, Math.floor(seconds));
  return `${Math.floor(total / 3600)}:${String(Math.floor((total % 3600) / 60)).padStart(2, '0')}`;
}

const COUNTING_DOWN_MODES: readonly unknown[] = ['pomodoro-work', 'pomodoro-break', 'count-down'];
const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

export interface TimerInputs {
  device: TimerDevice | null;
  snapshot: TimerSnapshot | null;
  /** when the snapshot's answer came (or it was adopted) */
  snapshotAtMs: number;
  /** whether the device pushes its timer state ("timer-state") */
  pushesState: boolean;
  nowMs: number;
}

/** The seconds the timer shows now; null without a device or a snapshot. */
export function timerSecondsOf({ device, snapshot, snapshotAtMs, pushesState, nowMs }: TimerInputs): number | null {
  if (!device || !snapshot) return null;
  if (!pushesState) return snapshot.total_seconds;
  const pushedAt = num(device.timer_captured_ms) ?? 0;
  const polled = snapshotAtMs >= pushedAt;
  const base = polled ? snapshot.total_seconds : (num(device.timer_base_seconds) ?? 0);
  const running = polled ? snapshot.running : device.timer_running === true;
  const capturedAt = polled ? snapshotAtMs : pushedAt;
  const countsDown = polled ? snapshot.counts_down : COUNTING_DOWN_MODES.includes(device.timer_mode);
  if (!running || device.reachability === 'unreachable' || capturedAt <= 0 || capturedAt > nowMs) return base;
  const elapsed = Math.floor((nowMs - capturedAt) / 1000);
  return countsDown ? Math.max(0, base - elapsed) : base + elapsed;
}

export interface WordoOffset {
  base: number;
  accumulated: number;
}

type OffsetStorage = Pick<Storage, 'getItem' | 'setItem'>;

const NO_OFFSET: WordoOffset = Object.freeze({ base: 0, accumulated: 0 });
const offsetKey = (deviceId: string) => `wordo-sync:${deviceId}`;
const isWhole = (v: unknown): v is number => typeof v === 'number' && Number.isSafeInteger(v) && v >= 0;

function parseOffset(text: string | null): WordoOffset {
  if (text === null) return NO_OFFSET;
  try {
    const value = JSON.parse(text) as Partial<WordoOffset> | null;
    if (value && isWhole(value.base) && isWhole(value.accumulated)) return { base: value.base, accumulated: value.accumulated };
  } catch {
    // An unreadable value counts as none.
  }
  return NO_OFFSET;
}

/**
 * The wordometer count offsets and the device counts seen since this page loaded. One per page
 * load, shared by every page that shows the count, so moving between pages loses no words.
 */
export class WordoSync {
  private readonly seen = new Map<string, number>();
  private readonly offsets = new Map<string, WordoOffset>();
  private readonly listeners = new Set<() => void>();

  constructor(private readonly storage: OffsetStorage | null) {}

  offset(deviceId: string): WordoOffset {
    let offset = this.offsets.get(deviceId);
    if (offset === undefined) {
      let text: string | null = null;
      try {
        text = this.storage?.getItem(offsetKey(deviceId)) ?? null;
      } catch {
        // Storage the web view refuses reads as nothing stored.
      }
      offset = parseOffset(text);
      this.offsets.set(deviceId, offset);
    }
    return offset;
  }

  /** A count the device reported: the first is only remembered; later rises add to the offset. */
  see(deviceId: string, count: number): void {
    if (!isWhole(count)) return;
    const previous = this.seen.get(deviceId);
    this.seen.set(deviceId, count);
    if (previous === undefined || previous === count) return;
    // A count below the last one means the device's counter started again from zero.
    const added = count >= previous ? count - previous : count;
    if (added > 0) {
      const { base, accumulated } = this.offset(deviceId);
      this.store(deviceId, { base, accumulated: accumulated + added });
    }
  }

  /** Sets the shown count to `count` from the device's current count on. */
  apply(deviceId: string, count: number, deviceCount: number | null): void {
    if (deviceCount !== null && isWhole(deviceCount)) this.seen.set(deviceId, deviceCount);
    this.store(deviceId, { base: count, accumulated: 0 });
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private store(deviceId: string, offset: WordoOffset): void {
    this.offsets.set(deviceId, offset);
    try {
      this.storage?.setItem(offsetKey(deviceId), JSON.stringify(offset));
    } catch {
      // The count stays right for this page load even when it cannot be kept.
    }
    for (const l of [...this.listeners]) l();
  }
}

function pageStorage(): OffsetStorage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export const pageWordoSync = new WordoSync(pageStorage());
