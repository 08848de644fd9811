// Scoring a typing test: the average, the rolling ten-second speed and its peak, accuracy, the pace
// in ten-second buckets and the shape those buckets make.
import { elapsed, wordCredit, type TypingTestEngine } from './engine';

export const PEAK_WINDOW_MS = 10_000;
export const PEAK_MIN_WINDOW_MS = 2500;
export const PEAK_FROM_MS = 5000;
export const PACE_BUCKET_MS = 10_000;
export const INTO_THE_RED_WPM = 112.5;

export interface Mark {
  at: number;
  words: number;
}

export interface Peak {
  wpm: number;
  /** Null when the peak fell back to the average. */
  atMs: number | null;
}

export type PaceShape =
  | 'even'
  | 'steady after the first ten seconds'
  | 'faded in the last twenty seconds'
  | 'faded in the last ten seconds'
  | 'built as it went'
  | 'uneven';

export interface TestSummary {
  durationS: number;
  timeMs: number;
  averageWpm: number;
  peak: Peak | null;
  /** 0–1, null when nothing was typed. */
  accuracy: number | null;
  words: number;
  misses: number;
  corrections: number;
  marks: readonly Mark[];
  paceWpm: readonly number[];
  shape: PaceShape;
}

export function rollingWpm(marks: readonly Mark[], s: number): number {
  if (s <= 0) return 0;
  let words = 0;
  for (const mark of marks) if (mark.at > s - PEAK_WINDOW_MS && mark.at <= s) words += mark.words;
  return (words / Math.min(PEAK_WINDOW_MS, Math.max(s, PEAK_MIN_WINDOW_MS))) * 60_000;
}

function mean(values: readonly number[]): number {
  return values.length === 0 ? 0 : values.reduce((a, b) => a + b, 0) / values.length;
}

function evenWithin(values: readonly number[], share: number): boolean {
  const m = mean(values);
  if (m === 0) return values.every((v) => v === 0);
  return values.every((v) => Math.abs(v - m) <= share * m);
}

export function paceShape(buckets: readonly number[]): PaceShape {
  if (buckets.length < 2 || buckets.every((b) => b === 0) || evenWithin(buckets, 0.15)) return 'even';
  const [first, ...others] = buckets;
  if (first! < 0.7 * mean(others) && evenWithin(others, 0.2)) return 'steady after the first ten seconds';
  const k = buckets.length >= 4 ? 2 : 1;
  if (mean(buckets.slice(-k)) < 0.75 * mean(buckets.slice(0, -k))) {
    return k === 2 ? 'faded in the last twenty seconds' : 'faded in the last ten seconds';
  }
  const neverDropped = buckets.every((b, i) => i === 0 || b >= 0.9 * buckets[i - 1]!);
  if (neverDropped && buckets[buckets.length - 1]! > 1.3 * first!) return 'built as it went';
  return 'uneven';
}

export function paceBuckets(marks: readonly Mark[], durationMs: number): number[] {
  const n = Math.max(1, Math.round(durationMs / PACE_BUCKET_MS));
  const buckets = new Array<number>(n).fill(0);
  for (const mark of marks) buckets[Math.min(n - 1, Math.floor(mark.at / PACE_BUCKET_MS))]! += mark.words;
  return buckets.map((words) => words * 6);
}

function findPeak(marks: readonly Mark[], timeMs: number, average: number): Peak | null {
  const candidates = marks.map((m) => m.at).filter((at) => at >= PEAK_FROM_MS);
  if (timeMs >= PEAK_FROM_MS) candidates.push(timeMs);
  let best: Peak | null = null;
  for (const at of candidates) {
    const wpm = rollingWpm(marks, at);
    if (best === null || wpm > best.wpm) best = { wpm, atMs: at };
  }
  if (best !== null && best.wpm < average) return { wpm: average, atMs: null };
  return best;
}

export function summarize(s: TypingTestEngine, t: number): TestSummary {
  const marks = s.committed.map((word) => ({ at: word.committedAt, words: wordCredit(word.expected, word.typed) / 5 }));
  const timeMs = s.phase === 'finished' ? s.durationMs : elapsed(s, t);
  const averageWpm = timeMs <= 0 ? 0 : s.netCorrectChars / 5 / (timeMs / 60_000);
  const paceWpm = paceBuckets(marks, s.durationMs);
  return {
    durationS: Math.round(s.durationMs / 1000),
    timeMs,
    averageWpm,
    peak: findPeak(marks, timeMs, averageWpm),
    accuracy: s.typedChars === 0 ? null : s.correctChars / s.typedChars,
    words: s.committed.length,
    misses: s.committed.filter((word) => word.missed).length,
    corrections: s.corrections,
    marks,
    paceWpm,
    shape: paceShape(paceWpm),
  };
}

/** The history record of a finished test; every field a whole number. */
export interface StoredResult {
  finished_at_ms: number;
  duration_s: number;
  average_wpm: number;
  peak_wpm: number;
  accuracy_pct: number;
  words: number;
  misses: number;
  corrections: number;
}

export function resultRecord(summary: TestSummary, finishedAtMs: number): StoredResult {
  return {
    finished_at_ms: Math.round(finishedAtMs),
    duration_s: summary.durationS,
    average_wpm: Math.round(summary.averageWpm),
    peak_wpm: summary.peak ? Math.round(summary.peak.wpm) : 0,
    accuracy_pct: summary.accuracy === null ? 0 : Math.round(summary.accuracy * 100),
    words: summary.words,
    misses: summary.misses,
    corrections: summary.corrections,
  };
}

export const TYPED_ON_MIN_KEYS = 10;
export const TYPED_ON_SHARE = 0.8;

export type KeyboardClass = 'tallowmere' | 'unknown';

export function classifyKeyboard(keys: number, devicePresses: number): KeyboardClass {
  if (keys < TYPED_ON_MIN_KEYS) return 'unknown';
  return devicePresses >= TYPED_ON_SHARE * keys ? 'tallowmere' : 'unknown';
}
