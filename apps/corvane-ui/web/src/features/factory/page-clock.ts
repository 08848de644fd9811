// The timers a run page keeps, behind one seam so that tests drive them by hand.
export interface PageClock {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  /** Milliseconds on the same clock, to measure a wait that spans slow answers. */
  now(): number;
}

export const realClock: PageClock = {
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
  now: () => Date.now(),
};
