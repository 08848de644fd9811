import * as THREE from 'three';
import { describe, expect, test, vi } from 'vitest';
import { GLIDE_DEPTH, INK, Keycap, LEGEND_FONT_URL, RED, WHITE, capGeometry, capLook, glideStep, keycapGeometry, legendFontSize, legendGeometry } from './keycap-model';
import { KeycapStage, capAt } from './keycap-stage';
import { LEGEND_FONT_NAME, LEGEND_LICENCE_NAME, legendFont, readLegendFont } from './legend-font-plugin';

// A stage's view without WebGL: a real camera over a real scene, nothing drawn.
vi.mock('./scene-view', async () => {
  const three = await import('three');
  return {
    createSceneView: () => {
      const camera = new three.PerspectiveCamera(32, 2, 0.1, 200);
      camera.position.set(0, 6, 10);
      camera.lookAt(0, 1.5, 0); // the caps low in the view, so that a point read upside down misses them
      camera.updateMatrixWorld();
      return { scene: new three.Scene(), camera, requestRender: () => {}, onBeforeRender: () => () => {}, dispose: () => {} };
    },
  };
});

const points = (geometry: THREE.BufferGeometry) => {
  const p = geometry.getAttribute('position');
  return Array.from({ length: p.count }, (_, i) => [p.getX(i), p.getY(i), p.getZ(i)] as const);
};

describe('keycap geometry', () => {
  test('the body is reshaped: full width below, a tapered, tilted and dished top', () => {
    const geometry = keycapGeometry();
    const all = points(geometry);
    const top = all.filter(([, y]) => y > 0.3);
    expect(Math.max(...all.map(([x]) => Math.abs(x)))).toBeCloseTo(0.9, 2);
    // Across the middle of its top the cap is about 0.72 of its foot (0.648; the rounded rim a little more).
    const topWidth = Math.max(...all.filter(([, y, z]) => Math.abs(z) < 0.1 && y > 0.5).map(([x]) => Math.abs(x)));
    expect(topWidth).toBeGreaterThan(0.64);
    expect(topWidth).toBeLessThan(0.67);
    // The middle of the top is the bottom of the dish.
    const centre = all.filter(([x, , z]) => Math.hypot(x, z) < 1e-6).map(([, y]) => y);
    expect(Math.max(...centre)).toBeCloseTo(0.525 - 0.05, 4);
    // The front edge (towards the typist, +z) sits lower than the back edge.
    const frontY = Math.max(...top.filter(([x, , z]) => Math.abs(x) < 1e-6 && z > 0.6).map(([, y]) => y));
    const backY = Math.max(...top.filter(([x, , z]) => Math.abs(x) < 1e-6 && z < -0.6).map(([, y]) => y));
    expect(backY - frontY).toBeGreaterThan(2 * 0.6 * Math.tan((8 * Math.PI) / 180) - 0.02);
    const n = geometry.getAttribute('normal');
    expect(n.count).toBe(geometry.getAttribute('position').count);
    expect(Math.hypot(n.getX(0), n.getY(0), n.getZ(0))).toBeCloseTo(1);
  });

  test('the legend lies just over the dished top and tilts with it', () => {
    const legend = points(legendGeometry());
    const centre = legend.find(([x, , z]) => Math.hypot(x, z) < 1e-6)!;
    expect(centre[1]).toBeCloseTo(0.525 - 0.05 + 0.004, 4);
    const front = legend.filter(([x, , z]) => Math.abs(x) < 1e-6 && z > 0.3)[0]!;
    const back = legend.filter(([x, , z]) => Math.abs(x) < 1e-6 && z < -0.3)[0]!;
    expect(front[1]).toBeLessThan(back[1]);
  });
});

describe('keycap look and motion', () => {
  test.each([
    [false, { body: WHITE, edges: INK, legend: INK }],
    [true, { body: INK, edges: RED, legend: WHITE }],
  ])('active %s', (active, look) => expect(capLook(active)).toEqual(look));

  test.each([
    ['one time constant', 0, -GLIDE_DEPTH, 1 / 18, -GLIDE_DEPTH * (1 - Math.exp(-1))],
    ['landing once close', -0.11999, -GLIDE_DEPTH, 0.016, -GLIDE_DEPTH],
    ['no time', -0.05, 0, 0, -0.05],
    ['time running back', -0.05, 0, -1, -0.05],
  ])('glide: %s', (_, y, target, dt, next) => expect(glideStep(y, target, dt)).toBeCloseTo(next, 6));

  test('a pressed or active cap glides down and settles; its colours follow the active state', () => {
    const cap = new Keycap(capGeometry(), 'monospace', 'K');
    const lift = () => cap.body.parent!.position.y;
    expect(cap.step(0.016)).toBe(false);
    cap.setPressed(true);
    let frames = 0;
    while (cap.step(0.016) && frames < 200) frames++;
    expect([lift(), frames < 200]).toEqual([-GLIDE_DEPTH, true]);
    cap.setPressed(false);
    cap.setActive(true);
    expect(cap.step(0.016)).toBe(false);
    expect((cap.body.material as THREE.MeshStandardMaterial).color.getHexString()).toBe(INK.slice(1).toLowerCase());
    cap.setActive(false);
    expect(cap.step(1)).toBe(false);
    expect(lift()).toBe(0);
  });

  test.each([
    ['a short legend keeps the largest size', 80, 150, 150],
    ['a wide legend shrinks to fit', 400, 150, (150 * 256 * 0.78) / 400],
    ['an empty one', 0, 150, 150],
  ])('legend size: %s', (_, width, probe, size) => expect(legendFontSize(width, probe)).toBeCloseTo(size));
});

