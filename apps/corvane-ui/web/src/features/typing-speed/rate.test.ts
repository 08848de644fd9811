import { describe, expect, test } from 'vitest';
import { createRateStore, EMPTY_RATE, instantRate, keptPresses, rateSnapshot, recordPress, storeRate, type RateSnapshot, type RateStore } from './rate';
import { countsAsPress, pressSourceOf, RateFeeds, type PressSource } from './rate-feed';

const T = 1_700_000_000_000;
const MIN = 60_000;

function storeWith(times: number[]): RateStore {
  const store = createRateStore();
  for (const t of times) recordPress(store, t);
  return store;
}

/** `count` presses `gap` ms apart, the last at `last`. */
const burst = (count: number, gap: number, last: number) => Array.from({ length: count }, (_, i) => last - (count - 1 - i) * gap);

/** Snapshots every 100 ms from `from` to `to`, each given the previous one, as a view's ticks do. */
function follow(store: RateStore, from: number, to: number, start: RateSnapshot = EMPTY_RATE): RateSnapshot {
  let snap = start;
  for (let t = from; t <= to; t += 100) snap = rateSnapshot(store, t, snap);
  return snap;
}

describe('instantRate', () => {
  test('60 presses in the last 6 s of a longer burst read 120 wpm while typing', () => {
    // Exactly 60 presses fall in [T − 6000, T]: the one on the window's edge is left out.
    const inWindow = burst(100, 100, T).filter((t) => t !== T - 6000);
    expect(inWindow.filter((t) => t >= T - 6000)).toHaveLength(60);
    expect(instantRate(inWindow, T)).toEqual({ wpm: 120, typing: true, burstPresses: 99 });
  });

  test('one second after the last press the reading decays with a 700 ms time constant', () => {
    const presses = burst(100, 100, T).filter((t) => t !== T - 6000);
    const at = (t: number) => instantRate(presses, t);
    // Still typing just before the pause ends; the window slides, so the count is taken at each time.
    expect(at(T + 999).typing).toBe(true);
    const countSince = (t: number) => presses.filter((p) => p >= t - 6000).length;
    const undecayed = (t: number) => ((countSince(t) / 5) * 60_000) / 6000;
    expect(at(T + 1000)).toEqual({ wpm: undecayed(T + 1000), typing: false, burstPresses: 99 });
    expect(at(T + 1700).wpm).toBeCloseTo(undecayed(T + 1700) * Math.exp(-1), 9);
    expect(at(T + 2400).wpm).toBeCloseTo(undecayed(T + 2400) * Math.exp(-2), 9);
  });

  test.each([
    ['no presses', [], T, { wpm: 0, typing: false, burstPresses: 0 }],
    ['a single press uses the 1.5 s minimum window', [T], T, { wpm: 8, typing: true, burstPresses: 1 }],
    ['a gap of 3 s starts a new burst', [T - 3500, T - 3200, T - 3000 - 1, T - 1, T], T, { wpm: 16, typing: true, burstPresses: 2 }],
    ['a gap just under 3 s keeps the burst', [T - 2999, T], T, { wpm: Number((24_000 / 2999).toFixed(9)), typing: true, burstPresses: 2 }],
    ['a reading that decayed below 0.05 wpm is 0', [T], T + 1000 + 700 * 6, { wpm: 0, typing: false, burstPresses: 1 }],
  ])('%s', (_name, presses, t, expected) => {
    const rate = instantRate(presses, t);
    expect({ ...rate, wpm: Number(rate.wpm.toFixed(9)) }).toEqual(expected);
  });
});

describe('storeRate', () => {
  test('the store keeps its burst start and trims in batches, and reads as the presses it keeps', () => {
    // Bursts with pauses, long enough that trimmed presses are dropped several times over.
    const times: number[] = [];
    let t = T;
    for (let i = 0; i < 3000; i++) {
      t += i % 97 === 0 ? 3500 : i % 13 === 0 ? 2999 : 40 + (i % 7) * 30;
      times.push(t);
    }
    const store = createRateStore();
    for (const [i, p] of times.entries()) {
      recordPress(store, p);
      for (const at of [p, p + 700, p + 2500]) {
        const kept = times.slice(0, i + 1).filter((q) => q >= p - 11_600);
        expect(storeRate(store, at)).toEqual(instantRate(kept, at));
      }
    }
    expect(store.presses.length).toBeLessThan(600);
  });
});

describe('recordPress', () => {
  test('every fifth press completes a word; presses older than 11.6 s are trimmed, the last kept', () => {
    const store = storeWith(burst(12, 100, T));
    expect(store.stamps).toEqual([T - 700, T - 200]);
    expect(store.pressCarry).toBe(2);
    recordPress(store, T + 20_000);
    expect(keptPresses(store)).toEqual([T + 20_000]);
    expect(store.lastPressAt).toBe(T + 20_000);
  });

  test('listeners hear each press', () => {
    const store = createRateStore();
    let heard = 0;
    store.listeners.add(() => (heard += 1));
    recordPress(store, T);
    recordPress(store, T + 1);
    expect(heard).toBe(2);
  });
});

