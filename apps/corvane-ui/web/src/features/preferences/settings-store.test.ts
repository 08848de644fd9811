import { describe, expect, it, vi } from 'vitest';
import {
  TYPING_SPEED_FALLBACK,
  TYPING_TEST_FALLBACK,
  normalizeTelemetry,
  normalizeTypingSpeed,
  normalizeTypingTest,
  type TypingSpeedSettings,
  type TypingTestSettings,
} from '../../daemon/settings-values';
import { SettingsStore, type SettingsSource } from './settings-store';

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}

function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

async function flush(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}

/** A source whose every call waits for the test to answer it. */
function scriptedSource<T>(withPatch: boolean) {
  const reads: Deferred<T>[] = [];
  const writes: { kind: 'set' | 'patch'; value: unknown; answer: Deferred<unknown> }[] = [];
  let publish: ((value: T) => void) | null = null;
  const write = (kind: 'set' | 'patch') => (value: unknown) => {
    const answer = deferred<unknown>();
    writes.push({ kind, value, answer });
    return answer.promise;
  };
  const source: SettingsSource<T> = {
    get: () => {
      const d = deferred<T>();
      reads.push(d);
      return d.promise;
    },
    set: write('set'),
    ...(withPatch
      ? {
          patch: write('patch'),
          subscribe: (listener: (value: T) => void) => {
            publish = listener;
            return () => {
              publish = null;
            };
          },
        }
      : {}),
  };
  return { source, reads, writes, publish: (value: T) => publish?.(value) };
}

function speedStore(withPatch = true) {
  const s = scriptedSource<TypingSpeedSettings>(withPatch);
  const warn = vi.fn();
  const store = new SettingsStore(s.source, TYPING_SPEED_FALLBACK, normalizeTypingSpeed, warn);
  return { ...s, store, warn };
}

describe('normalizers', () => {
  const entry = (at: unknown) => ({ finished_at_ms: at, wpm: 50 });

  it('shows a duration outside the choices as 60 and keeps the ten newest finished results', () => {
    const history = [...Array.from({ length: 14 }, (_, i) => entry(1000 + i)), { wpm: 9 }, entry(Number.NaN), entry('7')];
    const settings = normalizeTypingTest({ duration_s: 45, history });
    expect(settings.duration_s).toBe(60);
    expect(settings.history.map((h) => h.finished_at_ms)).toEqual([1013, 1012, 1011, 1010, 1009, 1008, 1007, 1006, 1005, 1004]);
    expect(settings.chime).toBe(true);
  });

  it.each([
    [undefined, { duration_s: 60, history: [], chime: true }],
    [{ duration_s: 180, chime: false }, { duration_s: 180, history: [], chime: false }],
    [{ duration_s: 30, history: 'x' }, { duration_s: 30, history: [], chime: true }],
  ])('typing test %j reads as %j', (raw, expected) => {
    expect(normalizeTypingTest(raw)).toEqual(expected);
  });

  it.each([
    [null, { widget: false, menu_bar: true }],
    [{ widget: 'yes', menu_bar: 0 }, { widget: false, menu_bar: true }],
    [{ widget: true, menu_bar: false }, { widget: true, menu_bar: false }],
  ])('typing speed %j reads as %j', (raw, expected) => {
    expect(normalizeTypingSpeed(raw)).toEqual(expected);
  });

  it.each([
    [{}, { crash_reports: false, usage_telemetry: false }],
    [{ crash_reports: 1, usage_telemetry: true }, { crash_reports: false, usage_telemetry: true }],
  ])('telemetry %j reads as %j', (raw, expected) => {
    expect(normalizeTelemetry(raw)).toEqual(expected);
  });
});

