// Sends the menu-bar reading to the host no more than every 250 ms, always delivering the newest
// value, never the value last sent a second time.
import { systemClock, type HealthClock } from '../../daemon/health';

export const MENU_BAR_WPM_THROTTLE_MS = 250;

/** The menu-bar value of a reading: the whole words per minute above 0, else none. */
export function menuBarValue(wpm: number): number | null {
  const rounded = Math.round(wpm);
  return Number.isFinite(rounded) && rounded > 0 ? rounded : null;
}

export class MenuBarSender {
  /** The host starts without a reading. */
  private lastSent: number | null = null;
  private lastSentAt: number | null = null;
  private pending: { value: number | null; timer: unknown } | null = null;
  private closed = false;

  constructor(
    private readonly send: (wpm: number | null) => Promise<unknown>,
    private readonly clock: HealthClock = systemClock,
  ) {}

  update(value: number | null): void {
    if (this.closed) return;
    this.cancel();
    if (value === this.lastSent) return;
    const wait = this.lastSentAt === null ? 0 : this.lastSentAt + MENU_BAR_WPM_THROTTLE_MS - this.clock.now();
    if (wait <= 0) {
      this.deliver(value);
      return;
    }
    this.pending = { value, timer: this.clock.setTimeout(() => this.flush(), wait) };
  }

  /** Clears the reading once and sends nothing after. */
  close(): void {
    if (this.closed) return;
    this.cancel();
    this.closed = true;
    this.deliver(null);
  }

  private flush(): void {
    const pending = this.pending;
    this.pending = null;
    if (pending && pending.value !== this.lastSent) this.deliver(pending.value);
  }

  private cancel(): void {
    if (this.pending) this.clock.clearTimeout(this.pending.timer);
    this.pending = null;
  }

  private deliver(value: number | null): void {
    this.lastSent = value;
    this.lastSentAt = this.clock.now();
    this.send(value).catch(() => {});
  }
}
