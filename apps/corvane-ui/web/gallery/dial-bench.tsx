// Frame pacing of the speed dials while typing: the full dial and three mini dials following a
// live rate of 10 presses a second (rate feed, store, needle simulation, React), against the same
// gauges whose needles plain CSS rotation turns each frame. bench/dial.mjs opens this page and
// reads window.benchResult.
import { createRoot } from 'react-dom/client';
import '../src/kit/styles/index.css';
import { DashGauge } from '../src/features/dial/dash-gauge';
import { GAUGES, type GaugeVariant } from '../src/features/dial/gauge-art';
import { RateFeeds } from '../src/features/typing-speed/rate-feed';
import { useLiveDial } from '../src/features/typing-speed/use-rate';

declare global {
  interface Window {
    benchResult?: unknown;
  }
}

const RUN_MS = 6000;
const PRESS_MS = 100;
const DEVICE = { device_id: 'bench', capability_names: ['matrix-subscribe'] };

/** Frame intervals of `ms` of animation frames. */
function frameIntervals(ms: number): Promise<number[]> {
  return new Promise((resolve) => {
    const intervals: number[] = [];
    let last: number | null = null;
    let start: number | null = null;
    const frame = (t: number) => {
      if (last !== null) intervals.push(t - last);
      last = t;
      start ??= t;
      if (t - start < ms) requestAnimationFrame(frame);
      else resolve(intervals);
    };
    requestAnimationFrame(frame);
  });
}

const p95 = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.95)]!;

function figures(intervals: number[]) {
  const total = intervals.reduce((a, b) => a + b, 0);
  return { p95Ms: p95(intervals), fps: (intervals.length * 1000) / total, frames: intervals.length };
}

function LiveDials({ feeds }: { feeds: RateFeeds }) {
  const full = useLiveDial(DEVICE, feeds, 1);
  return (
    <div>
      <DashGauge variant="full" angle={full.reading.angle} label={`${full.wpm} words per minute`} />
      <MiniDial feeds={feeds} />
      <MiniDial feeds={feeds} />
      <MiniDial feeds={feeds} />
    </div>
  );
}

function MiniDial({ feeds }: { feeds: RateFeeds }) {
  const live = useLiveDial(DEVICE, feeds, 1);
  return <DashGauge variant="mini" angle={live.reading.angle} label="mini" />;
}

function StillDials() {
  return (
    <div>
      <DashGauge variant="full" angle={0} label="full" />
      <DashGauge variant="mini" angle={0} label="mini" />
      <DashGauge variant="mini" angle={0} label="mini" />
      <DashGauge variant="mini" angle={0} label="mini" />
    </div>
  );
}

async function measure() {
  const container = document.getElementById('root')!;

  // The floor: the same gauges, needles turned by CSS each frame along a sweep.
  const still = createRoot(container);
  still.render(<StillDials />);
  await new Promise((r) => setTimeout(r, 300));
  const needles = [...container.querySelectorAll<SVGGElement>('[data-part="needle"]')];
  let turning = true;
  const turn = (t: number) => {
    const angle = -73.2 + ((t / 40) % 146.4);
    for (const n of needles) n.style.transform = `rotate(${angle}deg)`;
    if (turning) requestAnimationFrame(turn);
  };
  for (const n of needles) {
    const variant = (n.closest('.dash-gauge') as HTMLElement).dataset['variant'] as GaugeVariant;
    const [cx, cy] = GAUGES[variant].pivot;
    n.removeAttribute('transform');
    n.style.transformBox = 'view-box';
    n.style.transformOrigin = `${cx}px ${cy}px`;
  }
  requestAnimationFrame(turn);
  const floor = figures(await frameIntervals(RUN_MS));
  turning = false;
  still.unmount();

  // The dials: presses every 100 ms into a shared feed that all four follow.
  let deliver: ((event: unknown) => void) | null = null;
  const feeds = new RateFeeds({ acquire: (_s, _id, on) => ((deliver = on), () => {}) });
  const live = createRoot(container);
  live.render(<LiveDials feeds={feeds} />);
  await new Promise((r) => setTimeout(r, 300));
  const typing = setInterval(() => deliver?.({ pressed: true }), PRESS_MS);
  await new Promise((r) => setTimeout(r, 1000));
  const dials = figures(await frameIntervals(RUN_MS));
  clearInterval(typing);
  live.unmount();

  window.benchResult = { floor, dials, ratio: dials.p95Ms / floor.p95Ms, limit: 1.1, minFps: 58 };
}

void measure();