describe('legend font in the build', () => {
  test('the page asks for the file the build ships', () => expect(LEGEND_FONT_URL).toBe(`/fonts/${LEGEND_FONT_NAME}`));

  test('a missing font stops the build naming the package; a present one ships with its licence', () => {
    const missing = { font: '/nonexistent/Cousine-Bold.ttf', licence: '/nonexistent/copyright' };
    const refused = readLegendFont(missing);
    expect(refused.ok).toBe(false);
    expect(!refused.ok && refused.error).toMatch(/^The keycap legend font is missing: \/nonexistent\/Cousine-Bold\.ttf, \/nonexistent\/copyright\. Install the Debian package fonts-croscore/);

    const emitted: { fileName: string; source: Buffer }[] = [];
    const context = {
      error: (message: string) => {
        throw new Error(message);
      },
      emitFile: (file: { fileName: string; source: Buffer }) => emitted.push(file),
    };
    const run = (plugin: ReturnType<typeof legendFont>) => (plugin.generateBundle as unknown as (this: typeof context) => void).call(context);
    expect(() => run(legendFont(missing))).toThrow(/fonts-croscore/);
    const here = new URL(import.meta.url).pathname;
    run(legendFont({ font: here, licence: here }));
    expect(emitted.map((f) => f.fileName)).toEqual([`fonts/${LEGEND_FONT_NAME}`, `fonts/${LEGEND_LICENCE_NAME}`]);
    expect(emitted[0]!.source.length).toBeGreaterThan(0);
  });
});

describe('picking a cap', () => {
  test('the point over a cap names it, even over a lowered one; empty space names none', () => {
    const geometry = capGeometry();
    const caps = [-3, -1, 1, 3].map((x) => {
      const cap = new Keycap(geometry, 'monospace', String(x));
      cap.group.position.x = x;
      return cap;
    });
    caps[3]!.setActive(true);
    while (caps[3]!.step(0.016));
    const scene = new THREE.Scene().add(...caps.map((c) => c.group));
    scene.updateMatrixWorld();
    const camera = new THREE.PerspectiveCamera(32, 4, 0.1, 200);
    camera.position.set(2, 6, 8);
    camera.lookAt(0, 0, 0);
    camera.updateMatrixWorld();
    const at = (x: number, y: number, z: number) => {
      const p = new THREE.Vector3(x, y, z).project(camera);
      return capAt(camera, caps.map((c) => c.body), new THREE.Vector2(p.x, p.y));
    };
    expect([at(-3, 0.4, 0), at(-1, 0.4, 0), at(1, 0.4, 0), at(3, 0.3, 0), at(0, 0, -6)]).toEqual([0, 1, 2, 3, null]);
  });

  test('a click on the canvas names the cap under it; a drag, empty space or a freed stage names none', () => {
    const canvas = document.createElement('canvas');
    canvas.getBoundingClientRect = () => ({ left: 100, top: 50, width: 400, height: 200, right: 500, bottom: 250, x: 100, y: 50, toJSON: () => ({}) });
    const picked: number[] = [];
    const stage = new KeycapStage(canvas, [-3, -1, 1, 3].map((x) => ({ legend: String(x), x })), 'monospace', (i) => picked.push(i));
    const client = (x: number, y: number, z: number) => {
      const p = new THREE.Vector3(x, y, z).project(stage.view.camera);
      return { clientX: 100 + ((p.x + 1) / 2) * 400, clientY: 50 + ((1 - p.y) / 2) * 200 };
    };
    const click = (down: { clientX: number; clientY: number }, up = down) => {
      canvas.dispatchEvent(new PointerEvent('pointerdown', { ...down, bubbles: true }));
      canvas.dispatchEvent(new MouseEvent('click', { ...up, bubbles: true }));
    };
    click(client(3, 0.4, 0));
    const over = client(-3, 0.4, 0);
    click(over, { clientX: over.clientX + 10, clientY: over.clientY });
    click(client(0, 0, -6));
    click(client(1, 0.4, 0));
    expect(picked).toEqual([3, 2]);
    stage.dispose();
    click(client(1, 0.4, 0));
    expect(picked).toEqual([3, 2]);
  });
});
