// The typing test's engine: an immutable state replaced on every key, with the time of each
// change passed in so runs replay exactly.

export type TestPhase = 'ready' | 'running' | 'paused' | 'finished';

export interface CommittedWord {
  expected: string;
  typed: string;
  missed: boolean;
  /** Elapsed test time at the commit, in ms. */
  committedAt: number;
}

export interface TypingTestEngine {
  phase: TestPhase;
  durationMs: number;
  passageIds: readonly string[];
  words: readonly string[];
  /** The word count after each passage. */
  passageBounds: readonly number[];
  committed: readonly CommittedWord[];
  everMissed: readonly boolean[];
  current: string;
  bankedMs: number;
  runningSince: number | null;
  finishedAt: number | null;
  typedChars: number;
  correctChars: number;
  corrections: number;
  netCorrectChars: number;
}

export interface Passage {
  id: string;
  text: string;
}

/** Append a passage when this few words remain uncommitted. */
export const MORE_WORDS_AT = 8;

const FOLDS: Readonly<Record<string, string>> = {
  '\u2018': "'",
  '\u2019': "'",
  '\u201a': "'",
  '\u201c': '"',
  '\u201d': '"',
  '\u201e': '"',
  '\u2013': '-',
  '\u2014': '-',
  '\u2212': '-',
  '\u2026': '...',
  '\u00a0': ' ',
};

/** The plain form a character is typed as on any keyboard. */
export function foldChar(ch: string): string {
  const folded = FOLDS[ch];
  if (folded !== undefined) return folded;
  if (ch.length === 1 && ch.charCodeAt(0) < 0x80) return ch;
  const bare = ch.normalize('NFD').replace(/[\u0300-\u036f]/g, '');
  return bare === '' ? ch : bare;
}

export function foldText(text: string): string {
  return Array.from(text, foldChar).join('');
}

export function charsMatch(expected: string, typed: string): boolean {
  return expected === typed || foldChar(expected) === foldChar(typed);
}

export function wordsMatch(expected: string, typed: string): boolean {
  return expected === typed || foldText(expected) === foldText(typed);
}

/** Matching positions up to the shorter word, plus one for the implied space of a whole match. */
export function wordCredit(expected: string, typed: string): number {
  const want = Array.from(expected);
  const got = Array.from(typed);
  let credit = 0;
  for (let i = 0; i < Math.min(want.length, got.length); i += 1) if (charsMatch(want[i]!, got[i]!)) credit += 1;
  return wordsMatch(expected, typed) ? credit + 1 : credit;
}

export function splitWords(text: string): string[] {
  return text.split(/\s+/).filter((word) => word !== '');
}

export function newTest(durationMs: number, passage: Passage): TypingTestEngine {
  const words = splitWords(passage.text);
  return {
    phase: 'ready',
    durationMs,
    passageIds: [passage.id],
    words,
    passageBounds: [words.length],
    committed: [],
    everMissed: [],
    current: '',
    bankedMs: 0,
    runningSince: null,
    finishedAt: null,
    typedChars: 0,
    correctChars: 0,
    corrections: 0,
    netCorrectChars: 0,
  };
}

export function elapsed(s: TypingTestEngine, t: number): number {
  const running = s.phase === 'running' && s.runningSince !== null ? t - s.runningSince : 0;
  return Math.min(s.durationMs, s.bankedMs + running);
}

export function remaining(s: TypingTestEngine, t: number): number {
  return Math.max(0, s.durationMs - elapsed(s, t));
}

function expectedWord(s: TypingTestEngine): string | undefined {
  return s.words[s.committed.length];
}

export function typeChar(s: TypingTestEngine, ch: string, t: number): TypingTestEngine {
  if (s.phase === 'finished' || s.phase === 'paused') return s;
  const started = s.phase === 'ready' ? { ...s, phase: 'running' as const, runningSince: t } : s;
  const expected = Array.from(expectedWord(started) ?? '')[Array.from(started.current).length];
  return {
    ...started,
    current: started.current + ch,
    typedChars: started.typedChars + 1,
    correctChars: started.correctChars + (expected !== undefined && charsMatch(expected, ch) ? 1 : 0),
  };
}

export function commitWord(s: TypingTestEngine, t: number): TypingTestEngine {
  const expected = expectedWord(s);
  if (s.phase !== 'running' || s.current === '' || expected === undefined) return s;
  const index = s.committed.length;
  const match = wordsMatch(expected, s.current);
  const missed = !match || s.everMissed[index] === true;
  const everMissed = s.everMissed.slice();
  everMissed[index] = missed;
  return {
    ...s,
    committed: [...s.committed, { expected, typed: s.current, missed, committedAt: elapsed(s, t) }],
    everMissed,
    current: '',
    typedChars: s.typedChars + 1,
    correctChars: s.correctChars + (match ? 1 : 0),
    netCorrectChars: s.netCorrectChars + wordCredit(expected, s.current),
  };
}

export function backspace(s: TypingTestEngine): TypingTestEngine {
  if (s.phase !== 'running') return s;
  if (s.current !== '') {
    const chars = Array.from(s.current);
    const removed = chars.pop()!;
    const expected = Array.from(expectedWord(s) ?? '')[chars.length];
    const wrong = expected === undefined || !charsMatch(expected, removed);
    return { ...s, current: chars.join(''), corrections: s.corrections + (wrong ? 1 : 0) };
  }
  const last = s.committed[s.committed.length - 1];
  if (!last) return s;
  return {
    ...s,
    committed: s.committed.slice(0, -1),
    current: last.typed,
    corrections: s.corrections + 1,
    netCorrectChars: s.netCorrectChars - wordCredit(last.expected, last.typed),
  };
}

export function needsMoreWords(s: TypingTestEngine): boolean {
  return s.words.length - s.committed.length <= MORE_WORDS_AT;
}

export function appendPassage(s: TypingTestEngine, passage: Passage): TypingTestEngine {
  const words = [...s.words, ...splitWords(passage.text)];
  return { ...s, words, passageIds: [...s.passageIds, passage.id], passageBounds: [...s.passageBounds, words.length] };
}

export function finishIfDue(s: TypingTestEngine, t: number): TypingTestEngine {
  if (s.phase !== 'running' || elapsed(s, t) < s.durationMs) return s;
  return { ...s, phase: 'finished', bankedMs: s.durationMs, runningSince: null, finishedAt: t };
}

export function pause(s: TypingTestEngine, t: number): TypingTestEngine {
  if (s.phase !== 'running') return s;
  return { ...s, phase: 'paused', bankedMs: s.bankedMs + Math.max(0, t - (s.runningSince ?? t)), runningSince: null };
}

export function resume(s: TypingTestEngine, t: number): TypingTestEngine {
  return s.phase === 'paused' ? { ...s, phase: 'running', runningSince: t } : s;
}
