// The keyboard backlight test's LED work: which keys are lit, the commands that light them, the
// chase around the board and the repaint after a colour change. A key counts as lit only once
// its command succeeded.
import type { DeviceColor } from '../devices/color-picker-math';

export const CHASE_STEP_MS = 90;
export const REPAINT_DELAY_MS = 120;
export const LED_FAILED = 'Couldn’t light that LED — the device didn’t accept the command.';
export const OFF: DeviceColor = { h: 0, s: 0, v: 0 };

/** How lit keys are drawn: fainter for a dimmer colour. */
export const litOpacity = (brightnessPercent: number) => 0.12 + (brightnessPercent / 100) * 0.48;

export interface LedPort {
  set(row: number, col: number, color: DeviceColor): Promise<unknown>;
  setAll(color: DeviceColor): Promise<unknown>;
}

export interface BenchView {
  lit: ReadonlySet<number>;
  chasing: boolean;
  error: string | null;
}

export class BacklightBench {
  private lit = new Set<number>();
  private chasing = false;
  private error: string | null = null;
  private color: DeviceColor;
  private chaseTimer: ReturnType<typeof setInterval> | null = null;
  private repaintTimer: ReturnType<typeof setTimeout> | null = null;
  private disposed = false;
  /** Whether this test has lit anything, so leaving turns the board off. */
  private everLit = false;

  constructor(
    private readonly port: LedPort,
    private readonly keys: readonly { row: number; col: number }[],
    color: DeviceColor,
    private readonly onView: (view: BenchView) => void,
  ) {
    this.color = color;
  }

  private show(): void {
    if (!this.disposed) this.onView({ lit: new Set(this.lit), chasing: this.chasing, error: this.error });
  }

  private async send(command: () => Promise<unknown>): Promise<boolean> {
    try {
      await command();
      if (this.disposed) return false;
      this.error = null;
      return true;
    } catch (error) {
      console.error('[backlight] LED command failed:', error);
      if (this.disposed) return false;
      this.error = LED_FAILED;
      return false;
    }
  }

  private async setKey(index: number, on: boolean): Promise<boolean> {
    const { row, col } = this.keys[index]!;
    const ok = await this.send(() => this.port.set(row, col, on ? this.color : OFF));
    if (ok && on) this.everLit = true;
    return ok;
  }

  private async setAll(on: boolean): Promise<boolean> {
    const ok = await this.send(() => this.port.setAll(on ? this.color : OFF));
    if (ok && on) this.everLit = true;
    return ok;
  }

  async toggle(index: number): Promise<void> {
    const on = !this.lit.has(index);
    const ok = await this.setKey(index, on);
    if (ok) {
      if (on) this.lit.add(index);
      else this.lit.delete(index);
    }
    this.show();
  }

  async allOn(): Promise<void> {
    const ok = await this.setAll(true);
    this.lit = ok ? new Set(this.keys.keys()) : new Set();
    this.show();
  }

  async allOff(): Promise<void> {
    this.lit = new Set();
    this.show();
    await this.setAll(false);
    this.show();
  }

  async invert(): Promise<void> {
    const was = this.lit;
    this.lit = new Set();
    this.show();
    await Promise.all(
      this.keys.map(async (_, i) => {
        const on = !was.has(i);
        if ((await this.setKey(i, on)) && on) this.lit.add(i);
      }),
    );
    this.show();
  }

  async startChase(): Promise<void> {
    if (this.chasing || this.keys.length === 0) return;
    this.chasing = true;
    this.lit = (await this.setKey(0, true)) ? new Set([0]) : new Set();
    this.show();
    if (!this.chasing) return;
    let at = 0;
    let busy = false;
    this.chaseTimer = setInterval(() => {
      if (busy) return;
      busy = true;
      const previous = at;
      at = (at + 1) % this.keys.length;
      const last = at === 0;
      void (async () => {
        await this.setKey(previous, false);
        const ok = await this.setKey(at, true);
        busy = false;
        if (!this.chasing) return;
        this.lit = ok ? new Set([at]) : new Set();
        if (last) this.stopChase();
        else this.show();
      })();
    }, CHASE_STEP_MS);
  }

  stopChase(): void {
    if (this.chaseTimer) clearInterval(this.chaseTimer);
    this.chaseTimer = null;
    this.chasing = false;
    this.show();
  }

  /** A new test colour: lit keys take it 120 ms after the last change, never during a chase. */
  setColor(color: DeviceColor): void {
    this.color = color;
    if (this.repaintTimer) clearTimeout(this.repaintTimer);
    this.repaintTimer = setTimeout(() => {
      this.repaintTimer = null;
      void this.repaint();
    }, REPAINT_DELAY_MS);
  }

  private async repaint(): Promise<void> {
    if (this.chasing || this.lit.size === 0) return;
    if (this.lit.size === this.keys.length) {
      if (!(await this.setAll(true))) this.lit = new Set();
    } else {
      await Promise.all(
        [...this.lit].map(async (i) => {
          if (!(await this.setKey(i, true))) this.lit.delete(i);
        }),
      );
    }
    this.show();
  }

  /** The page is going: timers stop, and a board this test lit is turned off. */
  dispose(): void {
    if (this.chaseTimer) clearInterval(this.chaseTimer);
    if (this.repaintTimer) clearTimeout(this.repaintTimer);
    this.chasing = false;
    this.disposed = true;
    if (this.everLit) void this.port.setAll(OFF).catch(() => {});
  }
}
