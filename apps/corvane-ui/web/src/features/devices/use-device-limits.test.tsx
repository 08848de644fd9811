import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DaemonContext } from '../../app/daemon-seam';
import { daemonValue } from '../../app/daemon-fixture';
import { useDeviceLimits } from './use-device-limits';

type Limits = (deviceId: string) => Promise<unknown>;

afterEach(cleanup);

function render(activeDeviceId: string | null, limits: Limits) {
  let current = activeDeviceId;
  const apis = { devices: { limits } };
  const wrapper = ({ children }: { children?: ReactNode }) => (
    <DaemonContext.Provider value={daemonValue({ activeDeviceId: current, connectEpoch: 1, apis })}>{children}</DaemonContext.Provider>
  );
  const hook = renderHook(() => useDeviceLimits(), { wrapper });
  return {
    ...hook,
    switchTo(next: string) {
      current = next;
      hook.rerender();
    },
  };
}

describe('useDeviceLimits', () => {
  it('answers the active device’s limits and asks again for another device', async () => {
    const limits = vi.fn((id: string) => Promise.resolve({ limits: { macro_max_steps: id === 'a' ? 16 : 64 } }));
    const hook = render('a', limits);
    expect(hook.result.current).toBeNull();
    await waitFor(() => expect(hook.result.current).toEqual({ macro_max_steps: 16 }));
    hook.switchTo('b');
    expect(hook.result.current).toBeNull();
    await waitFor(() => expect(hook.result.current).toEqual({ macro_max_steps: 64 }));
    expect(limits.mock.calls).toEqual([['a'], ['b']]);
  });

  it('answers none without a device, when the call fails or the answer has no limits', async () => {
    const limits = vi.fn(() => Promise.reject(new Error('busy')));
    const none = render(null, limits);
    const failed = render('a', limits);
    const odd = render('a', () => Promise.resolve({ limits: [1] }));
    await act(async () => {});
    expect([none.result.current, failed.result.current, odd.result.current]).toEqual([null, null, null]);
    expect(limits).toHaveBeenCalledTimes(1);
  });

  it('drops a late answer for the device shown before', async () => {
    let answerA: (v: unknown) => void = () => {};
    const limits = vi.fn((id: string) =>
      id === 'a' ? new Promise((resolve) => (answerA = resolve)) : Promise.resolve({ limits: { macro_max_steps: 8 } }),
    );
    const hook = render('a', limits);
    hook.switchTo('b');
    await waitFor(() => expect(hook.result.current).toEqual({ macro_max_steps: 8 }));
    await act(async () => answerA({ limits: { macro_max_steps: 99 } }));
    expect(hook.result.current).toEqual({ macro_max_steps: 8 });
  });
});
