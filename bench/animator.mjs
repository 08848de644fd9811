// The keyboard animator's frame: 2,000 meshes under 20 keyframes, the camera and every mesh's
// opacity and offset through the page's own playback functions, against a plain loop writing the
// same values (read from arrays prepared outside the timing) in the same run. Target: at most 3x.
// Usage: node --import tsx bench/animator.mjs [frames]
import { performance } from 'node:perf_hooks';
import { cameraAt, focusTable, objectsAt, spanAt } from '../apps/corvane-ui/web/src/features/developer/scene/playback.ts';

const MESHES = 2000;
const KEYFRAMES = 20;
const frames = Number(process.argv[2] ?? 2000);

const objects = Array.from({ length: MESHES }, (_, i) => ({ keys: [`cap-${i}`, `row-${i % 6}`, 'board'] }));
const keyframes = Array.from({ length: KEYFRAMES }, (_, j) => ({
  id: `k${j}`,
  name: `K${j}`,
  timeMs: j * 250,
  azimuthDeg: (j * 47) % 360,
  polarDeg: 40 + j,
  distance: 8 + (j % 3),
  target: [0, 0, j * 0.01],
  dimOpacity: 0.2 + (j % 4) * 0.1,
  focusKeys: j % 5 === 0 ? [] : [`row-${j % 6}`],
  focusOffset: [0, 0.1 * (j % 3), 0],
}));
const focus = focusTable(objects, keyframes);
const out = { opacity: new Float32Array(MESHES), offset: new Float32Array(MESHES * 3) };
const length = keyframes[KEYFRAMES - 1].timeMs;

// The floor: per mesh, the two ends' opacity and offset already looked up, only interpolated.
const ends = new Float32Array(MESHES * 8);
const floorOut = { opacity: new Float32Array(MESHES), offset: new Float32Array(MESHES * 3) };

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
  sink += cameraAt(keyframes, span).distance;
  objectsAt(keyframes, focus, span, out);
});
const floor = timeFrames((t) => {
  const f = (t % 250) / 250;
  for (let i = 0; i < MESHES; i++) {
    const e = i * 8;
    floorOut.opacity[i] = ends[e] + (ends[e + 1] - ends[e]) * f;
    for (let c = 0; c < 3; c++) floorOut.offset[i * 3 + c] = ends[e + 2 + c] + (ends[e + 5 + c] - ends[e + 2 + c]) * f;
  }
});
const ratio = page / floor;
console.log(`animator frame of ${MESHES} meshes, ${KEYFRAMES} keyframes: ${page.toFixed(4)} ms (plain loop ${floor.toFixed(4)} ms, ${ratio.toFixed(2)}x, target at most 3x)${sink < 0 ? '' : ''}`);
