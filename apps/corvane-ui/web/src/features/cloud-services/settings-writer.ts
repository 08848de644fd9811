// The cloud sync settings as the page shows and saves them: writes are optimistic and serialised
// (each write's record is built when it starts, from what the writes before it confirmed), and a
// read never overwrites the result of a write that started after it.

export type SettingsRecord = Record<string, unknown>;
export type LoadState = 'loading' | 'ready' | 'not-found' | 'failed';

export interface SettingsApi {
  /** null when the settings do not exist (404) */
  read(): Promise<SettingsRecord | null>;
  write(record: SettingsRecord): Promise<unknown>;
}

export interface Timers {
  set(fn: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

export interface WriteOutcome {
  ok: boolean;
  answer?: unknown;
  error?: unknown;
  /** this was the newest change when it ended */
  newest: boolean;
}

export interface WriterView {
  load: LoadState;
  loadError: unknown;
  /** the confirmed record overlaid by the pending values */
  shown: SettingsRecord;
  busy: boolean;
  unverified: boolean;
}

export const RETRY_READ_MS = 5_000;

const realTimers: Timers = { set: (fn, ms) => setTimeout(fn, ms), clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>) };
const isRecord = (v: unknown): v is SettingsRecord => typeof v === 'object' && v !== null && !Array.isArray(v);

export function createSettingsWriter(api: SettingsApi, timers: Timers = realTimers) {
  let confirmed: SettingsRecord = {};
  const pending = new Map<string, { value: unknown; seq: number }>();
  let chain: Promise<unknown> = Promise.resolve();
  let inFlight = 0;
  let epoch = 0;
  let seq = 0;
  let reads = 0;
  let deferredRead = false;
  let unverified = false;
  let retry: unknown = null;
  let load: LoadState = 'loading';
  let loadError: unknown = null;
  let view: WriterView = snapshotOf();
  const listeners = new Set<() => void>();

  function snapshotOf(): WriterView {
    const shown = { ...confirmed };
    for (const [key, { value }] of pending) shown[key] = value;
    return { load, loadError, shown, busy: pending.size > 0, unverified };
  }
  const changed = () => {
    view = snapshotOf();
    for (const listener of [...listeners]) listener();
  };
  const cancelRetry = () => {
    if (retry !== null) timers.clear(retry);
    retry = null;
  };

  type ReadMode = 'load' | 'repeat' | 'manual';

  /** Answers whether the answer was applied; a manual read's failure is rethrown. */
  async function read(mode: ReadMode, retries: number): Promise<boolean> {
    const number = ++reads;
    const epochAtStart = epoch;
    const writingAtStart = inFlight > 0;
    let answer: SettingsRecord | null;
    try {
      answer = await api.read();
    } catch (error) {
      if (number !== reads) return false;
      if (mode === 'load' && load === 'loading') {
        load = 'failed';
        loadError = error;
      } else {
        unverified = true;
        if (mode === 'repeat' && retries > 0) {
          cancelRetry();
          retry = timers.set(() => {
            retry = null;
            void read('repeat', retries - 1);
          }, RETRY_READ_MS);
        }
      }
      changed();
      if (mode === 'manual') throw error;
      return false;
    }
    if (number !== reads) return false;
    if (writingAtStart || inFlight > 0 || epoch !== epochAtStart) {
      // A write may have changed the settings after this answer was made.
      if (inFlight > 0) deferredRead = true;
      else return read(mode === 'load' && load === 'loading' ? 'load' : 'repeat', 1);
      return false;
    }
    cancelRetry();
    unverified = false;
    if (answer === null) {
      load = 'not-found';
      confirmed = {};
    } else {
      load = 'ready';
      confirmed = isRecord(answer) ? { ...answer } : {};
    }
    loadError = null;
    changed();
    return true;
  }

  function submit(change: SettingsRecord): Promise<WriteOutcome> {
    const number = ++seq;
    epoch++;
    inFlight++;
    for (const [key, value] of Object.entries(change)) pending.set(key, { value, seq: number });
    changed();
    const run = async (): Promise<WriteOutcome> => {
      let outcome: WriteOutcome;
      try {
        const answer = await api.write({ ...confirmed, ...change });
        const body = isRecord(answer) ? answer : {};
        for (const key of Object.keys(change)) confirmed[key] = Object.hasOwn(body, key) ? body[key] : change[key];
        for (const [key, value] of Object.entries(body)) if (!Object.hasOwn(change, key) && !pending.has(key)) confirmed[key] = value;
        outcome = { ok: true, answer, newest: false };
      } catch (error) {
        outcome = { ok: false, error, newest: false };
      }
      for (const key of Object.keys(change)) if (pending.get(key)?.seq === number) pending.delete(key);
      inFlight--;
      outcome.newest = number === seq;
      changed();
      if (inFlight === 0 && deferredRead) {
        deferredRead = false;
        void read('repeat', 1);
      }
      return outcome;
    };
    const result = chain.then(run, run);
    chain = result;
    return result;
  }

  return {
    view: () => view,
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    /** The first read, and "Try again" after it failed. */
    load(): Promise<boolean> {
      load = 'loading';
      loadError = null;
      changed();
      return read('load', 0);
    },
    /** "Try again" after a repeated read failed; its failure is the caller's to tell. */
    reread: () => read('manual', 0),
    submit,
    dispose: cancelRetry,
  };
}

export type SettingsWriter = ReturnType<typeof createSettingsWriter>;