describe('settings store', () => {
  it('sends only the changed member, and a second change after the first write has finished', async () => {
    const h = speedStore();
    void h.store.load();
    h.reads[0]!.resolve({ widget: false, menu_bar: true });
    await flush();
    const first = h.store.update({ widget: true });
    const second = h.store.update({ menu_bar: false });
    await flush();
    expect(h.writes.map((w) => [w.kind, w.value])).toEqual([['patch', { widget: true }]]);
    h.writes[0]!.answer.resolve(null);
    await first;
    await flush();
    expect(h.writes.map((w) => [w.kind, w.value])).toEqual([
      ['patch', { widget: true }],
      ['patch', { menu_bar: false }],
    ]);
    h.writes[1]!.answer.resolve(null);
    await second;
    expect(h.store.get()).toEqual({ widget: true, menu_bar: false });
  });

  it('keeps a change being written over an old published value, then shows the next one as published', async () => {
    const h = speedStore();
    void h.store.load();
    h.reads[0]!.resolve({ widget: false, menu_bar: true });
    await flush();
    const change = h.store.update({ widget: true });
    await flush();
    h.publish({ widget: false, menu_bar: true });
    expect(h.store.get()).toEqual({ widget: true, menu_bar: true });
    h.writes[0]!.answer.resolve(null);
    await change;
    h.publish({ widget: false, menu_bar: false });
    expect(h.store.get()).toEqual({ widget: false, menu_bar: false });
  });

  it('lays a change made before the first read over the value read', async () => {
    const h = speedStore();
    const seen: unknown[] = [];
    h.store.subscribe(() => seen.push(h.store.view()));
    void h.store.load();
    const change = h.store.update({ widget: true });
    expect(h.store.view()).toEqual({ value: { widget: true, menu_bar: true }, status: 'loading' });
    h.reads[0]!.resolve({ widget: false, menu_bar: false });
    await flush();
    expect(h.store.view()).toEqual({ value: { widget: true, menu_bar: false }, status: 'ready' });
    expect(h.writes.map((w) => w.value)).toEqual([{ widget: true }]);
    h.writes[0]!.answer.resolve(null);
    await change;
    expect(seen).toEqual([
      { value: { widget: true, menu_bar: true }, status: 'loading' },
      { value: { widget: true, menu_bar: false }, status: 'ready' },
    ]);
  });

  it('shows the fallback with local changes when the first read fails, and reads again on retry', async () => {
    const h = speedStore();
    void h.store.load();
    h.reads[0]!.reject(new Error('closed'));
    await flush();
    expect(h.store.view()).toEqual({ value: { widget: false, menu_bar: true }, status: 'failed' });
    void h.store.load();
    expect(h.reads).toHaveLength(1);
    const retried = h.store.retry();
    expect(h.store.status()).toBe('loading');
    h.reads[1]!.resolve({ widget: true, menu_bar: true });
    await retried;
    expect(h.store.view()).toEqual({ value: { widget: true, menu_bar: true }, status: 'ready' });
  });

  it('logs a failed write and leaves the shown value until the service publishes one', async () => {
    const h = speedStore();
    void h.store.load();
    h.reads[0]!.resolve({ widget: false, menu_bar: true });
    await flush();
    const change = h.store.update({ widget: true });
    await flush();
    const failure = new Error('busy');
    h.writes[0]!.answer.reject(failure);
    await change;
    expect(h.warn.mock.calls).toEqual([['settings: could not persist change', failure]]);
    expect(h.store.get()).toEqual({ widget: true, menu_bar: true });
    h.publish({ widget: false, menu_bar: true });
    expect(h.store.get()).toEqual({ widget: false, menu_bar: true });
  });

  it('ignores a read that answers after a reset', async () => {
    const h = speedStore();
    void h.store.load();
    h.store.reset();
    h.reads[0]!.resolve({ widget: true, menu_bar: true });
    await flush();
    expect(h.store.view()).toEqual({ value: null, status: 'loading' });
  });
});

describe('settings store without patch (browser preview)', () => {
  function testStore() {
    const s = scriptedSource<TypingTestSettings>(false);
    const warn = vi.fn();
    const store = new SettingsStore(s.source, TYPING_TEST_FALLBACK, normalizeTypingTest, warn);
    return { ...s, store, warn };
  }

  it('writes the whole normalized value', async () => {
    const h = testStore();
    void h.store.load();
    h.reads[0]!.resolve({ duration_s: 30, history: [], chime: true });
    await flush();
    const change = h.store.update({ chime: false });
    await flush();
    h.writes[0]!.answer.resolve(null);
    await change;
    expect(h.writes.map((w) => [w.kind, w.value])).toEqual([['set', { duration_s: 30, history: [], chime: false }]]);
  });

  it('keeps a change for the session only when the read before its write fails', async () => {
    const h = testStore();
    const change = h.store.update({ duration_s: 180 });
    await flush();
    h.reads[0]!.reject(new Error('unreadable'));
    await flush();
    h.reads[1]!.reject(new Error('unreadable'));
    await change;
    expect(h.writes).toEqual([]);
    expect(h.warn.mock.calls.map((c) => c[0])).toEqual(['settings: file unreadable; change kept for this session only']);
    expect(h.store.view()).toEqual({ value: { duration_s: 180, history: [], chime: true }, status: 'failed' });
  });
});
