import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ToastProvider } from '../../kit';
import { SoftwareCard, type SoftwareCardProps } from './family-software-section';
import type { OfflineStatus } from './offline-view';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const DEVICE = { device_id: 'h1', family: 'smart-hearthdeck', display_name: 'Study' };
// Not supported: no check runs, so every status request below is the card's own refresh.
const gated: OfflineStatus = { supported: false, gate_reason: 'battery_low' };
const running: OfflineStatus = { supported: false, running: true };
const installing: OfflineStatus = { supported: false, device_state: 'installing' };
const quiet: OfflineStatus = { supported: false, device_state: 'idle' };

describe('SOFTWARE card refreshes', () => {
  // The answers the status gives in turn (the last one repeats), and the times after the first
  // answer at which the card asks again.
  const cases: [string, OfflineStatus[], number[]][] = [
    ['every 3000 ms while gated', [gated], [3000, 6000, 9000]],
    ['every 5000 ms while running', [running], [5000, 10000]],
    ['every 5000 ms while the device is busy', [installing], [5000, 10000]],
    ['never while quiet', [quiet], []],
    ['until the gate lifts', [gated, gated, quiet], [3000, 6000]],
    ['until the update is over', [running, quiet], [5000]],
  ];
  it.each(cases)('%s', async (_name, answers, expected) => {
    const asked: number[] = [];
    const start = Date.now();
    const api = {
      offlineUpdateStatus: vi.fn(async () => {
        asked.push(Date.now() - start);
        return answers[Math.min(asked.length - 1, answers.length - 1)];
      }),
      subscribeOfflineUpdate: vi.fn(async () => async () => {}),
      offlineUpdateCheck: vi.fn(async () => ({})),
    } as unknown as SoftwareCardProps['api'];
    render(
      <ToastProvider>
        <SoftwareCard api={api} device={DEVICE} label="Hearthdeck" epoch={1} />
      </ToastProvider>,
    );
    // The first answer rendered, then ten seconds a second at a time, so each answer is rendered
    // before the clock moves on.
    await act(async () => {});
    for (let second = 0; second < 10; second += 1) await act(async () => vi.advanceTimersByTimeAsync(1000));
    expect(asked).toEqual([0, ...expected]);
  });
});

describe('SOFTWARE card after an update ends', () => {
  // A card whose status answers `status.current` (a pending promise holds the answer back) and
  // whose events the test sends; starting an update fails.
  function mount(initial: OfflineStatus, check: object) {
    const status: { current: OfflineStatus | Promise<OfflineStatus> } = { current: initial };
    let send: (event: unknown) => void = () => {};
    const api = {
      offlineUpdateStatus: vi.fn(async () => status.current),
      subscribeOfflineUpdate: vi.fn(async (_id: string, handler: (event: unknown) => void) => {
        send = handler;
        return async () => {};
      }),
      offlineUpdateCheck: vi.fn(async () => check),
      offlineUpdateStart: vi.fn(async () => {
        throw new Error('server refused');
      }),
    } as unknown as SoftwareCardProps['api'];
    const { container } = render(
      <ToastProvider>
        <SoftwareCard api={api} device={DEVICE} label="Hearthdeck" epoch={1} />
      </ToastProvider>,
    );
    return {
      status,
      send: (event: unknown) => act(async () => send(event)),
      text: () => container.querySelector('.qm-sw-text')?.textContent,
      press: (label: string) => act(async () => [...container.querySelectorAll('button')].find((b) => b.textContent === label)!.click()),
    };
  }
  const settle = () => act(async () => vi.advanceTimersByTimeAsync(0));
  const idle: OfflineStatus = { supported: true, device_state: 'idle', from_version: '1.0.0' };

  it('reads the status asked after a "done" event as newer than it: a rollback is not shown as an update', async () => {
    const card = mount(idle, { upgrade_available: false, from_version: '1.0.0' });
    await settle();
    card.status.current = { ...idle, last_result: { result: 'rolled_back', version: '2.0.0' } };
    await card.send({ device_id: 'h1', phase: 'done', to_version: '2.0.0' });
    await settle();
    expect(card.text()).toBe('The update to 2.0.0 didn’t take. Your Hearthdeck couldn’t start with it and went back to its previous system.');
  });

  it('puts the earlier event back as it was when a start fails', async () => {
    const card = mount(idle, { upgrade_available: true, to_version: '2.0.0', from_version: '1.0.0' });
    await settle();
    // A stop that a newer offer replaces is not shown once the status has said so.
    card.status.current = { ...idle, server_verdict: { reason: null, replaces_stop: true } };
    await card.send({ device_id: 'h1', phase: 'failed', reason: 'server_unavailable', to_version: '2.0.0' });
    await settle();
    const offer = 'Update available: 2.0.0. Install it from this computer — your Hearthdeck doesn’t need Wi-Fi.';
    expect(card.text()).toBe(offer);
    card.status.current = new Promise(() => {});
    await card.press('Update from this computer');
    await settle();
    expect(card.text()).toBe(offer);
  });
});
