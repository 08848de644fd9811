// Writes of one whole record that never overlap: while one is in flight only the newest record
// waits, and it is sent when the write in flight has finished.
export class LatestWriter<T, A> {
  private inFlight = false;
  private waiting: { value: T } | null = null;
  private closed = false;

  constructor(
    private readonly send: (value: T) => Promise<A>,
    private readonly onDone: (sent: T, answer: A) => void,
    private readonly onFailed: (sent: T, error: unknown) => void,
  ) {}

  write(value: T): void {
    if (this.inFlight) {
      this.waiting = { value };
      return;
    }
    void this.run(value);
  }

  /** Answers that come after this are dropped. */
  close(): void {
    this.closed = true;
    this.waiting = null;
  }

  private async run(value: T): Promise<void> {
    this.inFlight = true;
    try {
      const answer = await this.send(value);
      if (!this.closed) this.onDone(value, answer);
    } catch (error) {
      if (!this.closed) this.onFailed(value, error);
    } finally {
      this.inFlight = false;
      const next = this.waiting;
      this.waiting = null;
      if (next && !this.closed) void this.run(next.value);
    }
  }
}

export const REPEAT_DELAY_MS = 400;
export const REPEAT_EVERY_MS = 80;

/** A held stepper button: one step at once, then after 400 ms one every 80 ms until released. */
export function holdRepeat(step: () => void, timers: Pick<typeof globalThis, 'setTimeout' | 'clearTimeout' | 'setInterval' | 'clearInterval'> = globalThis): () => void {
  step();
  let interval: ReturnType<typeof setInterval> | null = null;
  const delay = timers.setTimeout(() => {
    step();
    interval = timers.setInterval(step, REPEAT_EVERY_MS);
  }, REPEAT_DELAY_MS);
  return () => {
    timers.clearTimeout(delay);
    if (interval !== null) timers.clearInterval(interval);
  };
}
