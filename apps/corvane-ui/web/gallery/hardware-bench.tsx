// The hardware test pages' figures: 91 key-switch events in a burst until the drawing shows them,
// and one chase step of the backlight test, each against toggling the same classes on the
// prepared art directly, measured in the same page. bench/hardware-tests.mjs reads window.benchResult.
// The page and its floor take turns in blocks, so a busy machine slows both alike, and a sample of
// the chase times a run of steps, so it stays far above the clock's 0.1 ms steps.
import { useState, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import '../src/kit/styles/index.css';
import { tallowmereKeys } from '../src/features/devices/key-tables';
import { TallowmereDevice } from '../src/features/devices/tallowmere-device';
import { BacklightDrawing, KeyswitchDrawing } from '../src/features/hardware-tests/hardware-drawings';
import { applySwitchEvent, EMPTY_RUN, TEST_SWITCHES, type RunState } from '../src/features/hardware-tests/switches';

declare global {
  interface Window {
    benchResult?: unknown;
  }
}

const LIMIT = 3;
const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m]! : (s[m - 1]! + s[m]!) / 2;
};
const layout = () => void document.body.offsetHeight;

/** One side of a comparison: mounted for a block of samples; `run` is one timed step. */
interface Side {
  mount(): void;
  unmount(): void;
  /** Untimed, before each sample. */
  reset?(): void;
  run(step: number): void;
}

interface Plan {
  blocks: number;
  warmup: number;
  samples: number;
  /** Steps timed together in one sample; the sample is their mean. */
  batch: number;
}

/** The median step time of each side, the two measured in alternating blocks. */
function compare(page: Side, floor: Side, plan: Plan): { pageMs: number; floorMs: number } {
  const taken = new Map<Side, number[]>([
    [page, []],
    [floor, []],
  ]);
  for (let block = 0; block < plan.blocks; block++) {
    for (const side of block % 2 ? [floor, page] : [page, floor]) {
      side.mount();
      let step = 0;
      for (let i = 0; i < plan.warmup + plan.samples; i++) {
        side.reset?.();
        layout();
        const t0 = performance.now();
        for (let b = 0; b < plan.batch; b++) {
          side.run(step++);
          layout();
        }
        if (i >= plan.warmup) taken.get(side)!.push((performance.now() - t0) / plan.batch);
      }
      side.unmount();
    }
  }
  return { pageMs: median(taken.get(page)!), floorMs: median(taken.get(floor)!) };
}

const el = document.getElementById('root')!;
const events = TEST_SWITCHES.flatMap((s) => [
  { row: s.row, col: s.col, pressed: true },
  { row: s.row, col: s.col, pressed: false },
]);
let root: ReturnType<typeof createRoot> | null = null;
const mount = (node: ReactNode) => {
  root = createRoot(el);
  flushSync(() => root!.render(node));
};
const unmount = () => root?.unmount();

// The page: every event goes through the run's state, and the drawing shows the result.
let setRun: (update: (r: RunState) => RunState) => void = () => {};
function Harness() {
  const [run, set] = useState<RunState>(EMPTY_RUN);
  setRun = set;
  return <KeyswitchDrawing run={run} running />;
}
// The floor: the same classes toggled on the prepared art by hand.
const held = (s: (typeof TEST_SWITCHES)[number]) =>
  el.querySelector(s.kind === 'key' ? `[data-held-for="${s.id}"]` : `[data-held-aux="${s.id}"]`);
const art = (id: string) => el.querySelector(`[data-key-id="${id}"],[data-aux-id="${id}"]`);
const burst = compare(
  {
    mount: () => mount(<Harness />),
    unmount,
    reset: () => flushSync(() => setRun(() => EMPTY_RUN)),
    run: () =>
      flushSync(() => {
        for (const e of events) setRun((r) => applySwitchEvent(r, e));
      }),
  },
  {
    mount: () => mount(<TallowmereDevice heldKeyOpacity={0.3} />),
    unmount,
    reset: () => el.querySelectorAll('.tm-held-on,.tm-selected').forEach((n) => n.classList.remove('tm-held-on', 'tm-selected')),
    run: () => {
      let current: Element | null = null;
      for (const s of TEST_SWITCHES) {
        held(s)?.classList.add('tm-held-on');
        current?.classList.remove('tm-selected');
        current = art(s.id);
        current?.classList.add('tm-selected');
        current?.classList.remove('tm-selected');
      }
    },
  },
  { blocks: 6, warmup: 5, samples: 20, batch: 1 },
);

// One chase step: the previous key off, the next on, one key lit at a time.
const ids = tallowmereKeys.map((k) => k.id);
const field = { h: 3, s: 81, v: 70 };
const heldKey = (i: number) => el.querySelector(`[data-held-for="${ids[i % ids.length]}"]`);
const chase = compare(
  {
    mount: () => mount(<BacklightDrawing litIds={[ids[0]!]} field={field} />),
    unmount,
    run: (i) => flushSync(() => root!.render(<BacklightDrawing litIds={[ids[(i + 1) % ids.length]!]} field={field} />)),
  },
  {
    mount: () => {
      mount(<TallowmereDevice heldKeyOpacity={0.456} />);
      heldKey(0)?.classList.add('tm-held-on');
    },
    unmount,
    run: (i) => {
      heldKey(i)?.classList.remove('tm-held-on');
      heldKey(i + 1)?.classList.add('tm-held-on');
    },
  },
  { blocks: 6, warmup: 5, samples: 25, batch: 20 },
);

window.benchResult = {
  burst: { ...burst, ratio: burst.pageMs / burst.floorMs, limit: LIMIT, events: events.length },
  chase: { ...chase, ratio: chase.pageMs / chase.floorMs, limit: LIMIT },
};
