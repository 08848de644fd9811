// The orbit of a scene's camera around its target: drag turns it, nothing zooms or pans, and the
// polar angle stays between a view from above and one just over the horizon.

export const MIN_POLAR = Math.PI / 6;
export const MAX_POLAR = Math.PI / 2.2;

export interface Orbit {
  /** Radians around the vertical axis; 0 looks from +z towards the target. */
  azimuth: number;
  /** Radians from straight above. */
  polar: number;
  distance: number;
}

export const clampPolar = (polar: number) => Math.min(MAX_POLAR, Math.max(MIN_POLAR, Number.isFinite(polar) ? polar : MIN_POLAR));

/** A drag of (dx, dy) pixels over a view `height` pixels tall: one height turns the camera a full circle. */
export function dragOrbit(orbit: Orbit, dx: number, dy: number, height: number): Orbit {
  const perPixel = (2 * Math.PI) / Math.max(1, height);
  return { azimuth: orbit.azimuth - dx * perPixel, polar: clampPolar(orbit.polar - dy * perPixel), distance: orbit.distance };
}

export type Vec3 = readonly [number, number, number];

/** The camera's position on the orbit around `target`. */
export function orbitPosition(orbit: Orbit, target: Vec3): [number, number, number] {
  const ring = orbit.distance * Math.sin(orbit.polar);
  return [target[0] + ring * Math.sin(orbit.azimuth), target[1] + orbit.distance * Math.cos(orbit.polar), target[2] + ring * Math.cos(orbit.azimuth)];
}

/** The orbit through `position` around `target`, its polar angle clamped into range. */
export function orbitThrough(position: Vec3, target: Vec3): Orbit {
  const x = position[0] - target[0];
  const y = position[1] - target[1];
  const z = position[2] - target[2];
  const distance = Math.hypot(x, y, z);
  if (distance === 0) return { azimuth: 0, polar: clampPolar(Math.PI / 3), distance: 0 };
  return { azimuth: Math.atan2(x, z), polar: clampPolar(Math.acos(Math.min(1, Math.max(-1, y / distance)))), distance };
}

type FrameRequest = (draw: (timeMs: number) => void) => number;

/**
 * Draws only on request: any number of requests before the next animation frame make one draw,
 * and nothing runs between requests.
 */
export class RenderScheduler {
  private pending: number | null = null;
  private disposed = false;

  constructor(
    private readonly draw: (timeMs: number) => void,
    private readonly requestFrame: FrameRequest = (fn) => requestAnimationFrame(fn),
    private readonly cancelFrame: (id: number) => void = (id) => cancelAnimationFrame(id),
  ) {}

  request(): void {
    if (this.pending !== null || this.disposed) return;
    this.pending = this.requestFrame((timeMs) => {
      this.pending = null;
      if (!this.disposed) this.draw(timeMs);
    });
  }

  dispose(): void {
    this.disposed = true;
    if (this.pending !== null) this.cancelFrame(this.pending);
    this.pending = null;
  }
}
