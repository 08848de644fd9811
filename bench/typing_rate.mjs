// The live typing rate against its floor, in the same run: 10,000 press events (10 a second)
// through the rate feed, its store and a snapshot every 100 ms on a fake clock, against a plain
// loop that pushes the same times into an array and, at each tick, counts back over the presses
// of the last 6 s. Target: at most 3x.
// Usage: node --import tsx bench/typing_rate.mjs [rounds]   (exits 1 when over the limit)
import { performance } from 'node:perf_hooks';
import { EMPTY_RATE, rateSnapshot } from '../apps/corvane-ui/web/src/features/typing-speed/rate.ts';
import { RateFeeds } from '../apps/corvane-ui/web/src/features/typing-speed/rate-feed.ts';

const PRESSES = 10_000;
const SPACING_MS = 100;
const TICK_MS = 100;
const LIMIT = 3;
const rounds = Number(process.argv[2] ?? 30);
const T0 = 1_700_000_000_000;

function throughFeed() {
  let now = T0;
  let deliver = null;
  const feeds = new RateFeeds({ acquire: (_s, _id, on) => ((deliver = on), () => {}) }, () => now);
  feeds.acquire('bench', 'device.keyPresses');
  const store = feeds.store('bench');
  let snap = EMPTY_RATE;
  let sum = 0;
  for (let i = 0; i < PRESSES; i++) {
    now = T0 + i * SPACING_MS;
    deliver({ pressed: true });
    deliver({ pressed: false });
    // One tick per press interval, as the views' 100 ms refresh.
    snap = rateSnapshot(store, now + TICK_MS / 2, snap);
    sum += snap.wpm;
  }
  return sum;
}

function plainLoop() {
  const times = [];
  let sum = 0;
  for (let i = 0; i < PRESSES; i++) {
    const now = T0 + i * SPACING_MS;
    times.push(now);
    const t = now + TICK_MS / 2;
    let n = 0;
    for (let j = times.length - 1; j >= 0 && times[j] >= t - 6000; j--) n += 1;
    sum += n;
  }
  return sum;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function time(fn) {
  const samples = [];
  let sink = 0;
  for (let r = 0; r < rounds; r++) {
    const t = performance.now();
    sink += fn();
    samples.push(performance.now() - t);
  }
  return { ms: median(samples), sink };
}

// Warm both up before measuring.
for (let i = 0; i < 5; i++) {
  throughFeed();
  plainLoop();
}
const feed = time(throughFeed);
const floor = time(plainLoop);
const ratio = feed.ms / floor.ms;
console.log(`rate feed, store and snapshots: ${feed.ms.toFixed(3)} ms for ${PRESSES} presses`);
console.log(`floor (array and 6 s count):    ${floor.ms.toFixed(3)} ms`);
console.log(`ratio ${ratio.toFixed(2)} (limit ${LIMIT})`);
process.exit(ratio <= LIMIT ? 0 : 1);
