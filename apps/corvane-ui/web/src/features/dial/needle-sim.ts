// The speed dial's needle as a physical meter, without React: a damped spring towards the
// signal's equilibrium, with static and kinetic friction, two end pegs it bounces off once, and a
// small kick per word. Positions are in words per minute; time advances in fixed substeps so the
// motion does not depend on the frame rate.

export interface NeedleParams {
  zeta: number;
  omega: number;
  staticFrictionWpm: number;
  kineticFrictionWpm: number;
  restitution: number;
  restPegWpm: number;
  fullScalePegWpm: number;
  pulseDegrees: number;
  deadBandWpm: number;
  restPreloadWpm: number;
  reducedMotionTauMs: number;
}

export const NEEDLE_PARAMS: Readonly<NeedleParams> = {
  zeta: 0.62,
  omega: 2 * Math.PI * 1.3,
  staticFrictionWpm: 0.4,
  kineticFrictionWpm: 0.15,
  restitution: 0.25,
  restPegWpm: -4,
  fullScalePegWpm: 157.5,
  pulseDegrees: 0.5,
  deadBandWpm: 8,
  restPreloadWpm: 2,
  reducedMotionTauMs: 120,
};

export const SUBSTEP_S = 1 / 240;
export const MAX_STEP_S = 0.05;
/** Degrees per word per minute, and the reading drawn straight up. */
export const DEGREES_PER_WPM = 0.976;
export const UPRIGHT_WPM = 75;
/** A bounce slower than this ends on the peg. */
const BOUNCE_STOP_WPM_S = 0.5;
const REDUCED_MOTION_SNAP_WPM = 0.005;
/**
 * Below this speed a needle within the static friction of its target sticks. Without it a needle
 * that approaches its target without overshooting creeps towards it for ever (friction balances
 * the spring just short of it), and the frame loop never sleeps.
 */
const STICK_SPEED_WPM_S = 0.01;

export function angleOfWpm(wpm: number): number {
  return (wpm - UPRIGHT_WPM) * DEGREES_PER_WPM;
}

/** Where the spring pulls for a signal: itself above the dead band, below the rest peg at zero. */
export function equilibriumOf(signal: number, p: NeedleParams = NEEDLE_PARAMS): number {
  const floor = p.restPegWpm - p.restPreloadWpm;
  if (signal >= p.deadBandWpm) return signal;
  if (signal <= 0) return floor;
  return floor + ((p.deadBandWpm - floor) * signal) / p.deadBandWpm;
}

/** How far an underdamped spring overshoots, as a share of the step. */
export function overshootOf(zeta: number): number {
  const z = Math.min(0.999, Math.max(0.05, zeta));
  const root = Math.sqrt(1 - z * z);
  return Math.exp((-z / root) * Math.atan2(root, z));
}

export interface NeedleSimOptions {
  params?: Partial<NeedleParams>;
  reducedMotion?: boolean;
  /** Position and signal to start from (a new simulation taking over from an old one). */
  from?: { wpm: number; signal: number };
}

export class NeedleSim {
  readonly params: Readonly<NeedleParams>;
  readonly reducedMotion: boolean;
  private x: number;
  private v = 0;
  private u: number;
  private accumulator = 0;
  private bounced = false;
  private impulse = 0;

  constructor({ params, reducedMotion = false, from }: NeedleSimOptions = {}) {
    this.params = { ...NEEDLE_PARAMS, ...params };
    this.reducedMotion = reducedMotion;
    this.x = from ? this.clampToPegs(from.wpm) : this.params.restPegWpm;
    this.u = from?.signal ?? 0;
  }

  get wpm(): number {
    return this.x;
  }

  get angle(): number {
    return angleOfWpm(this.x);
  }

  get signal(): number {
    return this.u;
  }

  get velocity(): number {
    return this.v;
  }

  get atRest(): boolean {
    return this.v === 0 && this.impulse === 0;
  }

  setSignal(signal: number): void {
    this.u = Number.isFinite(signal) ? signal : 0;
  }

