// The animator's playback as a pure function of time: the camera between the surrounding
// keyframes, and each object's opacity and offset from the keyframes that focus it. Which
// objects a keyframe focuses is worked out once per load, not per frame.
import type { Keyframe, Vec3 } from './keyframes';
import { orbitPosition } from './orbit';

export interface CameraPose {
  azimuthDeg: number;
  polarDeg: number;
  distance: number;
  target: Vec3;
}

export interface Span {
  a: number;
  b: number;
  f: number;
}

const lerp = (a: number, b: number, f: number) => a + (b - a) * f;

/** The timeline's time (keyframe time) after `elapsedMs` of wall-clock play. */
export function timelineTime(keyframes: readonly Keyframe[], elapsedMs: number, loop: boolean): number {
  const first = keyframes[0]!.timeMs;
  const length = keyframes[keyframes.length - 1]!.timeMs - first;
  if (length <= 0) return first;
  if (loop) return first + (((elapsedMs % length) + length) % length);
  return first + Math.min(length, Math.max(0, elapsedMs));
}

/** The keyframes around `t` (sorted by time) and the fraction between them. */
export function spanAt(keyframes: readonly Keyframe[], t: number): Span {
  const last = keyframes.length - 1;
  if (t <= keyframes[0]!.timeMs) return { a: 0, b: 0, f: 0 };
  if (t >= keyframes[last]!.timeMs) return { a: last, b: last, f: 0 };
  let b = 1;
  while (keyframes[b]!.timeMs < t) b += 1;
  const a = b - 1;
  const gap = keyframes[b]!.timeMs - keyframes[a]!.timeMs;
  return { a, b, f: gap === 0 ? 0 : (t - keyframes[a]!.timeMs) / gap };
}

/** Azimuth the short way round. */
export const turnAzimuth = (a: number, b: number, f: number) => a + ((((b - a + 540) % 360) + 360) % 360 - 180) * f;

export function cameraAt(keyframes: readonly Keyframe[], { a, b, f }: Span): CameraPose {
  const ka = keyframes[a]!;
  const kb = keyframes[b]!;
  return {
    azimuthDeg: turnAzimuth(ka.azimuthDeg, kb.azimuthDeg, f),
    polarDeg: lerp(ka.polarDeg, kb.polarDeg, f),
    distance: lerp(ka.distance, kb.distance, f),
    target: [lerp(ka.target[0], kb.target[0], f), lerp(ka.target[1], kb.target[1], f), lerp(ka.target[2], kb.target[2], f)],
  };
}

const POLAR_LIMIT = 0.001;

/** The camera's place on its sphere around the target (y up). */
export function cameraPosition(pose: CameraPose): Vec3 {
  const polar = Math.min(Math.PI - POLAR_LIMIT, Math.max(POLAR_LIMIT, (pose.polarDeg * Math.PI) / 180));
  return orbitPosition({ azimuth: (pose.azimuthDeg * Math.PI) / 180, polar, distance: pose.distance }, pose.target);
}

/** An object of the model with the names and identities of it and its ancestors. */
export interface AnimatedObject {
  keys: readonly string[];
}

/** focus[object × keyframes + keyframe]: 1 when the keyframe's focus covers the object. */
export function focusTable(objects: readonly AnimatedObject[], keyframes: readonly Keyframe[]): Uint8Array {
  const table = new Uint8Array(objects.length * keyframes.length);
  keyframes.forEach((k, j) => {
    const named = new Set(k.focusKeys);
    objects.forEach((o, i) => {
      table[i * keyframes.length + j] = named.size === 0 || o.keys.some((key) => named.has(key)) ? 1 : 0;
    });
  });
  return table;
}

export interface FrameOut {
  /** per object */
  opacity: Float32Array;
  /** per object, x y z added to its loaded position */
  offset: Float32Array;
}

export function objectsAt(keyframes: readonly Keyframe[], focus: Uint8Array, { a, b, f }: Span, out: FrameOut): void {
  const n = keyframes.length;
  const ka = keyframes[a]!;
  const kb = keyframes[b]!;
  for (let i = 0; i < out.opacity.length; i++) {
    const inA = focus[i * n + a] === 1;
    const inB = focus[i * n + b] === 1;
    out.opacity[i] = lerp(inA ? 1 : ka.dimOpacity, inB ? 1 : kb.dimOpacity, f);
    for (let c = 0; c < 3; c++) out.offset[i * 3 + c] = lerp(inA ? ka.focusOffset[c]! : 0, inB ? kb.focusOffset[c]! : 0, f);
  }
}
