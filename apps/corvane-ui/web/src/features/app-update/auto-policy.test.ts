import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { AutoUpdatePolicy, CHECK_EVERY_MS, CHECK_SPACING_MS, IDLE_MS } from './auto-policy';
import { AppUpdates } from './manual-check';
import { available, fakeHost, fakeToasts } from './update-fakes';

type Typing = boolean | 'fails';

function setup(answers: Record<string, unknown>, typing: () => Typing = () => false) {
  const toasts = fakeToasts();
  const fake = fakeHost({ get_update_settings: { notify_before_install: false }, install_app_update: null, ...answers });
  const updates = new AppUpdates(fake.host, toasts.api);
  const policy = new AutoUpdatePolicy({
    host: fake.host,
    updates,
    inputActivity: async () => {
      const now = typing();
      if (now === 'fails') throw new Error('method not found');
      return { activelyTyping: now };
    },
  });
  policies.push(policy);
  const installs = () => fake.commands().filter((c) => c === 'install_app_update').length;
  const checks = () => fake.commands().filter((c) => c === 'check_app_update').length;
  return { toasts, fake, policy, installs, checks };
}

const policies: AutoUpdatePolicy[] = [];

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  policies.splice(0).forEach((p) => p.dispose());
  vi.useRealTimers();
});

const input = () => window.dispatchEvent(new KeyboardEvent('keydown'));

describe('the automatic update policy', () => {
  test('a critical update is offered at once whatever the setting, and only once per version', async () => {
    const { toasts, policy } = setup({ check_app_update: available({ critical: true }) });
    policy.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(toasts.shown.map((s) => [s.text, s.options.status, s.options.action?.label])).toEqual([
      ['Critical update: Quillmoor Corvane 1.0.2 — Steadier pairing.', 'warning', 'Install & restart'],
    ]);
    await vi.advanceTimersByTimeAsync(CHECK_EVERY_MS);
    expect(toasts.shown).toHaveLength(1);
  });

  test('a silent update installs after five minutes without input while nobody types', async () => {
    const { toasts, policy, installs } = setup({ check_app_update: available() });
    policy.start();
    await vi.advanceTimersByTimeAsync(IDLE_MS - 1);
    expect(installs()).toBe(0);
    expect(toasts.shown).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(installs()).toBe(1);
    expect(toasts.open()).toEqual(['Quillmoor Corvane 1.0.2 — Steadier pairing. — installed']);
  });

  test.each<[string, () => Typing]>([
    ['typing on the device', () => true],
    ['an input reading that fails', () => 'fails'],
  ])('%s postpones a silent install', async (_, typing) => {
    const { policy, installs } = setup({ check_app_update: available() }, typing);
    policy.start();
    await vi.advanceTimersByTimeAsync(IDLE_MS * 4);
    expect(installs()).toBe(0);
  });

  test('input every few minutes postpones the install until it stops', async () => {
    const { policy, installs } = setup({ check_app_update: available() });
    policy.start();
    for (let i = 0; i < 10; i++) {
      await vi.advanceTimersByTimeAsync(IDLE_MS - 30_000);
      input();
    }
    expect(installs()).toBe(0);
    await vi.advanceTimersByTimeAsync(IDLE_MS);
    expect(installs()).toBe(1);
  });

  test('a failed silent install is tried again at the next idle moment', async () => {
    let fail = true;
    const { policy, installs, toasts } = setup({
      check_app_update: available(),
      install_app_update: async () => {
        if (fail) throw new Error('no space left on device');
        return null;
      },
    });
    policy.start();
    await vi.advanceTimersByTimeAsync(IDLE_MS);
    expect(installs()).toBe(1);
    fail = false;
    await vi.advanceTimersByTimeAsync(IDLE_MS);
    expect(installs()).toBe(2);
    expect(toasts.shown.filter((s) => s.options.status === 'error')).toHaveLength(0);
  });

  test('checks are at least fifteen minutes apart; focus and visibility check again after that', async () => {
    const { policy, checks } = setup({ check_app_update: { kind: 'current' } });
    policy.start();
    await vi.advanceTimersByTimeAsync(0);
    window.dispatchEvent(new FocusEvent('focus'));
    window.dispatchEvent(new FocusEvent('focus'));
    await vi.advanceTimersByTimeAsync(CHECK_SPACING_MS - 1);
    document.dispatchEvent(new Event('visibilitychange'));
    expect(checks()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    window.dispatchEvent(new FocusEvent('focus'));
    await vi.advanceTimersByTimeAsync(0);
    expect(checks()).toBe(2);
    await vi.advanceTimersByTimeAsync(CHECK_EVERY_MS);
    expect(checks()).toBe(3);
  });

  test('after unmount nothing more happens', async () => {
    const { policy, installs, checks } = setup({ check_app_update: available() });
    policy.start();
    policy.dispose();
    await vi.advanceTimersByTimeAsync(CHECK_EVERY_MS * 2);
    window.dispatchEvent(new FocusEvent('focus'));
    expect(checks()).toBe(1);
    expect(installs()).toBe(0);
  });
});
