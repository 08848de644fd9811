import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import {
  AppUpdates,
  CHECK_FAILED_TEXT,
  CHECKING_TEXT,
  INTERNAL_BUILD_TEXT,
  OUTSIDE_SHELL_TEXT,
  UP_TO_DATE_TEXT,
} from './manual-check';
import { available, fakeHost, fakeToasts } from './update-fakes';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the manual update check', () => {
  test.each([
    ['current', { kind: 'current' }, UP_TO_DATE_TEXT, { closable: true, duration: 4000 }, 0],
    ['error', { reject: 'could not fetch the update feed: the server answered HTTP status 503' }, CHECK_FAILED_TEXT,
      { status: 'error', closable: true, duration: 8000 }, 0],
    ['internal build', { kind: 'internal-build' }, INTERNAL_BUILD_TEXT, { closable: true, duration: 8000 }, 1],
  ])('%s answers one toast', async (_name, answer, text, options, pagesOpened) => {
    const toasts = fakeToasts();
    const fake = fakeHost({ check_app_update: answer });
    await new AppUpdates(fake.host, toasts.api).manualCheck();
    expect(toasts.shown.map((s) => [s.text, s.options])).toEqual([[text, options]]);
    expect(fake.opened).toHaveLength(pagesOpened);
  });

  test('outside the shell it only says so', async () => {
    const toasts = fakeToasts();
    const fake = fakeHost({}, false);
    await new AppUpdates(fake.host, toasts.api).manualCheck();
    expect(toasts.open()).toEqual([OUTSIDE_SHELL_TEXT]);
    expect(fake.calls).toEqual([]);
  });

  test('"Checking for updates…" shows only after 600 ms and a second call meanwhile does nothing', async () => {
    let finish: (value: unknown) => void = () => {};
    const toasts = fakeToasts();
    const fake = fakeHost({ check_app_update: () => new Promise((resolve) => (finish = resolve)) });
    const updates = new AppUpdates(fake.host, toasts.api);
    const first = updates.manualCheck();
    await vi.advanceTimersByTimeAsync(599);
    expect(toasts.open()).toEqual([]);
    await updates.manualCheck();
    await vi.advanceTimersByTimeAsync(1);
    expect(toasts.open()).toEqual([CHECKING_TEXT]);
    finish({ kind: 'current' });
    await first;
    expect(toasts.open()).toEqual([UP_TO_DATE_TEXT]);
    expect(fake.commands()).toEqual(['check_app_update']);
  });

  test.each([
    ['critical', { critical: true }, { notify_before_install: false }, 'Critical update: ', 'warning'],
    ['asking before installing', {}, { notify_before_install: true }, 'Update available: ', 'info'],
    ['settings unreadable count as asking', { critical: 'yes' }, { reject: 'json: trailing characters' }, 'Update available: ', 'info'],
  ])('%s offers the update', async (_name, extra, settings, prefix, status) => {
    const toasts = fakeToasts();
    const fake = fakeHost({ check_app_update: available(extra), get_update_settings: settings });
    await new AppUpdates(fake.host, toasts.api).manualCheck();
    expect(toasts.open()).toEqual([`${prefix}Quillmoor Corvane 1.0.2 — Steadier pairing.`]);
    expect(toasts.shown[0]!.options.status).toBe(status);
    expect(toasts.shown[0]!.options.action?.label).toBe('Install & restart');
    expect(toasts.shown[0]!.options.duration).toBeUndefined();
  });

  test('the offer installs with progress toasts and relaunches; a failure shows the host text', async () => {
    const toasts = fakeToasts();
    const progress = [
      { phase: 'downloading', downloadedBytes: 0, totalBytes: null },
      { phase: 'downloading', downloadedBytes: 10, totalBytes: 100 },
      { phase: 'downloading', downloadedBytes: 15, totalBytes: 100 },
      { phase: 'verifying', downloadedBytes: 100, totalBytes: 100 },
    ] as const;
    let fail = true;
    const fake = fakeHost({
      check_app_update: available({ critical: true }),
      get_update_settings: { notify_before_install: false },
      install_app_update: async () => {
        progress.forEach((p) => fake.listeners.forEach((l) => l(p)));
        if (fail) throw new Error('command install_app_update is not available in this build yet');
        return null;
      },
      'plugin:process|restart': null,
    });
    await new AppUpdates(fake.host, toasts.api).manualCheck();
    toasts.shown[0]!.options.action!.onClick();
    await vi.runAllTimersAsync();
    expect(toasts.shown.map((s) => s.text).slice(1)).toEqual([
      'Preparing Quillmoor Corvane 1.0.2…',
      'Quillmoor Corvane 1.0.2: Downloading… Keep Corvane open.',
      'Quillmoor Corvane 1.0.2: Downloading 10%… Keep Corvane open.',
      'Quillmoor Corvane 1.0.2: Verifying… Keep Corvane open.',
      'Couldn’t install the update: command install_app_update is not available in this build yet',
    ]);
    expect(toasts.open()).toEqual([
      'Critical update: Quillmoor Corvane 1.0.2 — Steadier pairing.',
      'Couldn’t install the update: command install_app_update is not available in this build yet',
    ]);
    expect(fake.listeners).toEqual([]);
    expect(fake.calls.find((c) => c.command === 'install_app_update')?.args).toEqual({ firmwareUpdateInFlight: false });

    fail = false;
    toasts.shown[0]!.options.action!.onClick();
    await vi.runAllTimersAsync();
    expect(fake.commands().at(-1)).toBe('plugin:process|restart');
  });

  test('silent installs at once and says installed; the same version again is already installed', async () => {
    const toasts = fakeToasts();
    const fake = fakeHost({
      check_app_update: available(),
      get_update_settings: { notify_before_install: false },
      install_app_update: null,
    });
    const updates = new AppUpdates(fake.host, toasts.api);
    await updates.manualCheck();
    expect(toasts.open()).toEqual(['Quillmoor Corvane 1.0.2 — Steadier pairing. — installed']);
    expect(toasts.shown.at(-1)!.options.action?.label).toBe('Restart now');
    await updates.manualCheck();
    expect(toasts.open()).toEqual(['Quillmoor Corvane 1.0.2 — Steadier pairing. — already installed']);
    expect(fake.commands().filter((c) => c === 'install_app_update')).toHaveLength(1);
  });
});
