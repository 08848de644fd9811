// Developer Mode as the page holds it: on at entry in an internal build, else as the service says;
// a switch shows at once and is undone when the service refuses it. The tagline's secret gesture
// counts clicks on a clock the caller may replace.
import { useCallback, useEffect, useRef, useState } from 'react';

export interface DeveloperModeApi {
  getDeveloperMode(): Promise<boolean>;
  setDeveloperMode(enabled: boolean): Promise<unknown>;
}

export interface Clock {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const browserClock: Clock = {
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export const GESTURE_CLICKS = 7;
export const GESTURE_WINDOW_MS = 5000;

/** Counts clicks; each restarts a 5 s timer that sets the count back. True on the seventh. */
export class TaglineGesture {
  private count = 0;
  private timer: unknown = null;

  constructor(private readonly clock: Clock = browserClock) {}

  click(): boolean {
    if (this.timer !== null) this.clock.clearTimeout(this.timer);
    this.count += 1;
    this.timer = this.clock.setTimeout(() => {
      this.timer = null;
      this.count = 0;
    }, GESTURE_WINDOW_MS);
    if (this.count < GESTURE_CLICKS) return false;
    this.count = 0;
    return true;
  }

  dispose(): void {
    if (this.timer !== null) this.clock.clearTimeout(this.timer);
    this.timer = null;
  }
}

export function useDeveloperMode(api: DeveloperModeApi, isInternal: () => Promise<boolean>): { enabled: boolean; setEnabled(next: boolean): void } {
  const [enabled, setShown] = useState(false);
  const latest = useRef(false);
  const show = (value: boolean) => {
    latest.current = value;
    setShown(value);
  };

  useEffect(() => {
    let alive = true;
    void (async () => {
      if (await isInternal().catch(() => false)) {
        if (alive) show(true);
        api.setDeveloperMode(true).catch(() => {});
        return;
      }
      const on = await api.getDeveloperMode().catch(() => false);
      if (alive) show(on === true);
    })();
    return () => {
      alive = false;
    };
  }, [api, isInternal]);

  const setEnabled = useCallback(
    (next: boolean) => {
      const previous = latest.current;
      show(next);
      api.setDeveloperMode(next).catch(() => {
        // Only undo when nothing newer was shown meanwhile.
        if (latest.current === next) show(previous);
      });
    },
    [api],
  );

  return { enabled, setEnabled };
}
