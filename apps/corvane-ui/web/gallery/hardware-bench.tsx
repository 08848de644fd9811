// The hardware test pages' figures: 91 key-switch events in a burst until the drawing shows them,
// and one chase step of the backlight test, each against toggling the same classes on the
// prepared art directly, measured in the same page. bench/hardware-tests.mjs reads window.benchResult.
import { useState } from 'react';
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

/** The median of `rounds` timed runs, each after an untimed reset. */
function time(rounds: number, reset: (i: number) => void, run: (i: number) => void): number {
  const samples: number[] = [];
  for (let i = 0; i < rounds + 10; i++) {
    reset(i);
    void document.body.offsetHeight;
    const t0 = performance.now();
    run(i);
    void document.body.offsetHeight;
    if (i >= 10) samples.push(performance.now() - t0);
  }
  return median(samples);
}

const el = document.getElementById('root')!;
const events = TEST_SWITCHES.flatMap((s) => [
  { row: s.row, col: s.col, pressed: true },
  { row: s.row, col: s.col, pressed: false },
]);

// The page: every event goes through the run's state, and the drawing shows the result.
let setRun: (update: (r: RunState) => RunState) => void = () => {};
function Harness() {
  const [run, set] = useState<RunState>(EMPTY_RUN);
  setRun = set;
  return <KeyswitchDrawing run={run} running />;
}
const root = createRoot(el);
flushSync(() => root.render(<Harness />));
const burst = time(
  30,
  () => flushSync(() => setRun(() => EMPTY_RUN)),
  () => flushSync(() => {
    for (const e of events) setRun((r) => applySwitchEvent(r, e));
  }),
);
root.unmount();

// The floor: the same classes toggled on the prepared art by hand.
const floorRoot = createRoot(el);
flushSync(() => floorRoot.render(<TallowmereDevice heldKeyOpacity={0.3} />));
const held = (s: (typeof TEST_SWITCHES)[number]) =>
  el.querySelector(s.kind === 'key' ? `[data-held-for="${s.id}"]` : `[data-held-aux="${s.id}"]`);
const art = (id: string) => el.querySelector(`[data-key-id="${id}"],[data-aux-id="${id}"]`);
const burstFloor = time(
  30,
  () => el.querySelectorAll('.tm-held-on,.tm-selected').forEach((n) => n.classList.remove('tm-held-on', 'tm-selected')),
  () => {
    let current: Element | null = null;
    for (const s of TEST_SWITCHES) {
      held(s)?.classList.add('tm-held-on');
      current?.classList.remove('tm-selected');
      current = art(s.id);
      current?.classList.add('tm-selected');
      current?.classList.remove('tm-selected');
    }
  },
);
floorRoot.unmount();

// One chase step: the previous key off, the next on.
const chaseRoot = createRoot(el);
const ids = tallowmereKeys.map((k) => k.id);
const step = (i: number) => flushSync(() => chaseRoot.render(<BacklightDrawing litIds={[ids[i % ids.length]!]} field={{ h: 3, s: 81, v: 70 }} />));
const chase = time(60, (i) => step(i), (i) => step(i + 1));
chaseRoot.unmount();

const chaseFloorRoot = createRoot(el);
flushSync(() => chaseFloorRoot.render(<TallowmereDevice heldKeyOpacity={0.456} />));
const heldKey = (i: number) => el.querySelector(`[data-held-for="${ids[i % ids.length]}"]`);
const chaseFloor = time(
  60,
  (i) => heldKey(i)?.classList.add('tm-held-on'),
  (i) => {
    heldKey(i)?.classList.remove('tm-held-on');
    heldKey(i + 1)?.classList.add('tm-held-on');
  },
);
chaseFloorRoot.unmount();

window.benchResult = {
  burst: { pageMs: burst, floorMs: burstFloor, ratio: burst / burstFloor, limit: LIMIT, events: events.length },
  chase: { pageMs: chase, floorMs: chaseFloor, ratio: chase / chaseFloor, limit: LIMIT },
};
