import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { normalizeTypingTest } from '../../daemon/settings-values';
import {
  appendPassage,
  backspace,
  commitWord,
  elapsed,
  finishIfDue,
  foldChar,
  needsMoreWords,
  newTest,
  pause,
  resume,
  typeChar,
  wordCredit,
  wordsMatch,
  type TypingTestEngine,
} from './engine';
import { PASSAGES, pickPassage, remember } from './passages';
import { classifyKeyboard, paceShape, resultRecord, summarize, type TestSummary } from './score';
import { accuracyNote, bestEarlier, clockText, compareWithBest, finishDate, hintLine, peakNote, validDuration, wordsNote } from './texts';

const passage = (text: string, id = 'x') => ({ id, text });

/** Types `text` one character a time, `stepMs` apart; spaces commit. */
function typeText(s: TypingTestEngine, text: string, startMs: number, stepMs: number): { s: TypingTestEngine; t: number } {
  let t = startMs;
  for (const ch of Array.from(text)) {
    s = ch === ' ' ? commitWord(s, t) : ch === '\b' ? backspace(s) : typeChar(s, ch, t);
    t += stepMs;
  }
  return { s, t };
}

describe('folding and credit', () => {
  it.each([
    ['‘', "'"], ['’', "'"], ['‚', "'"], ['“', '"'], ['”', '"'], ['„', '"'], ['–', '-'], ['—', '-'], ['−', '-'],
    ['…', '...'], ['\u00a0', ' '], ['é', 'e'], ['Å', 'A'], ['ç', 'c'], ['a', 'a'], ['~', '~'], ['ß', 'ß'], ['漢', '漢'],
  ])('%s folds to %s', (ch, folded) => expect(foldChar(ch)).toBe(folded));

  it.each([
    ['café', 'cafe', true, 5],
    ['café', 'café', true, 5],
    ['…', '...', true, 1],
    ['don’t', "don't", true, 6],
    ['“Each', '"Each', true, 6],
    ['house', 'horse', false, 4],
    ['house', 'hou', false, 3],
    ['hou', 'house', false, 3],
    ['Word', 'word', false, 3],
  ])('%s typed as %s: match %s, credit %i', (expected, typed, match, credit) => {
    expect(wordsMatch(expected, typed)).toBe(match);
    expect(wordCredit(expected, typed)).toBe(credit);
  });
});

