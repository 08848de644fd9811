// Keyframe bundles for the keyboard animator: the file's JSON read into checked keyframes.

export type Vec3 = [number, number, number];

export interface Keyframe {
  id: string;
  name: string;
  timeMs: number;
  azimuthDeg: number;
  polarDeg: number;
  distance: number;
  target: Vec3;
  dimOpacity: number;
  focusKeys: string[];
  focusOffset: Vec3;
}

export interface KeyframeBundle {
  version: 1;
  generatedAt: string;
  keyframes: Keyframe[];
}

export const KEYFRAME_BUNDLE_VERSION = 1;

export type ParsedBundle = { ok: true; bundle: KeyframeBundle } | { ok: false; error: string };

const isObject = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isVec3 = (v: unknown): v is Vec3 => Array.isArray(v) && v.length === 3 && v.every(isNumber);

function readKeyframe(v: unknown): Keyframe | null {
  if (!isObject(v)) return null;
  const { id, name, timeMs, azimuthDeg, polarDeg, distance, target, dimOpacity, focusKeys, focusKey, focusOffset } = v;
  if (typeof id !== 'string' || typeof name !== 'string') return null;
  if (![timeMs, azimuthDeg, polarDeg, distance, dimOpacity].every(isNumber) || !isVec3(target)) return null;
  const keys = Array.isArray(focusKeys)
    ? focusKeys.filter((k): k is string => typeof k === 'string')
    : typeof focusKey === 'string' && focusKey !== ''
      ? [focusKey]
      : [];
  return {
    id,
    name,
    timeMs: timeMs as number,
    azimuthDeg: azimuthDeg as number,
    polarDeg: polarDeg as number,
    distance: distance as number,
    target: [...target],
    dimOpacity: dimOpacity as number,
    focusKeys: keys,
    focusOffset: isVec3(focusOffset) ? [...focusOffset] : [0, 0, 0],
  };
}

export function parseKeyframeBundle(json: unknown): ParsedBundle {
  if (!isObject(json)) return { ok: false, error: 'Keyframe bundle is not an object' };
  if (json['version'] !== KEYFRAME_BUNDLE_VERSION) {
    return { ok: false, error: `Unsupported keyframe bundle version: ${String(json['version'])} (expected ${KEYFRAME_BUNDLE_VERSION})` };
  }
  if (!Array.isArray(json['keyframes'])) return { ok: false, error: 'Keyframe bundle has no keyframes array' };
  const keyframes = json['keyframes'].map(readKeyframe).filter((k): k is Keyframe => k !== null);
  if (keyframes.length === 0) return { ok: false, error: 'Keyframe bundle has no valid keyframes' };
  keyframes.sort((a, b) => a.timeMs - b.timeMs);
  const generatedAt = typeof json['generatedAt'] === 'string' ? json['generatedAt'] : '';
  return { ok: true, bundle: { version: 1, generatedAt, keyframes } };
}
