import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { ApiError, NetworkError } from '../../cloud/errors';
import { daemonValue } from '../../app/daemon-fixture';
import { DaemonContext, type DeviceRecord } from '../../app/daemon-seam';
import type { TypingTestSettings } from '../../daemon/settings-values';
import { ToastProvider } from '../../kit';
import type { SettingsSource } from '../preferences/settings-store';
import { PASSAGES } from './passages';
import { canPostToProfile, postBody, postFailureText, TimedCache } from './profile-post';
import type { ProfileDeps } from './test-actions';
import { TypingTestPage } from './typing-test-page';

const account = vi.hoisted(() => ({ status: 'signed-out' as 'signed-in' | 'signed-out' }));
vi.mock('../account/account-provider', () => ({ useAccount: () => ({ status: account.status }) }));

const T0 = Date.UTC(2026, 2, 3, 14, 5, 0);
const now = () => Date.now();
const random = () => 0; // always the first passage not recently used

function memorySource(initial: TypingTestSettings | Error): SettingsSource<TypingTestSettings> & { written: TypingTestSettings[] } {
  let value = initial;
  const written: TypingTestSettings[] = [];
  return {
    written,
    get: async () => {
      if (value instanceof Error) throw value;
      return value;
    },
    set: async (next) => {
      written.push(next);
      value = next;
    },
  };
}

const capabilities = (methods: string[]) => async () => ({ supportsAll: (wanted: readonly string[]) => wanted.every((m) => methods.includes(m)) });

function profileFake(over: Partial<ProfileDeps> = {}): ProfileDeps & { posts: unknown[] } {
  const posts: unknown[] = [];
  return {
    posts,
    getCapabilities: capabilities(['typing_tests.post', 'typing_tests.get']),
    post: async (body) => {
      posts.push(body);
      return { profileUrl: 'https://sendrel.example/@me' };
    },
    openUrl: () => {},
    ...over,
  };
}

async function renderPage(source: SettingsSource<TypingTestSettings>, profile = profileFake(), devices: DeviceRecord[] = []) {
  const chime = vi.fn();
  render(
    <DaemonContext.Provider value={daemonValue({ devices, activeDeviceId: devices[0]?.device_id ?? null })}>
      <ToastProvider>
        <TypingTestPage settingsSource={source} streams={{ acquire: () => () => {} }} profile={profile} now={now} random={random} chime={chime} />
      </ToastProvider>
    </DaemonContext.Provider>,
  );
  await act(async () => {});
  return { chime, input: screen.getByLabelText('Typing test input') };
}

function press(input: HTMLElement, key: string) {
  fireEvent.keyDown(input, { key });
}

function typeWords(input: HTMLElement, text: string) {
  for (const ch of text) press(input, ch === ' ' ? ' ' : ch);
}