describe('engine runs', () => {
  const fiveLetters = passage(Array.from({ length: 60 }, () => 'apple').join(' '));

  it('forty correct five-letter words in a minute score 48 wpm', () => {
    const { s } = typeText(newTest(60_000, fiveLetters), 'apple '.repeat(40), 1000, 200);
    const done = finishIfDue(s, 61_000);
    expect(done.phase).toBe('finished');
    const summary = summarize(done, 61_000);
    expect(summary.averageWpm).toBe(48);
    expect(summary.words).toBe(40);
    expect(summary.accuracy).toBe(1);
    expect(resultRecord(summary, 61_000.7)).toEqual({
      finished_at_ms: 61_001, duration_s: 60, average_wpm: 48, peak_wpm: 65, accuracy_pct: 100, words: 40, misses: 0, corrections: 0,
    });
  });

  it('no committed word: average 0 and a peak of 0 at the end', () => {
    let s = typeChar(newTest(60_000, fiveLetters), 'a', 0);
    s = finishIfDue(s, 60_000);
    const summary = summarize(s, 60_000);
    expect(summary.averageWpm).toBe(0);
    expect(summary.peak).toEqual({ wpm: 0, atMs: 60_000 });
    expect(peakNote(summary)).toBe('at 1:00');
  });

  it('no peak candidate before 0:05 without a later word', () => {
    const s = typeText(newTest(60_000, fiveLetters), 'apple ', 0, 100).s;
    const summary = summarize(s, 3000);
    expect(summary.peak).toBeNull();
    expect(peakNote(summary)).toBe('no ten-second stretch after 0:05');
  });

  it('a peak of 112.5 wpm or more is into the red', () => {
    const base = { peak: { wpm: 112.5, atMs: 12_000 } } as TestSummary;
    expect(peakNote(base)).toBe('at 0:12, into the red');
    expect(peakNote({ ...base, peak: { wpm: 112.4, atMs: 12_000 } })).toBe('at 0:12');
    expect(peakNote({ ...base, peak: { wpm: 40, atMs: null } })).toBe('your average');
  });

  it('a wrong word corrected by reopening it stays a miss and counts each correction', () => {
    let { s } = typeText(newTest(60_000, passage('house cat')), 'hoxse ', 0, 100);
    expect(s.committed[0]).toMatchObject({ missed: true });
    s = backspace(s); // reopens "hoxse"
    expect(s.current).toBe('hoxse');
    expect(s.netCorrectChars).toBe(0);
    s = typeText(s, '\b\b\buse ', 1000, 100).s; // the wrong "x" counts, the others matched
    expect(s.committed[0]).toMatchObject({ typed: 'house', missed: true });
    expect(s.corrections).toBe(2);
    expect(s.netCorrectChars).toBe(6);
    expect(summarize(s, 2000).misses).toBe(1);
  });

  it('pausing stops the clock and resuming continues it', () => {
    let s = typeChar(newTest(30_000, fiveLetters), 'a', 1000);
    s = pause(s, 4000);
    expect(elapsed(s, 50_000)).toBe(3000);
    expect(typeChar(s, 'p', 5000)).toBe(s);
    s = resume(s, 50_000);
    expect(elapsed(s, 51_000)).toBe(4000);
    expect(finishIfDue(s, 76_000).phase).toBe('running');
    expect(finishIfDue(s, 77_000)).toMatchObject({ phase: 'finished', bankedMs: 30_000, finishedAt: 77_000 });
  });

  it('asks for more words when eight or fewer remain and appends the next passage', () => {
    const s = typeText(newTest(60_000, passage('a b c d e f g h i j')), 'a b ', 0, 10).s;
    expect(needsMoreWords(typeText(newTest(60_000, passage('a b c d e f g h i j')), 'a ', 0, 10).s)).toBe(false);
    expect(needsMoreWords(s)).toBe(true);
    const more = appendPassage(s, passage('k l', 'y'));
    expect(more.passageIds).toEqual(['x', 'y']);
    expect(more.passageBounds).toEqual([10, 12]);
  });

  it('keeps its counters in step with the committed words whatever is typed', () => {
    const keys = fc.constantFrom('a', 'p', 'l', 'e', 'é', ' ', '\b');
    fc.assert(
      fc.property(fc.array(keys, { maxLength: 80 }), (typed) => {
        const { s } = typeText(newTest(60_000, passage('apple pêle leap ale pal')), typed.join(''), 0, 50);
        const credits = s.committed.reduce((sum, w) => sum + wordCredit(w.expected, w.typed), 0);
        expect(s.netCorrectChars).toBe(credits);
        expect(s.correctChars).toBeLessThanOrEqual(s.typedChars);
        s.committed.forEach((w, i) => expect(w.missed).toBe(w.missed || s.everMissed[i] === true));
      }),
    );
  });
});

describe('pace shape', () => {
  it.each([
    [[40], 'even'],
    [[0, 0, 0], 'even'],
    [[50, 55, 48, 52, 50, 53], 'even'],
    [[20, 50, 52, 48, 51, 50], 'steady after the first ten seconds'],
    [[60, 62, 58, 60, 30, 30], 'faded in the last twenty seconds'],
    [[60, 60, 30], 'faded in the last ten seconds'],
    [[30, 36, 42, 50, 56, 60], 'built as it went'],
    [[40, 70, 30, 65, 45, 60], 'uneven'],
  ])('%j is %s', (buckets, shape) => expect(paceShape(buckets)).toBe(shape));
});

