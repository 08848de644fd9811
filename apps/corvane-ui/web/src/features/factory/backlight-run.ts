// The backlights page's LED work: a colour board-wide on keys and both drums, one key toggled
// alone, the chase one key at a time, and everything off (each command tried even when another
// fails). A key counts as lit only once its command went through.
import { errorText } from '../../daemon/errors';
import type { DeviceColor } from '../devices/color-picker-math';
import { allOffError, BACKLIGHT_COLOURS, CHASE_STEP_MS, chaseSteps, type BacklightColour } from './outputs-model';
import type { PageClock } from './page-clock';

export interface BacklightPort {
  setAll(colour: DeviceColor): Promise<unknown>;
  set(row: number, col: number, colour: DeviceColor): Promise<unknown>;
  drumSetAll(drum: 'timer' | 'wordometer', colour: DeviceColor): Promise<unknown>;
}

export interface BacklightView {
  /** Indexes of the lit keys, in key-table order. */
  lit: ReadonlySet<number>;
  drumsLit: boolean;
  shown: ReadonlySet<BacklightColour['name']>;
  /** The colour single keys and the chase light in: the last one set board-wide. */
  colour: BacklightColour;
  chasing: boolean;
  error: string | null;
}

const OFF: DeviceColor = { h: 0, s: 0, v: 0 };
const DRUMS = ['timer', 'wordometer'] as const;
const hsv = (colour: BacklightColour): DeviceColor => ({ h: colour.h, s: colour.s, v: colour.v });

export const BACKLIGHTS_INSTRUCTION =
  'Set each color, check under every key and on the timer + wordometer displays, then the next color. Click any key on the drawing to toggle just that LED; Chase sweeps one key at a time.';

export class BacklightRun {
  private view: BacklightView;
  private chaseTimer: unknown = null;
  private disposed = false;

  constructor(
    private readonly port: BacklightPort,
    private readonly keys: readonly { row: number; col: number }[],
    private readonly clock: PageClock,
    private readonly onView: (view: BacklightView) => void,
  ) {
    this.view = { lit: new Set(), drumsLit: false, shown: new Set(), colour: BACKLIGHT_COLOURS[0]!, chasing: false, error: null };
  }

  current(): BacklightView {
    return this.view;
  }

  private set(patch: Partial<BacklightView>): void {
    if (this.disposed) return;
    this.view = { ...this.view, ...patch };
    this.onView(this.view);
  }

  private litWith(index: number, on: boolean): void {
    const lit = new Set(this.view.lit);
    if (on) lit.add(index);
    else lit.delete(index);
    this.set({ lit });
  }

  /** A swatch: every key and both drums in the colour at once. */
  async showColour(colour: BacklightColour): Promise<void> {
    this.stopChase();
    const c = hsv(colour);
    try {
      await Promise.all([this.port.setAll(c), ...DRUMS.map((drum) => this.port.drumSetAll(drum, c))]);
    } catch (error) {
      this.set({ error: errorText(error) });
      return;
    }
    this.set({
      lit: new Set(this.keys.map((_, index) => index)),
      drumsLit: true,
      shown: new Set([...this.view.shown, colour.name]),
      colour,
      error: null,
    });
  }

  /** A key clicked on the drawing: its LED alone, in the current colour or off. */
  async toggle(index: number): Promise<void> {
    const key = this.keys[index];
    if (!key || this.view.chasing) return;
    const on = !this.view.lit.has(index);
    try {
      await this.port.set(key.row, key.col, on ? hsv(this.view.colour) : OFF);
    } catch (error) {
      this.set({ error: `Couldn’t light that LED: ${errorText(error)}` });
      return;
    }
    this.litWith(index, on);
    this.set({ error: null });
  }

  startChase(): void {
    if (this.view.chasing || this.disposed) return;
    const steps = chaseSteps(this.keys.map((_, index) => index));
    this.set({ chasing: true });
    let at = 0;
    const tick = () => {
      this.chaseTimer = null;
      const step = steps[at++];
      if (step === undefined || this.disposed) return this.set({ chasing: false });
      const colour = hsv(this.view.colour);
      if (step.off !== null) this.send(step.off, OFF, false);
      if (step.on !== null) this.send(step.on, colour, true);
      if (at < steps.length) this.chaseTimer = this.clock.setTimeout(tick, CHASE_STEP_MS);
      else this.set({ chasing: false });
    };
    tick();
  }

  private send(index: number, colour: DeviceColor, on: boolean): void {
    const key = this.keys[index]!;
    this.port.set(key.row, key.col, colour).then(
      () => this.litWith(index, on),
      (error: unknown) => this.set({ error: `Couldn’t light that LED: ${errorText(error)}` }),
    );
  }

  stopChase(): void {
    if (this.chaseTimer !== null) this.clock.clearTimeout(this.chaseTimer);
    this.chaseTimer = null;
    if (this.view.chasing) this.set({ chasing: false });
  }

  /** Keys and both drums off, every command tried; the error names each one that failed. */
  async allOff(): Promise<string | null> {
    this.stopChase();
    const [keys, ...drums] = await Promise.allSettled([this.port.setAll(OFF), ...DRUMS.map((drum) => this.port.drumSetAll(drum, OFF))]);
    const errors = [keys, ...drums].flatMap((result) => (result!.status === 'rejected' ? [errorText(result!.reason)] : []));
    const error = allOffError(errors);
    this.set({
      ...(keys!.status === 'fulfilled' && { lit: new Set<number>() }),
      ...(drums.every((d) => d.status === 'fulfilled') && { drumsLit: false }),
      error,
    });
    return error;
  }

  /** Leaving the page: the chase ends and the board goes dark. */
  dispose(): void {
    if (this.disposed) return;
    this.stopChase();
    void this.allOff();
    this.disposed = true;
  }
}