beforeEach(() => {
  vi.useFakeTimers({ now: T0 });
  account.status = 'signed-out';
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the typing test page', () => {
  test('a 30 s test with a corrected slip finishes with a scorecard and lands in the history', async () => {
    const source = memorySource({ duration_s: 30, history: [{ finished_at_ms: 1, duration_s: 30, average_wpm: 10 } as never], chime: true });
    const { chime, input } = await renderPage(source);
    expect(screen.getByTestId('typing-test-subline').textContent).toBe('Thirty seconds on any keyboard. The clock starts with your first key.');
    expect(screen.getByTestId('typing-test-hint').textContent).toContain('The test ends when the thirty seconds do.');

    const words = PASSAGES[0]!.text.split(' ');
    typeWords(input, `${words[0]}x `);
    expect(screen.getByTestId('typing-test-hint').textContent).toBe('One slip. Backspace to correct it. The needle shows the last ten seconds.');
    press(input, 'Backspace'); // reopen
    press(input, 'Backspace'); // the wrong "x"
    typeWords(input, ` ${words.slice(1, 6).join(' ')} `);
    expect(screen.getByTestId('typing-test-status').textContent).toContain('WORDS6 / ');
    expect(screen.getByTestId('typing-test-subline').textContent).toBe('In progress.');

    await act(async () => {
      vi.advanceTimersByTime(30_100);
    });
    expect(screen.getByTestId('typing-test-scorecard')).toBeTruthy();
    expect(screen.getByTestId('typing-test-subline').textContent).toMatch(/^Finished\. Thirty seconds, Tuesday 3 March at \d\d:\d\d\.$/);
    expect(screen.getByTestId('typing-test-cell-accuracy').textContent).toContain('1 miss · 2 corrections');
    expect(screen.getByTestId('typing-test-cell-average').textContent).toMatch(/New best|under your best|matches your best/);
    expect(chime).toHaveBeenCalledTimes(1);
    const history = source.written.at(-1)!.history;
    expect(history).toHaveLength(2);
    expect(history[0]).toMatchObject({ duration_s: 30, words: 6, misses: 1, corrections: 2 });
    expect(Number.isInteger(history[0]!.finished_at_ms)).toBe(true);
    expect(screen.getByRole('button', { name: 'Post to profile' }).hasAttribute('disabled')).toBe(true);
    expect(screen.getByText('Sign in to your Sendrel account to post this test to your profile.')).toBeTruthy();

    press(input, 'Enter');
    expect(screen.getByTestId('typing-test-page').getAttribute('data-phase')).toBe('ready');
  });

  test('Escape restarts a running test; losing the window pauses it and coming back resumes', async () => {
    const { input } = await renderPage(memorySource({ duration_s: 60, history: [], chime: false }));
    typeWords(input, 'ab');
    const page = screen.getByTestId('typing-test-page');
    expect(page.getAttribute('data-phase')).toBe('running');
    expect(screen.getByRole('radio', { name: '30 s' }).getAttribute('title')).toBe('Change the length before you start');
    act(() => void window.dispatchEvent(new Event('blur')));
    expect(page.getAttribute('data-phase')).toBe('paused');
    expect(screen.getByTestId('typing-test-hint').textContent).toBe('Paused. Click to continue.');
    act(() => void window.dispatchEvent(new Event('focus')));
    expect(page.getAttribute('data-phase')).toBe('running');
    press(input, 'Escape');
    expect(page.getAttribute('data-phase')).toBe('ready');
    expect(screen.getByTestId('typing-test-status').textContent).toContain('LEFT1:00');
  });

  test('a failed history read shows its notice and the comparison stays unread', async () => {
    const { input } = await renderPage(memorySource(new Error('no service')));
    expect(screen.getByText('Couldn’t read your typing test history. New results are saved once it can be read.')).toBeTruthy();
    typeWords(input, 'a ');
    await act(async () => {
      vi.advanceTimersByTime(61_000);
    });
    expect(screen.getByTestId('typing-test-cell-average').textContent).toContain('past results couldn’t be read');
  });

  test('signed in, a post shows Posted and its toast; a failure shows its text', async () => {
    account.status = 'signed-in';
    const profile = profileFake();
    const { input } = await renderPage(memorySource({ duration_s: 30, history: [], chime: false }), profile, [
      { device_id: 't1', family: 'tallowmere', display_name: 'Desk', capability_names: [] },
    ]);
    typeWords(input, 'The ');
    await act(async () => {
      vi.advanceTimersByTime(30_100);
    });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Post to profile' })));
    expect(screen.getByRole('button', { name: 'Posted' }).hasAttribute('disabled')).toBe(true);
    expect(screen.getByText('Posted to your profile')).toBeTruthy();
    expect(profile.posts[0]).toMatchObject({ duration_s: 30, device_family: 'tallowmere', words: 1 });
  });
});

describe('posting', () => {
  test.each([
    [new ApiError(400, { error_description: '  too fast  ' }), 'Sendrel couldn’t accept this result: too fast'],
    [new ApiError(400, {}), 'Sendrel couldn’t accept this result.'],
    [new ApiError(401), 'Your Sendrel session has expired. Sign in again, then post.'],
    [new ApiError(403, { error: 'insufficient_scope' }), 'This sign-in can’t post to your profile. Sign out and back in from Corvane, then try again.'],
    [new ApiError(403, { error: 'forbidden' }), 'Sendrel refused this post.'],
    [new ApiError(502), 'Sendrel returned HTTP 502. Try again.'],
    [new NetworkError('offline'), 'Couldn’t reach Sendrel. Check your connection and try again.'],
  ])('%s', (error, text) => expect(postFailureText(error)).toBe(text));

  test('the body carries whole non-negative numbers and the ISO finish time', () => {
    const body = postBody({ finished_at_ms: T0, duration_s: 60, average_wpm: 48.4, peak_wpm: -3, accuracy_pct: Number.NaN, words: 40, misses: 'x' as never, corrections: 1 }, null);
    expect(body).toEqual({ finished_at: '2026-03-03T14:05:00.000Z', duration_s: 60, average_wpm: 48, peak_wpm: 0, accuracy_pct: 0, words: 40, misses: 0, corrections: 1, device_family: null });
  });

  test('capabilities are kept five minutes, failures are not kept, both methods are needed', async () => {
    let t = 0;
    const cache = new TimedCache(() => t);
    const get = vi.fn(capabilities(['typing_tests.post', 'typing_tests.get']));
    expect(await canPostToProfile(get, cache)).toBe(true);
    t = 299_999;
    expect(await canPostToProfile(get, cache)).toBe(true);
    expect(get).toHaveBeenCalledTimes(1);
    t = 300_000;
    await canPostToProfile(get, cache);
    expect(get).toHaveBeenCalledTimes(2);
    expect(await canPostToProfile(capabilities(['typing_tests.post']), new TimedCache())).toBe(false);
    const failing = new TimedCache();
    expect(await canPostToProfile(() => Promise.reject(new Error('down')), failing)).toBe(false);
    expect(await canPostToProfile(get, failing)).toBe(true);
  });
});
