// Follows one device's slots: a list at the start, every event, a poll every 5 s while the window
// is visible and one 250 ms after it shows again. An event voids every list asked before it, so a
// slow list answer never puts back what the event replaced.
import { readSlots, type Slot } from './slot-view';

export const SLOT_POLL_MS = 5000;
export const VISIBLE_AGAIN_MS = 250;

export interface SlotFollowerDeps {
  deviceId: string;
  list(deviceId: string): Promise<unknown>;
  subscribe(deviceId: string, onEvent: (event: unknown) => void): Promise<() => unknown>;
  onSlots(slots: Slot[]): void;
  visible(): boolean;
  /** Calls back on every visibility change; answers the function that stops it. */
  watchVisibility(onChange: () => void): () => void;
}

export class SlotFollower {
  private asked = 0;
  private voidedThrough = 0;
  private appliedList = 0;
  private poll: ReturnType<typeof setInterval> | null = null;
  private again: ReturnType<typeof setTimeout> | null = null;
  private stopFeed: (() => unknown) | null = null;
  private stopWatch: (() => void) | null = null;
  private stopped = false;

  constructor(private readonly deps: SlotFollowerDeps) {}

  start(): void {
    this.refresh();
    this.deps.subscribe(this.deps.deviceId, (event) => this.onEvent(event)).then(
      (stop) => (this.stopped ? void stop() : (this.stopFeed = stop)),
      () => {},
    );
    this.stopWatch = this.deps.watchVisibility(() => this.onVisibility());
    if (this.deps.visible()) this.startPoll();
  }

  stop(): void {
    this.stopped = true;
    this.stopPoll();
    this.stopWatch?.();
    void this.stopFeed?.();
  }

  /** Asks for the list now (also when the device reappears). */
  refresh(): void {
    const seq = ++this.asked;
    this.deps.list(this.deps.deviceId).then(
      (answer) => {
        if (this.stopped || seq <= this.voidedThrough || seq < this.appliedList) return;
        this.appliedList = seq;
        this.deps.onSlots(readSlots(answer));
      },
      () => {},
    );
  }

  private onEvent(event: unknown): void {
    if (this.stopped) return;
    const e = event as { device_id?: unknown } | null;
    if (e === null || typeof e !== 'object' || e.device_id !== this.deps.deviceId) return;
    this.voidedThrough = this.asked;
    this.deps.onSlots(readSlots(event));
  }

  private onVisibility(): void {
    this.stopPoll();
    if (!this.deps.visible()) return;
    this.again = setTimeout(() => {
      this.again = null;
      this.refresh();
      this.startPoll();
    }, VISIBLE_AGAIN_MS);
  }

  private startPoll(): void {
    this.poll = setInterval(() => this.refresh(), SLOT_POLL_MS);
  }

  private stopPoll(): void {
    if (this.poll !== null) clearInterval(this.poll);
    if (this.again !== null) clearTimeout(this.again);
    this.poll = null;
    this.again = null;
  }
}

/** The page's document as the follower sees it. */
export function documentVisibility(doc: Document = document): Pick<SlotFollowerDeps, 'visible' | 'watchVisibility'> {
  return {
    visible: () => doc.visibilityState !== 'hidden',
    watchVisibility: (onChange) => {
      doc.addEventListener('visibilitychange', onChange);
      return () => doc.removeEventListener('visibilitychange', onChange);
    },
  };
}
