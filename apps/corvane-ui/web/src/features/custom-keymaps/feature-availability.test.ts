import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Features } from '../../cloud/operations';
import { FeatureAvailabilityStore, followAvailability, type SessionState, type VisibilitySource } from './feature-availability';

const flags = (keymaps: boolean | null, nimbo: boolean | null = keymaps) => {
  const record = (k: boolean | null) => ({ keymaps: k, device_settings_firmware: true });
  return { ...record(keymaps), by_family: { quillmoor: record(keymaps), marrowin: record(keymaps), nimbo: record(nimbo) } } as Features;
};
const signedIn = (epoch = 1): SessionState => ({ signedIn: true, epoch, passwordNeeded: false });

function setUp(answers: (() => Promise<Features>)[]) {
  let now = 0;
  const fetches = vi.fn(() => (answers.shift() ?? (() => Promise.resolve(flags(true))))());
  const store = new FeatureAvailabilityStore({ fetchFeatures: fetches, now: () => now });
  return { store, fetches, advance: (ms: number) => (now += ms) };
}

function deferred() {
  let resolve!: (f: Features) => void;
  const promise = new Promise<Features>((r) => (resolve = r));
  return { promise, resolve };
}

describe('feature availability', () => {
  it.each<[string, Features, SessionState, string | null, string]>([
    ['the family’s own flag', flags(true, false), signedIn(), 'nimbo', 'closed'],
    ['the top-level flag for a family not listed', { keymaps: true, device_settings_firmware: true }, signedIn(), 'nimbo', 'open'],
    ['a null flag', flags(null), signedIn(), 'marrowin', 'unreadable'],
    ['a malformed answer', 'invalid', signedIn(), 'marrowin', 'unreadable'],
    ['a failed request', null, signedIn(), 'marrowin', 'unreadable'],
    ['a password sign-in needed', flags(true), { ...signedIn(), passwordNeeded: true }, 'marrowin', 'closed'],
    ['a family without a cloud code', flags(true), signedIn(), null, 'closed'],
  ])('reads %s', async (_, answer, session, family, state) => {
    const { store } = setUp([() => Promise.resolve(answer)]);
    await store.refresh(signedIn());
    expect(store.availability('keymaps', family, session)).toBe(state);
  });

  it('checks until an answer for this session arrives, and a newer request’s answer wins over a late older one', async () => {
    const first = deferred();
    const second = deferred();
    const { store } = setUp([() => first.promise, () => second.promise]);
    const a = store.refresh(signedIn(), true);
    const b = store.refresh(signedIn(), true);
    expect(store.availability('keymaps', 'nimbo', signedIn())).toBe('checking');
    second.resolve(flags(false));
    await b;
    first.resolve(flags(true));
    await a;
    expect(store.availability('keymaps', 'nimbo', signedIn())).toBe('closed');
    expect(store.availability('keymaps', 'nimbo', signedIn(2))).toBe('checking');
  });

  it('skips a fetch while a complete answer of this session is under 5 minutes old, and not after', async () => {
    const { store, fetches, advance } = setUp([]);
    await store.refresh(signedIn());
    advance(299_999);
    await store.refresh(signedIn());
    expect(fetches).toHaveBeenCalledTimes(1);
    advance(1);
    await store.refresh(signedIn());
    await store.refresh(signedIn(2));
    expect(fetches).toHaveBeenCalledTimes(3);
  });

  it('never skips after an incomplete answer; signed out, all flags are false without a request', async () => {
    const { store, fetches } = setUp([() => Promise.resolve(flags(null))]);
    await store.refresh(signedIn());
    await store.refresh(signedIn());
    expect(fetches).toHaveBeenCalledTimes(2);
    await store.refresh({ signedIn: false, epoch: null, passwordNeeded: false });
    expect(fetches).toHaveBeenCalledTimes(2);
    expect(store.current()?.flags).toMatchObject({ keymaps: false, device_settings_firmware: false, by_family: { nimbo: { keymaps: false } } });
  });

  it('keeps a refused family closed until an answer asked after the refusal arrives', async () => {
    const late = deferred();
    const again = deferred();
    const { store, fetches } = setUp([() => late.promise, () => again.promise]);
    const before = store.refresh(signedIn(), true);
    const refused = store.refuse('keymaps', 'nimbo', signedIn());
    late.resolve(flags(true));
    await before;
    expect(store.availability('keymaps', 'nimbo', signedIn())).toBe('closed');
    expect(store.availability('keymaps', 'marrowin', signedIn())).toBe('open');
    again.resolve(flags(true));
    await refused;
    expect(fetches).toHaveBeenCalledTimes(2);
    expect(store.availability('keymaps', 'nimbo', signedIn())).toBe('open');
    store.clear();
    expect(store.availability('keymaps', 'nimbo', signedIn())).toBe('checking');
  });
});

describe('fetch timing', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function page(): VisibilitySource & { show(): void; hide(): void } {
    let listener: (() => void) | null = null;
    const p = {
      visibilityState: 'visible' as DocumentVisibilityState,
      addEventListener: (_: 'visibilitychange', l: () => void) => (listener = l),
      removeEventListener: () => (listener = null),
      show: () => {
        p.visibilityState = 'visible';
        listener?.();
      },
      hide: () => {
        p.visibilityState = 'hidden';
        listener?.();
      },
    };
    return p;
  }

  it('fetches at once, every 60 s while visible, 250 ms after the page shows again, and stops when asked', async () => {
    const store = new FeatureAvailabilityStore({ fetchFeatures: () => Promise.resolve(flags(true)), now: () => Date.now() });
    const refresh = vi.spyOn(store, 'refresh');
    const p = page();
    const stop = followAvailability(store, signedIn(), p);
    expect(refresh).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(refresh).toHaveBeenCalledTimes(2);
    p.hide();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(refresh).toHaveBeenCalledTimes(2);
    p.show();
    await vi.advanceTimersByTimeAsync(249);
    expect(refresh).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(refresh).toHaveBeenCalledTimes(3);
    stop();
    await vi.advanceTimersByTimeAsync(600_000);
    expect(refresh).toHaveBeenCalledTimes(3);
  });

  it('a signed-out session clears what the store held', async () => {
    const store = new FeatureAvailabilityStore({ fetchFeatures: () => Promise.resolve(flags(true)), now: () => Date.now() });
    await store.refuse('keymaps', 'nimbo', signedIn());
    const stop = followAvailability(store, { signedIn: false, epoch: null, passwordNeeded: false }, page());
    stop();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.availability('keymaps', 'nimbo', signedIn())).toBe('checking');
  });
});
