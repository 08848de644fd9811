// Figures of the device drawings, each beside its floor measured in the same page: held keys
// against plain DOM toggles of as many rectangles, a long draft's mirror against the mirror of its
// last screenful, and the art's preparation against parsing and serialising the same markup.
// bench/drawings.mjs opens this page and reads window.benchResult.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import '../src/kit/styles/index.css';
import { tallowmereArtMarkup } from '../src/features/devices/drawings/tallowmere-art';
import { layoutHearthdeckMirror } from '../src/features/devices/hearthdeck-layout';
import { tallowmereKeys, tallowmereRows } from '../src/features/devices/key-tables';
import { layoutNimboMirror } from '../src/features/devices/nimbo-layout';
import { prepareTallowmereArt } from '../src/features/devices/prepare-tallowmere';
import { TallowmereDevice } from '../src/features/devices/tallowmere-device';
import { preparedTallowmere } from '../src/features/devices/tallowmere-prepared';

declare global {
  interface Window {
    benchResult?: unknown;
  }
}

const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m]! : (s[m - 1]! + s[m]!) / 2;
};

/**
 * Median milliseconds of one `run`, after a warm-up, each run followed by a style and layout
 * flush; runs are timed in batches, as the page's clock is coarse.
 */
function time(rounds: number, run: (i: number) => void, flush = true, batch = 10): number {
  for (let i = 0; i < 20; i++) run(i);
  const samples: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const t0 = performance.now();
    for (let j = 0; j < batch; j++) {
      run(i * batch + j);
      if (flush) void document.body.offsetHeight;
    }
    samples.push((performance.now() - t0) / batch);
  }
  return median(samples);
}

function heldKeys() {
  const all = tallowmereKeys.map((k) => k.id);
  const container = document.getElementById('root')!;
  const root = createRoot(container);
  const draw = (held: readonly string[]) => flushSync(() => root.render(<TallowmereDevice heldKeyIds={held} width={1100} />));
  draw([]);
  const drawing = time(60, (i) => draw(i % 2 ? [] : all));
  root.unmount();

  // The floor: the same art in a bare SVG with 88 rectangles over it, toggled in plain DOM.
  const floor = document.getElementById('floor')!;
  floor.style.width = '1100px';
  floor.innerHTML = preparedTallowmere().markup;
  const svg = floor.querySelector('svg')!;
  const ns = 'http://www.w3.org/2000/svg';
  const layer = document.createElementNS(ns, 'g');
  const style = document.createElement('style');
  style.textContent = '.f{display:none}.f.on{display:inline}';
  document.head.appendChild(style);
  const rects: Element[] = [];
  for (const box of preparedTallowmere().keyBoxes.values()) {
    const r = document.createElementNS(ns, 'rect');
    r.setAttribute('class', 'f');
    for (const [k, v] of Object.entries({ x: box.x + 4, y: box.y + 4, width: box.w - 8, height: Math.min(box.h, 105) - 8 })) r.setAttribute(k, String(v));
    layer.appendChild(r);
    rects.push(r);
  }
  svg.appendChild(layer);
  const bare = time(60, (i) => {
    for (const r of rects) r.classList.toggle('on', i % 2 === 0);
  });
  floor.innerHTML = '';
  return { drawingMs: drawing, floorMs: bare, ratio: drawing / bare, limit: 2 };
}

function mirrors() {
  const paragraph = 'The kettle sang on the hob while the rain drew lines down the window.';
  let draft = '';
  while (draft.length < 1024 * 1024) draft += `${paragraph}\n`;
  draft = draft.slice(0, 1024 * 1024);
  const out: Record<string, unknown> = {};
  for (const size of ['small', 'large'] as const) {
    const screenful = layoutHearthdeckMirror(draft, size).lines.length + 1;
    const tail = draft.split('\n').slice(-screenful).join('\n');
    const long = time(40, () => layoutHearthdeckMirror(draft, size), false, 50);
    const short = time(40, () => layoutHearthdeckMirror(tail, size), false, 50);
    out[`hearthdeck-${size}`] = { draftMs: long, screenfulMs: short, ratio: long / short, limit: 2 };
    const nimboTail = draft.split('\n').slice(-8).join('\n');
    const nLong = time(40, () => layoutNimboMirror(draft, size), false, 50);
    const nShort = time(40, () => layoutNimboMirror(nimboTail, size), false, 50);
    out[`nimbo-${size}`] = { draftMs: nLong, screenfulMs: nShort, ratio: nLong / nShort, limit: 2 };
  }
  return out;
}

function preparation() {
  const prepare = time(15, () => prepareTallowmereArt(tallowmereArtMarkup, tallowmereRows), false, 2);
  const parseOnly = time(15, () => {
    const doc = new DOMParser().parseFromString(tallowmereArtMarkup, 'image/svg+xml');
    new XMLSerializer().serializeToString(doc.documentElement);
  }, false, 2);
  return { prepareMs: prepare, parseAndSerialiseMs: parseOnly, markupBytes: tallowmereArtMarkup.length };
}

window.benchResult = { heldKeys: heldKeys(), mirrors: mirrors(), preparation: preparation() };