describe('comparisons and notes', () => {
  it.each([
    [50, undefined, 'past results couldn’t be read', false],
    [50, null, 'first result at this length', false],
    [51, 50, 'New best', true],
    [50, 50, 'matches your best', false],
    [42, 50, '8 under your best', false],
  ])('%i against %s: %s', (average, best, text, highlighted) => expect(compareWithBest(average, best)).toEqual({ text, best: highlighted }));

  it('takes the best of the same length among the ten newest', () => {
    const r = (duration_s: number, average_wpm: number) => ({ finished_at_ms: 1, duration_s, average_wpm, peak_wpm: 0, accuracy_pct: 0, words: 0, misses: 0, corrections: 0 });
    expect(bestEarlier([r(60, 40), r(30, 90), r(60, 55)], 60)).toBe(55);
    expect(bestEarlier([r(30, 90)], 60)).toBeNull();
  });

  it.each([
    [0, 'nothing committed'], [20, 'under half a passage'], [40, 'most of a passage'], [55, 'about one passage'],
    [80, 'passage and a half'], [110, 'two passages'], [130, '2.5 passages'], [150, '3 passages'],
  ])('%i words of a 50-word passage: %s', (words, note) => expect(wordsNote(words, 50)).toBe(note));

  it.each([
    [1, 1, '1 miss · 1 correction'],
    [0, 2, '0 misses · 2 corrections'],
  ])('accuracy note %i %i', (misses, corrections, text) => expect(accuracyNote(misses, corrections)).toBe(text));

  it.each([
    ['ready', true, 30, 0, 'Start typing on your Tallowmere to begin. Backspace corrects a word. The test ends when the thirty seconds do.'],
    ['ready', false, 60, 0, 'Start typing to begin. Backspace corrects a word. The test ends when the minute does.'],
    ['paused', false, 60, 3, 'Paused. Click to continue.'],
    ['running', false, 60, 0, ''],
    ['running', false, 60, 1, 'One slip. Backspace to correct it. The needle shows the last ten seconds.'],
    ['running', false, 180, 10, 'Ten slips. Backspace to correct them. The needle shows the last ten seconds.'],
    ['running', false, 180, 11, '11 slips. Backspace to correct them. The needle shows the last ten seconds.'],
  ] as const)('hint %s', (state, device, duration, misses, text) => expect(hintLine(state, device, duration, misses)).toBe(text));

  it('writes clocks and dates from its own names', () => {
    expect([clockText(0), clockText(59.9), clockText(180), clockText(3725)]).toEqual(['0:00', '0:59', '3:00', '1:02:05']);
    expect(finishDate(new Date(2026, 2, 3, 14, 5))).toBe('Tuesday 3 March at 14:05');
    expect(finishDate(new Date(2026, 11, 19, 9, 0))).toBe('Saturday 19 December at 09:00');
  });
});

describe('classification, passages and stored lengths', () => {
  it.each([
    [8, 100, 'unknown'],
    [10, 8, 'tallowmere'],
    [10, 7, 'unknown'],
    [50, 0, 'unknown'],
  ] as const)('%i keys with %i device presses: %s', (keys, presses, kind) => expect(classifyKeyboard(keys, presses)).toBe(kind));

  it('never picks one of the last three passages and falls back to all when none is left', () => {
    const recent = ['p01', 'p02', 'p03', 'p04'];
    for (const r of [0, 0.5, 0.999999]) expect(['p02', 'p03', 'p04']).not.toContain(pickPassage(recent, () => r).id);
    expect(pickPassage([], () => 0).id).toBe('p01');
    expect(pickPassage([], () => 0.999999).id).toBe('p36');
    const two = PASSAGES.slice(0, 2);
    expect(pickPassage(['p01', 'p02'], () => 0.6, two).id).toBe('p02');
    expect(remember(['a', 'b', 'c', 'd', 'e', 'f'], 'g')).toEqual(['b', 'c', 'd', 'e', 'f', 'g']);
  });

  it('treats a stored 45 as 60', () => {
    expect(validDuration(45)).toBe(60);
    expect(validDuration(180)).toBe(180);
    expect(normalizeTypingTest({ duration_s: 45 }).duration_s).toBe(60);
  });

  it('holds 36 passages of 47–56 words whose characters type as printable ASCII', () => {
    expect(PASSAGES.map((p) => p.id)).toEqual(Array.from({ length: 36 }, (_, i) => `p${String(i + 1).padStart(2, '0')}`));
    let bytes = 0;
    for (const p of PASSAGES) {
      const words = p.text.split(/\s+/).filter(Boolean).length;
      expect(words, p.id).toBeGreaterThanOrEqual(47);
      expect(words, p.id).toBeLessThanOrEqual(56);
      expect(p.text, p.id).not.toContain('…');
      for (const ch of Array.from(p.text)) expect(foldChar(ch), `${p.id} ${ch}`).toMatch(/^[\x20-\x7e]+$/);
      bytes += new TextEncoder().encode(p.text).length;
    }
    expect(bytes).toBeGreaterThan(10_000);
    expect(bytes).toBeLessThan(11_500);
    const all = PASSAGES.map((p) => p.text).join('');
    for (const ch of ['’', '“', '—', 'é']) expect(all).toContain(ch);
  });
});
