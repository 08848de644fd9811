import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../cloud/rest-request';
import { readPresence } from './family-hooks';
import { settingWriter, NOT_AVAILABLE_YET, withStored, familyDefaults } from './family-settings';
import { createFamilyStore } from './family-store';
import { seenRecently, syncStateWords } from './seen-recently';

const NOW = Date.parse('2026-05-01T12:00:00Z');
const at = (secondsAgo: number) => new Date(NOW - secondsAgo * 1000).toISOString();

describe('presence and sync state', () => {
  it.each([
    [61, true, 'Online now'],
    [64, true, 'Online now'],
    [66, false, 'Last synced just now'],
    [70, false, 'Last synced just now'],
    [100, false, 'Last synced 1 minute ago'],
    [150, false, 'Last synced 2 minutes ago'],
    [3600, false, 'Last synced 1 hour ago'],
    [2 * 86400, false, 'Last synced 2 days ago'],
    [-5 * 60, true, 'Online now'],
    [-20 * 60, false, 'Last synced just now'],
    [40 * 86400, false, 'Last synced Mar 22, 2026'],
  ])('seen %i s ago: online %s, "%s"', (ago, online, words) => {
    expect(seenRecently(at(ago), NOW)).toBe(online);
    expect(syncStateWords(at(ago), NOW)).toEqual({ online, text: words });
  });

  it.each([[''], ['yesterday'], [null]])('%s reads "Never synced"', (lastSeen) => {
    expect(syncStateWords(lastSeen, NOW)).toEqual({ online: false, text: 'Never synced' });
  });

  it('marks families in the cloud’s naming; nothing while signed out or behind the password gap', async () => {
    const devices = [
      { family: 'smart-hearthdeck', lastSeen: at(10) },
      { family: 'nimbo', lastSeen: at(66) },
      { family: 'marrowin', lastSeen: at(-300) },
    ];
    const deps = { ensureLoaded: async () => {}, isSignedIn: () => true, needsPasswordSignIn: () => false, getDevices: async () => devices, now: () => NOW };
    expect(await readPresence(deps)).toEqual({ quillmoor: true, marrowin: true });
    expect(await readPresence({ ...deps, needsPasswordSignIn: () => true })).toEqual({});
    expect(await readPresence({ ...deps, isSignedIn: () => false })).toEqual({});
  });
});

describe('the device-family store', () => {
  function setUp(answers: (() => Promise<unknown>)[]) {
    const state = { signedIn: true, gap: false };
    const getDeviceFamilies = vi.fn(() => answers.shift()!());
    const store = createFamilyStore({ getDeviceFamilies, isSignedIn: () => state.signedIn, needsPasswordSignIn: () => state.gap });
    return { store, state, getDeviceFamilies };
  }

  it('shares a pending load and answers the loaded list after', async () => {
    const { store, getDeviceFamilies } = setUp([async () => ({ families: [{ family: 'nimbo', count: 2 }] })]);
    const [a, b] = await Promise.all([store.load(), store.load()]);
    expect(a).toEqual([{ family: 'nimbo', count: 2 }]);
    expect(b).toEqual(a);
    await store.load();
    expect(getDeviceFamilies).toHaveBeenCalledTimes(1);
    expect(store.snapshot().status).toBe('ready');
  });

  it('the password gap answers an empty ready list, and the next sign-in that closes it reads again', async () => {
    const { store, state, getDeviceFamilies } = setUp([
      async () => {
        state.gap = true;
        throw new ApiError(403, { error: 'password_signin_required' });
      },
      async () => ({ families: [{ family: 'marrowin', count: 1 }] }),
    ]);
    await store.load();
    expect(store.snapshot()).toEqual({ families: [], status: 'ready', passwordGap: true });
    store.afterSignIn();
    expect(getDeviceFamilies).toHaveBeenCalledTimes(1);
    state.gap = false;
    store.afterSignIn();
    await vi.waitFor(() => expect(store.snapshot().families).toEqual([{ family: 'marrowin', count: 1 }]));
    expect(store.snapshot().passwordGap).toBe(false);
  });

  it('a failure while signed out resets the store; otherwise it is an error', async () => {
    const { store, state } = setUp([
      async () => {
        throw new ApiError(500);
      },
      async () => {
        state.signedIn = false;
        throw new ApiError(401);
      },
    ]);
    await expect(store.load()).rejects.toBeInstanceOf(ApiError);
    expect(store.snapshot().status).toBe('error');
    await expect(store.retry()).rejects.toBeInstanceOf(ApiError);
    expect(store.snapshot()).toEqual({ families: null, status: 'disabled', passwordGap: false });
  });
});

describe('family settings', () => {
  it('two quick writes go out in order even when the first fails; the feature gate has its own text', async () => {
    const sent: string[] = [];
    let releaseFirst!: () => void;
    const write = vi.fn((changes: Record<string, unknown>) => {
      const key = Object.keys(changes)[0]!;
      sent.push(`start ${key}`);
      if (key === 'font_size')
        return new Promise((_, reject) => (releaseFirst = () => reject(new ApiError(403, { code: 'feature_not_available', field: 'font_size' }))));
      return Promise.resolve({ values: changes });
    });
    const save = settingWriter(write);
    const first = save({ font_size: 'small' });
    const second = save({ blank_screensaver: true });
    await vi.waitFor(() => expect(sent).toEqual(['start font_size']));
    await new Promise((r) => setTimeout(r, 5));
    expect(sent).toEqual(['start font_size']);
    releaseFirst();
    await expect(first).rejects.toThrow(NOT_AVAILABLE_YET);
    await expect(second).resolves.toEqual({ values: { blank_screensaver: true } });
    expect(sent).toEqual(['start font_size', 'start blank_screensaver']);
  });

  it('stored values lie over the defaults; the Nimbo has no simple screensaver', () => {
    expect(familyDefaults('nimbo')).not.toHaveProperty('blank_screensaver');
    expect(withStored(familyDefaults('marrowin'), { font_size: 'small', languages: ['fr'], blank_screensaver: 'yes', unknown: 1 })).toEqual({
      font_size: 'small',
      require_password_on_resume: false,
      blank_screensaver: false,
      english_keyboard_layout: true,
      languages: ['fr'],
    });
  });
});

describe('the rail’s families', () => {
  it('known owned families once each, with presence words by poll status', async () => {
    const { knownOwnedCodes, presenceState } = await import('./account-families');
    expect(
      knownOwnedCodes([
        { family: 'smart-hearthdeck', count: 1 },
        { family: 'quillmoor', count: 2 },
        { family: 'marrowin', count: 0 },
        { family: 'toaster', count: 1 },
        { family: 'nimbo', count: 1 },
      ]),
    ).toEqual(['quillmoor', 'nimbo']);
    expect([presenceState(true, 'unavailable'), presenceState(false, 'live'), presenceState(false, 'unavailable'), presenceState(false, 'loading')]).toEqual([
      'online',
      'offline',
      'failed',
      'loading',
    ]);
  });
});
