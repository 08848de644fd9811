// The gauge laboratory's burst: 100 simulated presses 20 ms apart (every fifth also a needle
// kick), the dial's input following the instantaneous rate every 50 ms, over 8 s in all.
import { instantRate } from '../typing-speed/rate';

export interface LabClock {
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  setInterval(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  clearInterval(handle: unknown): void;
}

export const labClock: LabClock = {
  now: () => performance.now(),
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  setInterval: (run, ms) => globalThis.setInterval(run, ms),
  clearTimeout: (h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>),
  clearInterval: (h) => globalThis.clearInterval(h as ReturnType<typeof setInterval>),
};

export const BURST_PRESSES = 100;
export const BURST_SPACING_MS = 20;
export const BURST_KICK_EVERY = 5;
export const BURST_SAMPLE_MS = 50;
export const BURST_LENGTH_MS = 8000;

export interface BurstHandlers {
  onInput(wpm: number): void;
  onKick(): void;
  onPress?(): void;
  onEnd(): void;
}

/** Starts the burst; the answer stops it early (without calling onEnd). */
export function runBurst(clock: LabClock, handlers: BurstHandlers): () => void {
  const presses: number[] = [];
  const timers: unknown[] = [];
  for (let k = 0; k < BURST_PRESSES; k++) {
    timers.push(
      clock.setTimeout(() => {
        presses.push(clock.now());
        handlers.onPress?.();
        if ((k + 1) % BURST_KICK_EVERY === 0) handlers.onKick();
      }, 1 + BURST_SPACING_MS * k),
    );
  }
  const sampler = clock.setInterval(() => handlers.onInput(instantRate(presses, clock.now()).wpm), BURST_SAMPLE_MS);
  const stop = () => {
    for (const t of timers) clock.clearTimeout(t);
    clock.clearInterval(sampler);
  };
  timers.push(
    clock.setTimeout(() => {
      stop();
      handlers.onEnd();
    }, BURST_LENGTH_MS),
  );
  return stop;
}