  /** A kick that overshoots a resting spring by `pulseDegrees`. */
  pulse(): void {
    if (this.reducedMotion) return;
    const p = this.params;
    this.impulse += ((p.pulseDegrees / DEGREES_PER_WPM) * p.omega) / overshootOf(p.zeta);
  }

  snapTo(wpm: number): void {
    this.x = this.clampToPegs(Number.isFinite(wpm) ? wpm : this.params.restPegWpm);
    this.v = 0;
    this.accumulator = 0;
    this.bounced = false;
    this.impulse = 0;
  }

  /** Advances by the given seconds (at most `MAX_STEP_S` of them); answers the substeps run. */
  step(seconds: number): number {
    if (!(seconds > 0)) return 0;
    this.accumulator += Math.min(seconds, MAX_STEP_S);
    let runs = 0;
    // A small tolerance keeps sums such as 12 × 1/240 from losing their last substep.
    while (this.accumulator >= SUBSTEP_S - 1e-12) {
      this.accumulator = Math.max(0, this.accumulator - SUBSTEP_S);
      if (this.reducedMotion) this.glide();
      else this.substep();
      runs += 1;
    }
    return runs;
  }

  private clampToPegs(x: number): number {
    return Math.min(this.params.fullScalePegWpm, Math.max(this.params.restPegWpm, x));
  }

  private glide(): void {
    const target = this.clampToPegs(equilibriumOf(this.u, this.params));
    this.v = 0;
    this.impulse = 0;
    const next = this.x + (target - this.x) * (1 - Math.exp(-SUBSTEP_S / (this.params.reducedMotionTauMs / 1000)));
    this.x = Math.abs(target - next) <= REDUCED_MOTION_SNAP_WPM ? target : this.clampToPegs(next);
  }

  private substep(): void {
    const p = this.params;
    const k = p.omega * p.omega;
    const e = equilibriumOf(this.u, p);
    const force = k * (e - this.x);
    if (this.impulse !== 0) {
      this.v += this.impulse;
      this.impulse = 0;
    }
    if (this.v === 0) {
      if (Math.abs(e - this.x) <= p.staticFrictionWpm) {
        this.releaseFlag(e);
        return;
      }
      if ((this.x === p.restPegWpm && e < p.restPegWpm) || (this.x === p.fullScalePegWpm && e > p.fullScalePegWpm)) return;
    }
    const d = this.v !== 0 ? Math.sign(this.v) : Math.sign(force);
    const friction = k * p.kineticFrictionWpm * d;
    const damping = 2 * p.zeta * p.omega * this.v;
    const next = this.v + (force - damping - friction) * SUBSTEP_S;
    const stalls = Math.abs(next) < STICK_SPEED_WPM_S && Math.abs(e - this.x) <= p.staticFrictionWpm;
    if (this.v !== 0 && (Math.sign(next) === -Math.sign(this.v) || stalls)) {
      this.v = 0;
      this.releaseFlag(e);
      return;
    }
    this.v = next;
    this.x += this.v * SUBSTEP_S;
    if (this.x < p.restPegWpm) this.hitPeg(p.restPegWpm);
    else if (this.x > p.fullScalePegWpm) this.hitPeg(p.fullScalePegWpm);
    else this.releaseFlag(e);
  }

  private hitPeg(peg: number): void {
    this.x = peg;
    if (this.bounced) {
      this.v = 0;
      return;
    }
    this.bounced = true;
    this.v = -this.v * this.params.restitution;
    if (Math.abs(this.v) < BOUNCE_STOP_WPM_S) this.v = 0;
  }

  private releaseFlag(e: number): void {
    const p = this.params;
    if (this.x === p.restPegWpm) {
      if (e > p.restPegWpm + p.staticFrictionWpm) this.bounced = false;
    } else if (this.x === p.fullScalePegWpm) {
      if (e < p.fullScalePegWpm - p.staticFrictionWpm) this.bounced = false;
    } else if (e > p.restPegWpm && e < p.fullScalePegWpm) {
      this.bounced = false;
    }
  }
}
