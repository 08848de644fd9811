import { describe, expect, test } from 'vitest';
import { reshapeKeycap } from './keycap-shape';
import { parseKeyframeBundle, type Keyframe } from './keyframes';
import { cameraAt, cameraPosition, focusTable, objectsAt, spanAt, timelineTime, turnAzimuth } from './playback';

describe('keycap shape', () => {
  test('the top is tapered to 0.72, tilted by 8° and dished by 0.05; the bottom stays', () => {
    const top = 0.525;
    const p = new Float32Array([0, top, 0, 0.9, top, 0.9, 0.9, -top, -0.9, 0.9, 0, 0.5]);
    reshapeKeycap(p);
    const tilt = Math.tan((8 * Math.PI) / 180);
    const expected = [0, top - 0.05, 0, 0.648, top - tilt * 0.648, 0.648, 0.9, -top, -0.9];
    expected.forEach((v, i) => expect(p[i]).toBeCloseTo(v, 5));
    // Half way up: g = 0.25, no dish.
    const s = 1 - 0.28 * 0.25;
    expect([p[9], p[10], p[11]].map((v) => Number(v!.toFixed(5)))).toEqual([0.9 * s, -tilt * 0.5 * s * 0.25, 0.5 * s].map((v) => Number(v.toFixed(5))));
  });
});

const frame = (over: Record<string, unknown> = {}): Record<string, unknown> => ({
  id: 'k',
  name: 'K',
  timeMs: 0,
  azimuthDeg: 0,
  polarDeg: 60,
  distance: 10,
  target: [0, 0, 0],
  dimOpacity: 0.2,
  ...over,
});

describe('keyframe bundles', () => {
  test.each([
    [[], 'Keyframe bundle is not an object'],
    [{ version: 2, keyframes: [frame()] }, 'Unsupported keyframe bundle version: 2 (expected 1)'],
    [{ version: '1', keyframes: [] }, 'Unsupported keyframe bundle version: 1 (expected 1)'],
    [{ version: 1 }, 'Keyframe bundle has no keyframes array'],
    [{ version: 1, keyframes: [{ ...frame(), distance: undefined }, frame({ target: [0, 0] })] }, 'Keyframe bundle has no valid keyframes'],
  ])('%j is refused', (json, error) => expect(parseKeyframeBundle(json)).toEqual({ ok: false, error }));

  test('focus lists, offsets, the order and dropped keyframes', () => {
    const parsed = parseKeyframeBundle({
      version: 1,
      keyframes: [frame({ id: 'b', timeMs: 500, focusKey: 'K', focusOffset: [1, 'x', 2] }), frame({ id: 'a', focusKeys: ['A', 'B'], focusOffset: [0, 1, 0] }), frame({ id: 'c', name: undefined })],
    });
    expect(parsed.ok && parsed.bundle.generatedAt).toBe('');
    expect(parsed.ok && parsed.bundle.keyframes.map((k) => [k.id, k.focusKeys, k.focusOffset])).toEqual([
      ['a', ['A', 'B'], [0, 1, 0]],
      ['b', ['K'], [0, 0, 0]],
    ]);
  });
});

const kf = (timeMs: number, over: Partial<Keyframe> = {}): Keyframe => ({ ...(frame({ timeMs }) as unknown as Keyframe), focusKeys: [], focusOffset: [0, 0, 0], ...over });

describe('playback', () => {
  test.each([
    [350, 10, 0.5, 360],
    [10, 350, 0.5, 0],
    [0, 180, 0.5, -90],
    [90, 300, 1, -60],
    [10, 1090, 1, 10],
  ])('azimuth %d → %d at %d is %d', (a, b, f, shown) => expect(turnAzimuth(a, b, f)).toBeCloseTo(shown));

  test('spans: clamped ends, coinciding keyframes, and the fraction between', () => {
    const frames = [kf(100), kf(300), kf(300), kf(700)];
    expect(spanAt(frames, 0)).toEqual({ a: 0, b: 0, f: 0 });
    expect(spanAt(frames, 900)).toEqual({ a: 3, b: 3, f: 0 });
    expect(spanAt(frames, 200)).toEqual({ a: 0, b: 1, f: 0.5 });
    expect(spanAt(frames, 500)).toEqual({ a: 2, b: 3, f: 0.5 });
    expect(spanAt([kf(5), kf(5)], 5)).toEqual({ a: 0, b: 0, f: 0 });
    expect([timelineTime(frames, 650, false), timelineTime(frames, 650, true), timelineTime(frames, -5, false)]).toEqual([700, 150, 100]);
  });

  test('the camera between keyframes, the polar angle kept off the poles', () => {
    const frames = [kf(0, { azimuthDeg: 350, polarDeg: 0, distance: 4, target: [0, 0, 0] }), kf(1000, { azimuthDeg: 10, polarDeg: 0, distance: 8, target: [2, 0, 0] })];
    const pose = cameraAt(frames, spanAt(frames, 500));
    expect(pose).toMatchObject({ polarDeg: 0, distance: 6, target: [1, 0, 0] });
    expect(pose.azimuthDeg % 360).toBeCloseTo(0);
    const [x, y, z] = cameraPosition(pose);
    expect([x, y, z].every(Number.isFinite)).toBe(true);
    expect(y).toBeCloseTo(6);
    expect(Math.hypot(x - 1, z)).toBeGreaterThan(0);
  });

  test('an ancestor’s name or identity focuses an object; opacity and offsets follow the focus', () => {
    const objects = [{ keys: ['cap-K', 'row-2', 'board'] }, { keys: ['cap-J', 'uuid-7', 'board'] }, { keys: ['case'] }];
    const frames = [kf(0, { focusKeys: ['row-2'], dimOpacity: 0.2, focusOffset: [0, 1, 0] }), kf(1000, { focusKeys: ['uuid-7'], dimOpacity: 0.6, focusOffset: [2, 0, 0] })];
    const focus = focusTable(objects, frames);
    expect([...focus]).toEqual([1, 0, 0, 1, 0, 0]);
    const out = { opacity: new Float32Array(3), offset: new Float32Array(9) };
    objectsAt(frames, focus, spanAt(frames, 500), out);
    expect([...out.opacity].map((v) => Number(v.toFixed(3)))).toEqual([0.8, 0.6, 0.4]);
    expect([...out.offset]).toEqual([0, 0.5, 0, 1, 0, 0, 0, 0, 0]);
    expect([...focusTable(objects, [kf(0)])]).toEqual([1, 1, 1]);
  });
});
