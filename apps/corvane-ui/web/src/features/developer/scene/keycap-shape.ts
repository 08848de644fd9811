// The keycap's shape: a rounded box whose sides taper towards the top, whose top tilts towards
// the typist and is dished in the middle. A pure function over vertex positions (x, y, z triples).

export const KEYCAP_SIZE = { width: 1.8, height: 1.05, depth: 1.8, radius: 0.05 } as const;
export const TOP_SCALE = 0.72;
export const TILT_DEG = 8;
export const DISH_DEPTH = 0.05;
export const DISH_RADIUS = 0.55;
export const DISH_FROM = 0.92;

/** Reshapes the box's positions in place; `bottom` and `top` are the box's lowest and highest y. */
export function reshapeKeycap(positions: Float32Array | number[], bottom = -KEYCAP_SIZE.height / 2, top = KEYCAP_SIZE.height / 2): void {
  const tilt = Math.tan((TILT_DEG * Math.PI) / 180);
  for (let i = 0; i + 2 < positions.length; i += 3) {
    const h = Math.min(1, Math.max(0, (positions[i + 1]! - bottom) / (top - bottom)));
    const g = h * h;
    const scale = 1 - (1 - TOP_SCALE) * g;
    const x = positions[i]! * scale;
    const z = positions[i + 2]! * scale;
    let y = positions[i + 1]! - tilt * z * g;
    if (h > DISH_FROM) y -= DISH_DEPTH * Math.cos((Math.min(1, Math.hypot(x, z) / DISH_RADIUS) * Math.PI) / 2);
    positions[i] = x;
    positions[i + 1] = y;
    positions[i + 2] = z;
  }
}
