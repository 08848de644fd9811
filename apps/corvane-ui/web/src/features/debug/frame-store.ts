// The panel's frames live here, outside React: frames are applied one at a time as they arrive,
// and the view hears of changes at most once per animation frame.
import { DEFAULT_MAX_FRAMES, insertFrame, type Frame } from './frames';

export type Scheduler = (run: () => void) => void;

const nextAnimationFrame: Scheduler = (run) => {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => run());
  else setTimeout(run, 16);
};

export interface FrameSnapshot {
  frames: readonly Frame[];
  paused: boolean;
}

export class FrameStore {
  private frames: Frame[] = [];
  private paused = false;
  private snapshot: FrameSnapshot = { frames: [], paused: false };
  private readonly listeners = new Set<() => void>();
  private scheduled = false;

  constructor(
    private readonly max = DEFAULT_MAX_FRAMES,
    private readonly schedule: Scheduler = nextAnimationFrame,
  ) {}

  /** Dropped while paused. */
  add(frame: Frame): void {
    if (this.paused) return;
    insertFrame(this.frames, frame, this.max);
    this.changed();
  }

  clear(): void {
    this.frames = [];
    this.changed();
  }

  setPaused(paused: boolean): void {
    this.paused = paused;
    this.changed();
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): FrameSnapshot => this.snapshot;

  private changed(): void {
    if (this.scheduled) return;
    this.scheduled = true;
    this.schedule(() => {
      this.scheduled = false;
      this.snapshot = { frames: [...this.frames], paused: this.paused };
      for (const listener of [...this.listeners]) listener();
    });
  }
}
