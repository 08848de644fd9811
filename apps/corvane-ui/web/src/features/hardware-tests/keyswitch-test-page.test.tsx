import { createMemoryHistory, createRootRoute, createRouter, RouterProvider } from '@tanstack/react-router';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { daemonValue } from '../../app/daemon-fixture';
import { DaemonContext, type DeviceRecord } from '../../app/daemon-seam';
import { KeyswitchTestPage } from './keyswitch-test-page';
import { UNSUBSCRIBE_FAILED } from './switches';

afterEach(cleanup);

const keyboard = (id: string): DeviceRecord => ({ device_id: id, family: 'tallowmere', display_name: id, transports: [{ kind: 'usb' }] });
const BOTH = [keyboard('t1'), keyboard('t2')];

async function page(subscribeKeyswitch: (id: string, on: (e: unknown) => void) => Promise<() => Promise<void>>) {
  let select: (id: string) => void = () => {};
  function Harness() {
    const [activeDeviceId, setActiveDeviceId] = useState('t1');
    select = setActiveDeviceId;
    const value = daemonValue({ dataFreshness: 'live', devices: BOTH, activeDeviceId, apis: { devices: { subscribeKeyswitch } } });
    return (
      <DaemonContext.Provider value={value}>
        <KeyswitchTestPage />
      </DaemonContext.Provider>
    );
  }
  const router = createRouter({ routeTree: createRootRoute({ component: Harness }), history: createMemoryHistory({ initialEntries: ['/'] }) });
  render(<RouterProvider router={router} />);
  await screen.findByRole('button', { name: 'Start test' });
  return { select: (id: string) => act(() => select(id)) };
}

const flush = () => act(async () => {});
const pill = () => screen.queryByTestId('keyswitch-pill')?.textContent ?? null;

describe('keyswitch test run', () => {
  const endings: [string, 'stop' | 'device', boolean][] = [
    ['stopped, the stream ends', 'stop', true],
    ['stopped, the stream does not confirm its end', 'stop', false],
    ['another keyboard chosen, the stream ends', 'device', true],
    ['another keyboard chosen, the stream does not confirm its end', 'device', false],
  ];
  it.each(endings)('%s', async (_name, how, teardownWorks) => {
    const feeds = new Map<string, (e: unknown) => void>();
    const teardown = vi.fn(async () => {
      if (!teardownWorks) throw new Error('device gone');
    });
    const subscribe = vi.fn(async (id: string, on: (e: unknown) => void) => {
      feeds.set(id, on);
      return teardown;
    });
    const { select } = await page(subscribe);
    fireEvent.click(screen.getByRole('button', { name: 'Start test' }));
    await flush();
    expect(pill()).toBe('Listening');
    act(() => feeds.get('t1')!({ row: 0, col: 0, pressed: true }));
    expect(screen.getByTestId('keyswitch-progress').textContent).toBe('1 / 91 switches registered');

    if (how === 'stop') fireEvent.click(screen.getByRole('button', { name: 'Stop test' }));
    else select('t2');
    await flush();

    // The run ends with its own keyboard; the other one's typing is never held.
    expect([subscribe.mock.calls.map(([id]) => id), teardown.mock.calls.length, pill()]).toEqual([['t1'], 1, null]);
    expect(screen.getByRole('button', { name: how === 'stop' ? 'Resume test' : 'Start test' })).toBeTruthy();
    expect(screen.queryByText(UNSUBSCRIBE_FAILED) !== null).toBe(!teardownWorks);
  });

  const failures: [string, unknown, string][] = [
    ['with a message', new Error('device busy'), 'Couldn’t read the key matrix: device busy. Stop and start the test to retry; if it persists, reconnect Tallowmere over USB.'],
    ['without one', 'nope', 'Couldn’t read the key matrix: couldn’t start the matrix stream. Stop and start the test to retry; if it persists, reconnect Tallowmere over USB.'],
  ];
  it.each(failures)('a stream that cannot start says so %s', async (_name, failure, text) => {
    await page(() => Promise.reject(failure));
    fireEvent.click(screen.getByRole('button', { name: 'Start test' }));
    await flush();
    expect([pill(), screen.getByText(text).getAttribute('role')]).toEqual(['Stream error', 'alert']);
  });
});
