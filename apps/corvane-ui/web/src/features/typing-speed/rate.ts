// Typing speed from key-press times, without React: the rate store a device's presses go into,
// the instantaneous reading over a sliding window with a decay after a pause, and the session's
// words, peak and average. Every function takes the time it works at.

export const RATE_PARAMS = {
  charsPerWord: 5,
  windowMs: 6000,
  minWindowMs: 1500,
  pauseMs: 1000,
  decayTauMs: 700,
  burstGapMs: 3000,
} as const;

export const SESSION_IDLE_RESET_MS = 30 * 60 * 1000;
export const PEAK_MIN_BURST_PRESSES = 10;
export const AVERAGE_MIN_SESSION_MS = 10_000;
export const RATE_REFRESH_MS = 100;

/** Presses older than this behind the newest one can no longer change a reading. */
const KEEP_MS = Math.max(RATE_PARAMS.windowMs, RATE_PARAMS.burstGapMs) + RATE_PARAMS.decayTauMs * 8;
const NEGLIGIBLE_WPM = 0.05;

export interface RateStore {
  /** Press times; those before `head` are trimmed and wait to be dropped in one go. */
  presses: number[];
  head: number;
  /** Where the newest burst began (an index into `presses`). */
  burstFrom: number;
  /** One time per completed word (every fifth press). */
  stamps: number[];
  pressCarry: number;
  lastPressAt: number | null;
  listeners: Set<() => void>;
}

export interface RateSnapshot {
  wpm: number;
  peakWpm: number | null;
  averageWpm: number | null;
  sessionWords: number;
  sessionStartedAt: number | null;
  typing: boolean;
  pulseToken: number;
}

export interface InstantRate {
  wpm: number;
  typing: boolean;
  burstPresses: number;
}

export const EMPTY_RATE: RateSnapshot = {
  wpm: 0,
  peakWpm: null,
  averageWpm: null,
  sessionWords: 0,
  sessionStartedAt: null,
  typing: false,
  pulseToken: 0,
};

export function createRateStore(): RateStore {
  return { presses: [], head: 0, burstFrom: 0, stamps: [], pressCarry: 0, lastPressAt: null, listeners: new Set() };
}

/** Whether the store's session has been idle long enough that the next press starts a new one. */
export function sessionExpired(store: RateStore, now: number): boolean {
  return store.lastPressAt !== null && now - store.lastPressAt > SESSION_IDLE_RESET_MS;
}

/** Forgets the session (presses, words, the idle time) but keeps the listeners. */
export function clearSession(store: RateStore): void {
  store.presses = [];
  store.head = 0;
  store.burstFrom = 0;
  store.stamps = [];
  store.pressCarry = 0;
  store.lastPressAt = null;
}

/** The presses a reading still uses, oldest first. */
export function keptPresses(store: RateStore): number[] {
  return store.presses.slice(store.head);
}

/** Trimmed presses are dropped once this many have gathered, not one by one. */
const COMPACT_AFTER = 256;

export function recordPress(store: RateStore, t: number): void {
  // A feed held for the window's life never re-acquires, so a long pause ends the session here.
  if (sessionExpired(store, t)) clearSession(store);
  const presses = store.presses;
  const previous = presses.length > store.head ? presses[presses.length - 1]! : null;
  if (previous === null || t - previous >= RATE_PARAMS.burstGapMs) store.burstFrom = presses.length;
  store.lastPressAt = t;
  presses.push(t);
  const oldest = t - KEEP_MS;
  while (store.head < presses.length - 1 && presses[store.head]! < oldest) store.head += 1;
  if (store.head >= COMPACT_AFTER) {
    presses.splice(0, store.head);
    store.burstFrom = Math.max(0, store.burstFrom - store.head);
    store.head = 0;
  }
  store.pressCarry += 1;
  if (store.pressCarry >= RATE_PARAMS.charsPerWord) {
    store.pressCarry -= RATE_PARAMS.charsPerWord;
    store.stamps.push(t);
  }
  for (const listener of store.listeners) listener();
}

/** The start of the burst that ends with the last press: back while the gaps stay under 3 s. */
function burstStartOf(presses: readonly number[], from: number): number {
  let start = presses.length - 1;
  while (start > from && presses[start]! - presses[start - 1]! < RATE_PARAMS.burstGapMs) start -= 1;
  return start;
}

/** The reading over presses[from..], whose last burst starts at `burstStart`. */
function rateOver(presses: readonly number[], from: number, burstStart: number, t: number): InstantRate {
  const count = presses.length;
  if (count <= from) return { wpm: 0, typing: false, burstPresses: 0 };
  const last = presses[count - 1]!;
  const idle = Math.max(0, t - last);
  const windowStart = Math.max(presses[burstStart]!, t - RATE_PARAMS.windowMs);
  let n = 0;
  for (let i = count - 1; i >= burstStart && presses[i]! >= windowStart; i--) n += 1;
  const span = Math.max(t - windowStart, RATE_PARAMS.minWindowMs);
  let wpm = ((n / RATE_PARAMS.charsPerWord) * 60_000) / span;
  const typing = idle < RATE_PARAMS.pauseMs;
  if (!typing) wpm *= Math.exp(-(idle - RATE_PARAMS.pauseMs) / RATE_PARAMS.decayTauMs);
  return { wpm: wpm < NEGLIGIBLE_WPM ? 0 : wpm, typing, burstPresses: count - burstStart };
}

export function instantRate(presses: readonly number[], t: number): InstantRate {
  return rateOver(presses, 0, burstStartOf(presses, 0), t);
}

/** The store's reading; the store keeps its burst's start, so nothing is walked twice. */
export function storeRate(store: RateStore, t: number): InstantRate {
  return rateOver(store.presses, store.head, Math.max(store.head, store.burstFrom), t);
}

export function rateSnapshot(store: RateStore | null | undefined, t: number, previous: RateSnapshot = EMPTY_RATE): RateSnapshot {
  if (!store || store.presses.length <= store.head) return { ...EMPTY_RATE, pulseToken: previous.pulseToken };
  const rate = storeRate(store, t);
  const words = store.stamps.length;
  const sessionStartedAt = words > 0 ? store.stamps[0]! : null;
  const candidate = rate.typing && rate.burstPresses >= PEAK_MIN_BURST_PRESSES ? rate.wpm : 0;
  // A session that began anew since the previous snapshot starts its peak afresh.
  const sameSession = previous.sessionStartedAt === null || previous.sessionStartedAt === sessionStartedAt;
  const earlierPeak = sameSession ? (previous.peakWpm ?? 0) : 0;
  const peak = Math.max(earlierPeak, candidate);
  const age = sessionStartedAt === null ? 0 : t - sessionStartedAt;
  return {
    wpm: rate.wpm,
    peakWpm: peak > 0 ? peak : null,
    averageWpm: sessionStartedAt !== null && age >= AVERAGE_MIN_SESSION_MS ? words / (age / 60_000) : null,
    sessionWords: words,
    sessionStartedAt,
    typing: rate.typing,
    pulseToken: previous.pulseToken + Math.max(0, words - previous.sessionWords),
  };
}

/** Whether two snapshots would show the same. */
export function sameRate(a: RateSnapshot, b: RateSnapshot): boolean {
  return (
    a.wpm === b.wpm &&
    a.peakWpm === b.peakWpm &&
    a.averageWpm === b.averageWpm &&
    a.sessionWords === b.sessionWords &&
    a.sessionStartedAt === b.sessionStartedAt &&
    a.typing === b.typing &&
    a.pulseToken === b.pulseToken
  );
}
