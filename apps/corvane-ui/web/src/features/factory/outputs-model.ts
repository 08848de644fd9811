// The backlight and motor pages' fixed rules: the colours and their summary, the chase's steps,
// and the motors' jog lists, time limits and stall texts.
import { DEFAULT_TIMER_JOGS, DEFAULT_WORDOMETER_JOGS, jogsOrDefault, type FactorySettings } from './station-settings';

export interface BacklightColour {
  name: 'red' | 'green' | 'blue' | 'white';
  h: number;
  s: number;
  v: number;
  swatch: string;
}

export const BACKLIGHT_COLOURS: readonly BacklightColour[] = [
  { name: 'red', h: 0, s: 255, v: 255, swatch: '#DA231B' },
  { name: 'green', h: 512, s: 255, v: 255, swatch: '#2FA84F' },
  { name: 'blue', h: 1024, s: 255, v: 255, swatch: '#3B82F6' },
  { name: 'white', h: 0, s: 0, v: 255, swatch: '#E6E1D3' },
];

export const CHASE_STEP_MS = 90;

/** One tick of the chase: the key to light and the one to turn off (the previous). */
export interface ChaseStep<K> {
  on: K | null;
  off: K | null;
}

/** Every key in order, each lit as the one before goes off, and a last step that turns the last off. */
export function chaseSteps<K>(keys: readonly K[]): ChaseStep<K>[] {
  const steps: ChaseStep<K>[] = keys.map((key, index) => ({ on: key, off: index > 0 ? (keys[index - 1] ?? null) : null }));
  if (keys.length > 0) steps.push({ on: null, off: keys[keys.length - 1] ?? null });
  return steps;
}

export function backlightSummary(shown: ReadonlySet<string>): string {
  const names = BACKLIGHT_COLOURS.filter((colour) => shown.has(colour.name)).map((colour) => colour.name);
  return `colors shown board-wide: ${names.length > 0 ? names.join(', ') : 'none'} (keys + timer + wordometer drums, full brightness)`;
}

/** The errors of an all-off where every command was tried, or null when all went through. */
export function allOffError(errors: readonly string[]): string | null {
  return errors.length === 0 ? null : `Couldn’t turn all backlights off: ${errors.join('; ')}`;
}

export function motorJogs(settings: Pick<FactorySettings, 'timerTestJogs' | 'wordometerTestJogs'>): { timer: readonly number[]; wordometer: readonly number[] } {
  return {
    timer: jogsOrDefault(settings.timerTestJogs ?? [], DEFAULT_TIMER_JOGS),
    wordometer: jogsOrDefault(settings.wordometerTestJogs ?? [], DEFAULT_WORDOMETER_JOGS),
  };
}

/** How long the timer may take to go idle after its jogs: a base plus 400 ms a tick. */
export const timerIdleLimitMs = (jogs: readonly number[]): number => 10_000 + 400 * jogs.reduce((sum, ticks) => sum + Math.abs(ticks), 0);

export const SETTLE_LIMIT_MS = 10 * 60_000;
export const HEALTH_FIRST_MS = 1000;
export const HEALTH_EVERY_MS = 700;

export const stallText = (achieved: number, asked: number): string => `stalled after ${achieved}/${asked} ticks`;

/** The failure of a drum whose stall counter grew during the test, or null. */
export function stallGrowth(before: number | null, after: number | null): string | null {
  if (before === null || after === null) return null;
  const lost = after - before;
  return lost > 0 ? `${lost} lost tick(s) during test — stall/jam (is the manual reset fully seated?)` : null;
}
