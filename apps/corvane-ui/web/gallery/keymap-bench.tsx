// The keymap page's figure: a layer-view change with every position bound on both layers, against
// the drawing alone switching between the same marks and legends, measured in the same page.
// bench/keymap-page.mjs opens this page and reads window.benchResult.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import '../src/kit/styles/index.css';
import { KEYMAP_POSITIONS, type BindingChain } from '../src/features/devices/adapt';
import { centredLegend } from '../src/features/devices/keycap-legends';
import { TallowmereDevice } from '../src/features/devices/tallowmere-device';
import { readLayers } from '../src/features/keymap/document';
import { KeymapDrawing } from '../src/features/keymap/keymap-drawing';
import { layerMarks } from '../src/features/keymap/keymap-page-model';

declare global {
  interface Window {
    benchResult?: unknown;
  }
}

const LIMIT = 2;
const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m]! : (s[m - 1]! + s[m]!) / 2;
};

function time(rounds: number, run: (i: number) => void, batch = 10): number {
  for (let i = 0; i < 20; i++) run(i);
  const samples: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const t0 = performance.now();
    for (let j = 0; j < batch; j++) {
      run(i * batch + j);
      void document.body.offsetHeight;
    }
    samples.push((performance.now() - t0) / batch);
  }
  return median(samples);
}

// Every position bound on both layers: a shifted combo on the base layer, a macro on the other.
const bound = (primary: BindingChain['primary']) => ({ pre: [], primary, post: [] });
const doc = {
  layers: [
    { index: 0, name: 'base', bindings: KEYMAP_POSITIONS.map((position) => ({ position, chain: bound({ kind: 'keycode', key: 'x', modifiers: ['shift'] }) })) },
    { index: 1, name: 'function', bindings: KEYMAP_POSITIONS.map((position, i) => ({ position, chain: bound({ kind: 'macro', macro_id: `macro-${i}` }) })) },
  ],
  macros: KEYMAP_POSITIONS.map((_, i) => ({ id: `macro-${i}`, steps: [] })),
};
const layers = readLayers(doc);
const macroIds = new Set(doc.macros.map((m) => m.id));
const held = [[], ['bot-function']];

const root = createRoot(document.getElementById('root')!);
const page = time(40, (i) => flushSync(() => root.render(<KeymapDrawing layers={layers} layerIndex={i % 2} macroIds={macroIds} keycapGlyphs={{}} heldKeyIds={held[i % 2]} width={1100} hideChassis />)));
root.unmount();

// The floor: the drawing given the same marks and legends, worked out before the run.
const marks = [0, 1].map((index) => {
  const m = layerMarks(layers, index, macroIds);
  return { customized: m.customized, glyphs: Object.fromEntries(Object.entries(m.legends).map(([k, t]) => [k, centredLegend(t)])) };
});
const floorRoot = createRoot(document.getElementById('root')!);
const floor = time(40, (i) =>
  flushSync(() => floorRoot.render(<TallowmereDevice customizedKeyIds={marks[i % 2]!.customized} glyphOverrides={marks[i % 2]!.glyphs} heldKeyIds={held[i % 2]} width={1100} hideChassis />)),
);
floorRoot.unmount();

window.benchResult = { viewChange: { pageMs: page, drawingMs: floor, ratio: page / floor, limit: LIMIT, positions: KEYMAP_POSITIONS.length } };
