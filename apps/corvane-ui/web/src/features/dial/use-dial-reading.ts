// Animates one gauge's needle: the target reading goes through a first-order smoother into the
// needle simulation, one step per animation frame. The loop sleeps once everything is at rest and
// while the document is hidden.
import { useEffect, useRef, useState } from 'react';
import { angleOfWpm, NEEDLE_PARAMS, NeedleSim, MAX_STEP_S, type NeedleParams } from './needle-sim';

export interface DialReading {
  /** The needle's position in words per minute. */
  wpm: number;
  angle: number;
  /** The smoothed input. */
  signal: number;
}

export interface DialOptions {
  /** Each change after the first render kicks the needle once. */
  pulseToken?: number;
  /** Each change snaps the needle to the target on the next frame. */
  snapToken?: number;
  /** The input smoothing time constant (250 ms unless given, at least 1 ms). */
  tauMs?: number;
  params?: Partial<NeedleParams>;
}

export const DEFAULT_TAU_MS = 250;
const MOVE_EPSILON_WPM = 1e-4;
const SIGNAL_EPSILON = 1e-3;
const SETTLED_SIGNAL = 1e-3;

export const INITIAL_READING: DialReading = { wpm: NEEDLE_PARAMS.restPegWpm, angle: angleOfWpm(NEEDLE_PARAMS.restPegWpm), signal: 0 };

/** value += (target − value) × (1 − e^(−dt/τ)); non-finite targets and dt ≤ 0 change nothing. */
export class InputSmoother {
  constructor(
    public value = 0,
    private readonly tauMs = DEFAULT_TAU_MS,
  ) {}

  feed(target: number, dtSeconds: number): number {
    if (!Number.isFinite(target) || !(dtSeconds > 0)) return this.value;
    const tau = Math.max(1, this.tauMs) / 1000;
    this.value += (target - this.value) * (1 - Math.exp(-dtSeconds / tau));
    return this.value;
  }

  reset(value: number): void {
    this.value = value;
  }
}

const REDUCED_MOTION_QUERY = '(prefers-reduced-motion: reduce)';

function usePrefersReducedMotion(): boolean {
  const [reduced, setReduced] = useState(() => typeof matchMedia === 'function' && matchMedia(REDUCED_MOTION_QUERY).matches);
  useEffect(() => {
    if (typeof matchMedia !== 'function') return;
    const query = matchMedia(REDUCED_MOTION_QUERY);
    const onChange = () => setReduced(query.matches);
    query.addEventListener?.('change', onChange);
    return () => query.removeEventListener?.('change', onChange);
  }, []);
  return reduced;
}

export function useDialReading(target: number, options: DialOptions = {}): DialReading {
  const { pulseToken, snapToken, tauMs = DEFAULT_TAU_MS, params } = options;
  const reducedMotion = usePrefersReducedMotion();
  const paramsKey = JSON.stringify(params ?? {});
  const [reading, setReading] = useState<DialReading>(INITIAL_READING);
  const goal = Number.isFinite(target) ? target : 0;

  const state = useRef<{
    sim: NeedleSim;
    smoother: InputSmoother;
    target: number;
    snapPending: boolean;
  } | null>(null);
  state.current ??= { sim: new NeedleSim({ params, reducedMotion }), smoother: new InputSmoother(0, tauMs), target: goal, snapPending: true };
  const wake = useRef<() => void>(() => {});

  // A change of parameters or of the motion preference takes over position and signal.
  const built = useRef({ paramsKey, reducedMotion, tauMs });
  if (built.current.paramsKey !== paramsKey || built.current.reducedMotion !== reducedMotion || built.current.tauMs !== tauMs) {
    const old = state.current;
    const sim = new NeedleSim({ params, reducedMotion, from: { wpm: old.sim.wpm, signal: old.sim.signal } });
    state.current = { ...old, sim, smoother: new InputSmoother(old.smoother.value, tauMs) };
    built.current = { paramsKey, reducedMotion, tauMs };
  }

  useEffect(() => {
    let frame: number | null = null;
    let last: number | null = null;
    let published = { wpm: state.current!.sim.wpm, signal: state.current!.smoother.value };

    const onFrame = (time: number) => {
      frame = null;
      const now = state.current!;
      const dt = last === null ? 0 : Math.max(0, (time - last) / 1000);
      last = time;
      const before = now.sim.wpm;
      if (now.snapPending) {
        now.snapPending = false;
        now.smoother.reset(now.target);
        now.sim.setSignal(now.target);
        now.sim.snapTo(now.target <= 0 ? now.sim.params.restPegWpm : now.target);
      }
      if (dt > 0) {
        now.sim.setSignal(now.smoother.feed(now.target, Math.min(dt, MAX_STEP_S)));
        now.sim.step(dt);
      }
      const wpm = now.sim.wpm;
      const signal = now.smoother.value;
      if (Math.abs(wpm - published.wpm) >= MOVE_EPSILON_WPM || Math.abs(signal - published.signal) >= SIGNAL_EPSILON) {
        published = { wpm, signal };
        setReading({ wpm, angle: angleOfWpm(wpm), signal });
      }
      const settled = !now.snapPending && now.sim.atRest && Math.abs(now.smoother.value - now.target) < SETTLED_SIGNAL && wpm === before;
      if (!settled || dt === 0) schedule();
      else last = null;
    };
    const schedule = () => {
      if (frame !== null || (typeof document !== 'undefined' && document.hidden)) return;
      frame = requestAnimationFrame(onFrame);
    };
    const onVisibility = () => {
      if (typeof document !== 'undefined' && document.hidden) {
        if (frame !== null) cancelAnimationFrame(frame);
        frame = null;
        last = null;
      } else schedule();
    };
    wake.current = schedule;
    document.addEventListener('visibilitychange', onVisibility);
    schedule();
    return () => {
      document.removeEventListener('visibilitychange', onVisibility);
      if (frame !== null) cancelAnimationFrame(frame);
      wake.current = () => {};
    };
  }, []);

  // A new target wakes the loop.
  useEffect(() => {
    state.current!.target = goal;
    wake.current();
  }, [goal, paramsKey, reducedMotion, tauMs]);

  // Pulses and snaps count from the first render on.
  const firstPulse = useRef(pulseToken);
  useEffect(() => {
    if (pulseToken === firstPulse.current) return;
    firstPulse.current = pulseToken;
    state.current!.sim.pulse();
    wake.current();
  }, [pulseToken]);
  const firstSnap = useRef(snapToken);
  useEffect(() => {
    if (snapToken === firstSnap.current) return;
    firstSnap.current = snapToken;
    state.current!.snapPending = true;
    wake.current();
  }, [snapToken]);

  return reading;
}
