import * as THREE from 'three';
import { describe, expect, test, vi } from 'vitest';
import { MAX_POLAR, MIN_POLAR, RenderScheduler, clampPolar, dragOrbit, orbitPosition, orbitThrough } from './orbit';
import { disposeObject } from './scene-view';

describe('orbit', () => {
  test.each([
    ['above the top', 0.1, MIN_POLAR],
    ['below the horizon', Math.PI / 2, MAX_POLAR],
    ['inside', 1, 1],
    ['not a number', Number.NaN, MIN_POLAR],
  ])('a polar angle %s is clamped', (_, polar, shown) => expect(clampPolar(polar)).toBeCloseTo(shown));

  test('a drag of one view height turns a full circle; vertical drags stop at the limits', () => {
    const from = { azimuth: 0.5, polar: 1, distance: 8 };
    const turned = dragOrbit(from, -400, 0, 400);
    expect(turned.azimuth).toBeCloseTo(0.5 + 2 * Math.PI);
    expect(turned).toMatchObject({ polar: 1, distance: 8 });
    expect(dragOrbit(from, 0, 10_000, 400).polar).toBeCloseTo(MIN_POLAR);
    expect(dragOrbit(from, 0, -10_000, 400).polar).toBeCloseTo(MAX_POLAR);
    expect(dragOrbit(from, 0, 40, 0).polar).toBeCloseTo(MIN_POLAR);
  });

  test('a position on the orbit reads back as the same orbit around a moved target', () => {
    const target = [1, -2, 3] as const;
    const orbit = { azimuth: -2.5, polar: 1.2, distance: 6 };
    const position = orbitPosition(orbit, target);
    expect(Math.hypot(position[0] - 1, position[1] + 2, position[2] - 3)).toBeCloseTo(6);
    const back = orbitThrough(position, target);
    expect([back.azimuth, back.polar, back.distance].map((v) => v.toFixed(6))).toEqual([-2.5, 1.2, 6].map((v) => v.toFixed(6)));
    // From straight above the polar angle comes back inside the range.
    expect(orbitThrough([0, 5, 0], [0, 0, 0]).polar).toBeCloseTo(MIN_POLAR);
  });
});

describe('rendering on demand', () => {
  test('requests before a frame make one draw, none without a request, none after disposal', () => {
    const frames: ((t: number) => void)[] = [];
    const draw = vi.fn();
    const cancel = vi.fn();
    const scheduler = new RenderScheduler(draw, (fn) => frames.push(fn), cancel);
    scheduler.request();
    scheduler.request();
    expect(frames).toHaveLength(1);
    frames.shift()!(16);
    expect(draw.mock.calls).toEqual([[16]]);
    expect(frames).toHaveLength(0);
    scheduler.request();
    scheduler.dispose();
    expect(cancel).toHaveBeenCalledWith(1);
    scheduler.request();
    frames.forEach((fn) => fn(32));
    expect(draw).toHaveBeenCalledTimes(1);
  });
});

describe('disposal', () => {
  test('frees every geometry, material and texture under the root', () => {
    const map = new THREE.Texture();
    const background = new THREE.Texture();
    const geometries = [new THREE.BoxGeometry(), new THREE.BufferGeometry()];
    const materials = [new THREE.MeshStandardMaterial({ map }), new THREE.MeshBasicMaterial(), new THREE.LineBasicMaterial()];
    const scene = new THREE.Scene();
    scene.background = background;
    const group = new THREE.Group();
    group.add(new THREE.Mesh(geometries[0], [materials[0]!, materials[1]!]));
    group.add(new THREE.LineSegments(geometries[1], materials[2]));
    scene.add(group);
    const spies = [...geometries, ...materials, map, background].map((r) => vi.spyOn(r, 'dispose'));
    disposeObject(scene);
    spies.forEach((spy) => expect(spy).toHaveBeenCalled());
  });
});
