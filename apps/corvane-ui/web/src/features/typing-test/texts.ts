// The typing test's words: lengths, times and dates, the comparison with the best earlier result,
// the hint line and the notes under each score.
import type { StoredResult, TestSummary } from './score';
import { INTO_THE_RED_WPM } from './score';

export interface TestLength {
  seconds: number;
  label: string;
  words: string;
  endPhrase: string;
}

export const TEST_DURATIONS: readonly TestLength[] = [
  { seconds: 30, label: '30 s', words: 'Thirty seconds', endPhrase: 'the thirty seconds do' },
  { seconds: 60, label: '1 min', words: 'One minute', endPhrase: 'the minute does' },
  { seconds: 180, label: '3 min', words: 'Three minutes', endPhrase: 'the three minutes do' },
];
export const DEFAULT_DURATION_S = 60;

export function testLength(seconds: number): TestLength {
  return TEST_DURATIONS.find((d) => d.seconds === seconds) ?? TEST_DURATIONS[1]!;
}

/** A stored length the page can use: anything else counts as a minute. */
export function validDuration(seconds: unknown): number {
  return TEST_DURATIONS.some((d) => d.seconds === seconds) ? (seconds as number) : DEFAULT_DURATION_S;
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** m:ss, or h:mm:ss from an hour. */
export function clockText(totalSeconds: number): string {
  const s = Math.max(0, Math.floor(totalSeconds));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  return h > 0 ? `${h}:${pad2(m)}:${pad2(s % 60)}` : `${m}:${pad2(s % 60)}`;
}

export function msClock(ms: number): string {
  return clockText(Math.round(ms / 1000));
}

const WEEKDAYS = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];
const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];

/** "Tuesday 3 March at 14:05", in local time. */
export function finishDate(at: Date): string {
  return `${WEEKDAYS[at.getDay()]} ${at.getDate()} ${MONTHS[at.getMonth()]} at ${pad2(at.getHours())}:${pad2(at.getMinutes())}`;
}

export type Comparison = { text: string; best: boolean };

/** `best` is the best earlier average of the same length, null for none, undefined when unread. */
export function compareWithBest(average: number, best: number | null | undefined): Comparison {
  if (best === undefined) return { text: 'past results couldn’t be read', best: false };
  if (best === null) return { text: 'first result at this length', best: false };
  if (average > best) return { text: 'New best', best: true };
  if (average === best) return { text: 'matches your best', best: false };
  return { text: `${best - average} under your best`, best: false };
}

export function bestEarlier(history: readonly StoredResult[], durationS: number): number | null {
  const same = history.slice(0, 10).filter((r) => r.duration_s === durationS && typeof r.average_wpm === 'number');
  return same.length === 0 ? null : Math.max(...same.map((r) => r.average_wpm));
}

const COUNT_WORDS = ['', 'One', 'Two', 'Three', 'Four', 'Five', 'Six', 'Seven', 'Eight', 'Nine', 'Ten'];

export function countWord(n: number): string {
  return n >= 1 && n <= 10 ? COUNT_WORDS[n]! : String(n);
}

export type HintState = 'ready' | 'paused' | 'running';

export function hintLine(state: HintState, withDevice: boolean, durationS: number, misses: number): string {
  if (state === 'ready') {
    const start = withDevice ? 'Start typing on your Tallowmere to begin.' : 'Start typing to begin.';
    return `${start} Backspace corrects a word. The test ends when ${testLength(durationS).endPhrase}.`;
  }
  if (state === 'paused') return 'Paused. Click to continue.';
  if (misses === 0) return '';
  return `${countWord(misses)} ${misses === 1 ? 'slip' : 'slips'}. Backspace to correct ${misses === 1 ? 'it' : 'them'}. The needle shows the last ten seconds.`;
}

export function readySubline(durationS: number, withDevice: boolean): string {
  return `${testLength(durationS).words} ${withDevice ? 'on your Tallowmere' : 'on any keyboard'}. The clock starts with your first key.`;
}

export function finishedSubline(durationS: number, at: Date): string {
  return `Finished. ${testLength(durationS).words}, ${finishDate(at)}.`;
}

export function peakNote(summary: TestSummary): string {
  const { peak } = summary;
  if (peak === null) return 'no ten-second stretch after 0:05';
  if (peak.atMs === null) return 'your average';
  return `at ${msClock(peak.atMs)}${peak.wpm >= INTO_THE_RED_WPM ? ', into the red' : ''}`;
}

export function accuracyNote(misses: number, corrections: number): string {
  return `${misses} ${misses === 1 ? 'miss' : 'misses'} · ${corrections} ${corrections === 1 ? 'correction' : 'corrections'}`;
}

export function wordsNote(words: number, firstPassageWords: number): string {
  if (words === 0) return 'nothing committed';
  const ratio = words / Math.max(1, firstPassageWords);
  if (ratio < 0.5) return 'under half a passage';
  if (ratio < 0.95) return 'most of a passage';
  if (ratio < 1.25) return 'about one passage';
  if (ratio < 1.75) return 'passage and a half';
  if (ratio < 2.25) return 'two passages';
  return `${Math.round(ratio * 2) / 2} passages`;
}

export function percentText(accuracy: number | null): string {
  return accuracy === null ? '—' : `${Math.round(accuracy * 100)}%`;
}
