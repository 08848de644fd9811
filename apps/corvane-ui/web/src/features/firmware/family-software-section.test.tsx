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