describe('rateSnapshot', () => {
  test('an empty store keeps the previous pulse token', () => {
    expect(rateSnapshot(null, T, { ...EMPTY_RATE, pulseToken: 7 })).toEqual({ ...EMPTY_RATE, pulseToken: 7 });
    expect(rateSnapshot(createRateStore(), T, { ...EMPTY_RATE, pulseToken: 3 })).toEqual({ ...EMPTY_RATE, pulseToken: 3 });
  });

  test('the peak ignores bursts of fewer than 10 presses and keeps the highest reading after', () => {
    const nine = storeWith(burst(9, 100, T));
    expect(follow(nine, T, T + 5000).peakWpm).toBeNull();
    const ten = storeWith(burst(10, 100, T));
    const snap = follow(ten, T, T + 8000);
    expect(snap.peakWpm).toBeCloseTo(((10 / 5) * 60_000) / 1500, 9);
    expect(snap.wpm).toBe(0);
    expect(snap.typing).toBe(false);
  });

  test('words, session start, the pulse token and the average from 10 s after the first word', () => {
    const store = storeWith(burst(5, 200, T));
    const first = rateSnapshot(store, T);
    expect(first).toMatchObject({ sessionWords: 1, sessionStartedAt: T, pulseToken: 1, averageWpm: null });
    for (const t of burst(10, 200, T + 9_900)) recordPress(store, t);
    const before = rateSnapshot(store, T + 9_999, first);
    expect(before).toMatchObject({ sessionWords: 3, pulseToken: 3, averageWpm: null });
    const after = rateSnapshot(store, T + 10_000, before);
    expect(after.averageWpm).toBeCloseTo(3 / (10_000 / MIN), 9);
    expect(after.pulseToken).toBe(3);
  });

  test('a press over 30 idle minutes after the last starts a new session; 29 minutes continue it', () => {
    for (const [idle, words, peakKept] of [
      [29 * MIN, 4, true],
      [31 * MIN, 2, false],
    ] as const) {
      const store = storeWith(burst(10, 100, T));
      const earlier = follow(store, T, T + 200);
      expect(earlier.peakWpm).not.toBeNull();
      const back = T + idle;
      for (const t of burst(10, 1000, back + 9000)) recordPress(store, t);
      const snap = rateSnapshot(store, back + 9000, earlier);
      expect(snap.sessionWords).toBe(words);
      expect(snap.sessionStartedAt).toBe(peakKept ? T - 500 : back + 4000);
      expect(snap.peakWpm === earlier.peakWpm).toBe(peakKept);
    }
  });
});

describe('press sources', () => {
  test.each([
    [{ capability_names: ['matrix-subscribe', 'keycode-stream'] }, 'device.keyPresses'],
    [{ capability_names: ['keycode-stream'] }, 'device.keycodes'],
    [{ firmware_capabilities: ['keycode_stream'] }, 'device.keycodes'],
    [{ capability_names: [] }, null],
  ])('%j streams from %s', (record, source) => {
    expect(pressSourceOf(record)).toBe(source);
  });

  const cases: [PressSource, unknown, boolean][] = [
    ['device.keyPresses', { pressed: true, code: 257 }, true],
    ['device.keyPresses', { pressed: false }, false],
    ['device.keycodes', { pressed: true, code: 4 }, true],
    ['device.keycodes', { pressed: 1, code: 4 }, false],
    ['device.keycodes', { pressed: false, code: 4 }, false],
    ...[256, 257, 258, 259, 260, 261].map((code): [PressSource, unknown, boolean] => ['device.keycodes', { pressed: true, code }, false]),
    ['device.keycodes', { pressed: true, code: 262 }, true],
    ['device.keycodes', null, false],
  ];
  test.each(cases)('%s %j counts: %s', (source, event, counts) => {
    expect(countsAsPress(source, event)).toBe(counts);
  });
});

describe('RateFeeds', () => {
  function fakeStreams() {
    const live = new Map<string, (event: unknown) => void>();
    let opened = 0;
    return {
      live,
      opened: () => opened,
      acquire(stream: string, id: string, listener: (event: unknown) => void) {
        opened += 1;
        live.set(`${stream}:${id}`, listener);
        return () => live.delete(`${stream}:${id}`);
      },
    };
  }

  test('two acquisitions share one subscription; the last release ends it; releasing twice does nothing', () => {
    const streams = fakeStreams();
    const feeds = new RateFeeds(streams, () => T);
    const a = feeds.acquire('t1', 'device.keycodes');
    const b = feeds.acquire('t1', 'device.keycodes');
    expect(streams.opened()).toBe(1);
    streams.live.get('device.keycodes:t1')!({ pressed: true, code: 4 });
    streams.live.get('device.keycodes:t1')!({ pressed: true, code: 259 });
    expect(keptPresses(feeds.store('t1'))).toEqual([T]);
    a();
    a();
    expect(streams.live.size).toBe(1);
    b();
    expect(streams.live.size).toBe(0);
  });

  test('the first acquisition after 31 idle minutes drops the session; after 29 it is kept', () => {
    for (const [idle, kept] of [
      [29 * MIN, true],
      [31 * MIN, false],
    ] as const) {
      let now = T;
      const feeds = new RateFeeds(fakeStreams(), () => now);
      for (const t of burst(5, 100, T)) recordPress(feeds.store('t1'), t);
      now = T + idle;
      feeds.acquire('t1', 'device.keyPresses');
      expect(feeds.store('t1').stamps.length).toBe(kept ? 1 : 0);
    }
  });
});
