// The page's test: the engine state driven by keys and the clock, pausing with the window, the
// next passages, and the finished result recorded into the history once the settings can be read.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { TypingTestResult, TypingTestSettings } from '../../daemon/settings-values';
import type { SettingsStatus } from '../preferences/settings-store';
import {
  appendPassage,
  backspace,
  commitWord,
  finishIfDue,
  needsMoreWords,
  newTest,
  pause,
  resume,
  typeChar,
  type TypingTestEngine,
} from './engine';
import { pickPassage, remember } from './passages';
import { classifyKeyboard, resultRecord, summarize, type KeyboardClass, type StoredResult, type TestSummary } from './score';
import { bestEarlier, validDuration } from './texts';

export const ENGINE_TICK_MS = 100;

export interface FinishedTest {
  summary: TestSummary;
  result: StoredResult;
  keyboard: KeyboardClass;
  /** The best earlier average of its length: undefined while unread, null for none. */
  best: number | null | undefined;
}

export interface TestDeps {
  now: () => number;
  random: () => number;
  onFinished?: (finished: FinishedTest) => void;
}

interface SettingsView {
  settings: TypingTestSettings | null;
  status: SettingsStatus;
  update: (change: Partial<TypingTestSettings>) => Promise<void>;
}

function freshTest(durationS: number, recent: { current: string[] }, random: () => number): TypingTestEngine {
  const passage = pickPassage(recent.current, random);
  recent.current = remember(recent.current, passage.id);
  return newTest(durationS * 1000, passage);
}

const WORD_BREAKS = new Set([' ', '\t', '\n', '\r']);

export function useTypingTest(store: SettingsView, devicePresses: () => number, deps: TestDeps) {
  const { now, random } = deps;
  const recent = useRef<string[]>([]);
  const [engine, setEngine] = useState<TypingTestEngine>(() => freshTest(validDuration(store.settings?.duration_s), recent, random));
  const [clock, setClock] = useState(() => now());
  const [pulse, setPulse] = useState(0);
  const [snap, setSnap] = useState(0);
  const [finished, setFinished] = useState<FinishedTest | null>(null);
  const keys = useRef(0);
  const pressesAtStart = useRef(0);
  const queue = useRef<FinishedTest[]>([]);
  const engineRef = useRef(engine);
  engineRef.current = engine;
  const onFinished = useRef(deps.onFinished);
  onFinished.current = deps.onFinished;

  const apply = useCallback(
    (change: (s: TypingTestEngine, t: number) => TypingTestEngine) => {
      const t = now();
      const before = engineRef.current;
      let next = change(before, t);
      if (next.committed.length > before.committed.length) setPulse((p) => p + 1);
      if (next !== before && needsMoreWords(next) && next.phase !== 'finished') {
        const passage = pickPassage(recent.current, random);
        recent.current = remember(recent.current, passage.id);
        next = appendPassage(next, passage);
      }
      if (before.phase === 'ready' && next.phase === 'running') pressesAtStart.current = devicePresses();
      engineRef.current = next;
      setEngine(next);
      setClock(t);
    },
    [now, random, devicePresses],
  );

  const typeText = useCallback(
    (text: string) => {
      for (const ch of Array.from(text)) {
        if (WORD_BREAKS.has(ch)) {
          if (engineRef.current.phase === 'running') keys.current += 1;
          apply(commitWord);
        } else if (ch >= ' ' && ch !== '\u007f') {
          const phase = engineRef.current.phase;
          if (phase === 'ready' || phase === 'running') keys.current += 1;
          apply((s, t) => typeChar(s, ch, t));
        }
      }
    },
    [apply],
  );

  const deleteBack = useCallback(() => {
    if (engineRef.current.phase === 'running') keys.current += 1;
    apply((s) => backspace(s));
  }, [apply]);

  const restart = useCallback(
    (durationS?: number) => {
      const next = freshTest(validDuration(durationS ?? store.settings?.duration_s ?? engineRef.current.durationMs / 1000), recent, random);
      keys.current = 0;
      queue.current = [];
      engineRef.current = next;
      setEngine(next);
      setFinished(null);
      setSnap((n) => n + 1);
      setClock(now());
    },
    [store.settings?.duration_s, random, now],
  );

  const pauseTest = useCallback(() => apply(pause), [apply]);
  const resumeTest = useCallback(() => apply(resume), [apply]);

  /** A new length for the waiting test. */
  const setLength = useCallback((durationS: number) => {
    const s = engineRef.current;
    if (s.phase !== 'ready') return;
    const next = { ...s, durationMs: durationS * 1000 };
    engineRef.current = next;
    setEngine(next);
  }, []);

  // The stored length reaches a waiting test once the settings load.
  const storedDuration = store.settings?.duration_s;
  useEffect(() => {
    if (storedDuration !== undefined) setLength(validDuration(storedDuration));
  }, [storedDuration, setLength]);

  // The clock, while running.
  const running = engine.phase === 'running';
  useEffect(() => {
    if (!running) return;
    const tick = setInterval(() => apply(finishIfDue), ENGINE_TICK_MS);
    return () => clearInterval(tick);
  }, [running, apply]);

  // Finishing: score, classify and queue the result for the history.
  const finishedAt = engine.finishedAt;
  useEffect(() => {
    if (finishedAt === null) return;
    const s = engineRef.current;
    const summary = summarize(s, finishedAt);
    const result = resultRecord(summary, Math.round(now()));
    const keyboard = classifyKeyboard(keys.current, devicePresses() - pressesAtStart.current);
    const done: FinishedTest = { summary, result, keyboard, best: undefined };
    setFinished(done);
    queue.current.push(done);
    onFinished.current?.(done);
  }, [finishedAt, now, devicePresses]);

  // Queued results join the history when the settings are ready, in order, in one write.
  const { settings, status, update } = store;
  const queued = finished !== null && queue.current.length > 0;
  useEffect(() => {
    if (status !== 'ready' || settings === null || queue.current.length === 0) return;
    let history = settings.history as unknown as StoredResult[];
    for (const done of queue.current.splice(0)) {
      const best = bestEarlier(history, done.result.duration_s);
      setFinished((shown) => (shown === done ? { ...done, best } : shown));
      history = [done.result, ...history].slice(0, 10);
    }
    void update({ history: history as unknown as TypingTestResult[] });
  }, [status, settings, update, queued]);

  return { engine, clock, pulse, snap, finished, typeText, deleteBack, restart, pauseTest, resumeTest, setLength };
}
