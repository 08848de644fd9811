// The keyboard animator's frame: 2,000 meshes under 20 keyframes, through the page's own path (the
// span, the camera, every mesh's opacity and offset from the focus table, written onto the meshes
// and their materials), against a plain loop writing the same values onto the same kind of meshes
// from arrays prepared outside the timing, in the same run. Target: at most 3x.
// Usage: node --import tsx bench/animator.mjs [frames]
import { performance } from 'node:perf_hooks';
import { BoxGeometry, Group, Mesh, MeshStandardMaterial } from 'three';
import { animatedParts, applyFrame } from '../apps/corvane-ui/web/src/features/developer/scene/model-animation.ts';
import { cameraAt, cameraPosition, focusTable, objectsAt, spanAt } from '../apps/corvane-ui/web/src/features/developer/scene/playback.ts';

const MESHES = 2000;
const ROWS = 6;
const KEYFRAMES = 20;
const STEP_MS = 250;
const frames = Number(process.argv[2] ?? 2000);

/** A board of named rows of named caps, as a loaded model would be. */
function board() {
  const geometry = new BoxGeometry(0.9, 0.5, 0.9);
  const material = new MeshStandardMaterial();
  const root = new Group();
  root.name = 'board';
  const rows = Array.from({ length: ROWS }, (_, r) => {
    const row = new Group();
    row.name = `row-${r}`;
    root.add(row);
    return row;
  });
  for (let i = 0; i < MESHES; i++) {
    const cap = new Mesh(geometry, material);
    cap.name = `cap-${i}`;
    cap.position.set(i % 40, 0, Math.floor(i / 40));
    rows[i % ROWS].add(cap);
  }
  return root;
}

const keyframes = Array.from({ length: KEYFRAMES }, (_, j) => ({
  id: `k${j}`,
  name: `K${j}`,
  timeMs: j * STEP_MS,
  azimuthDeg: (j * 47) % 360,
  polarDeg: 40 + j,
  distance: 8 + (j % 3),
  target: [0, 0, j * 0.01],
  dimOpacity: 0.2 + (j % 4) * 0.1,
  focusKeys: j % 5 === 0 ? [] : [`row-${j % ROWS}`],
  focusOffset: [0, 0.1 * (j % 3), 0],
}));
const length = keyframes[KEYFRAMES - 1].timeMs;

const pageParts = animatedParts(board());
const focus = focusTable(pageParts, keyframes);
const out = { opacity: new Float32Array(MESHES), offset: new Float32Array(MESHES * 3) };

// The floor: per span and mesh, both ends' opacity and offset already looked up, so a frame only
// interpolates and writes.
const floorMeshes = animatedParts(board()).map((p) => ({ mesh: p.object, material: p.materials[0].material, base: p.loadedPosition }));
const SPAN_FLOATS = MESHES * 8;
const ends = new Float32Array((KEYFRAMES - 1) * SPAN_FLOATS);
for (let a = 0; a < KEYFRAMES - 1; a++) {
  for (let i = 0; i < MESHES; i++) {
    const e = a * SPAN_FLOATS + i * 8;
    const inA = focus[i * KEYFRAMES + a] === 1;
    const inB = focus[i * KEYFRAMES + a + 1] === 1;
    ends[e] = inA ? 1 : keyframes[a].dimOpacity;
    ends[e + 1] = inB ? 1 : keyframes[a + 1].dimOpacity;
    for (let c = 0; c < 3; c++) {
      ends[e + 2 + c] = inA ? keyframes[a].focusOffset[c] : 0;
      ends[e + 5 + c] = inB ? keyframes[a + 1].focusOffset[c] : 0;
    }
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function timeFrames(run) {
  const times = [];
  for (let i = 0; i < frames; i++) {
    const t = (i * 16.7) % length;
    const start = performance.now();
    run(t);
    times.push(performance.now() - start);
  }
  return median(times);
}

let sink = 0;
const page = timeFrames((t) => {
  const span = spanAt(keyframes, t);
  sink += cameraPosition(cameraAt(keyframes, span))[1];
  objectsAt(keyframes, focus, span, out);
  applyFrame(pageParts, out);
});
const floor = timeFrames((t) => {
  const a = Math.min(KEYFRAMES - 2, Math.floor(t / STEP_MS));
  const f = (t - a * STEP_MS) / STEP_MS;
  for (let i = 0; i < MESHES; i++) {
    const e = a * SPAN_FLOATS + i * 8;
    const { mesh, material, base } = floorMeshes[i];
    const opacity = ends[e] + (ends[e + 1] - ends[e]) * f;
    material.opacity = opacity;
    material.transparent = opacity < 1;
    material.depthWrite = opacity >= 1;
    mesh.position.set(base.x + ends[e + 2] + (ends[e + 5] - ends[e + 2]) * f, base.y + ends[e + 3] + (ends[e + 6] - ends[e + 3]) * f, base.z + ends[e + 4] + (ends[e + 7] - ends[e + 4]) * f);
  }
});

// Both paths must have left the meshes alike, or the comparison is of different work.
const last = (frames - 1) * 16.7 % length;
const pageLast = pageParts.map((p) => [p.materials[0].material.opacity, p.object.position.y]);
const floorLast = floorMeshes.map((m) => [m.material.opacity, m.mesh.position.y]);
const differ = pageLast.findIndex(([o, y], i) => Math.abs(o - floorLast[i][0]) > 1e-6 || Math.abs(y - floorLast[i][1]) > 1e-6);
if (differ >= 0) throw new Error(`mesh ${differ} differs at ${last.toFixed(1)} ms: page ${pageLast[differ]}, plain loop ${floorLast[differ]}`);

const ratio = page / floor;
console.log(`animator frame of ${MESHES} meshes, ${KEYFRAMES} keyframes: ${page.toFixed(4)} ms (plain loop ${floor.toFixed(4)} ms, ${ratio.toFixed(2)}x, target at most 3x)${sink < 0 ? '' : ''}`);
