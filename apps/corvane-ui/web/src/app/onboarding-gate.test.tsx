import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installBridge, type HostBridge } from '../host/bridge';
import { DaemonContext, type DaemonValue, type DeviceRecord } from './daemon-seam';
import { daemonValue } from './daemon-fixture';
import { OnboardingGate, restartOnboarding, type OnboardingWizardProps } from './onboarding-gate';
import { RenderFailureBoundary } from './render-failure-boundary';

function view(devices: DeviceRecord[] = []): DaemonValue {
  return daemonValue({ devices, devicesLoaded: true, connectEpoch: 1 });
}

function shell(answers: Record<string, () => Promise<unknown>>) {
  const calls: [string, unknown][] = [];
  const bridge: HostBridge = {
    windowLabel: 'main',
    invoke: async <T,>(command: string, args?: Record<string, unknown>) => {
      calls.push([command, args ?? null]);
      const answer = answers[command];
      return (answer ? await answer() : null) as T;
    },
    listen: async () => () => {},
  };
  installBridge(bridge);
  return calls;
}

function Wizard({ os, onDone }: OnboardingWizardProps) {
  return (
    <button type="button" onClick={onDone}>
      wizard for {os}
    </button>
  );
}
const loadWizard = async () => ({ default: Wizard });

function mountGate(devices: DeviceRecord[] = []) {
  const tree = (d: DeviceRecord[]) => (
    <DaemonContext.Provider value={view(d)}>
      <OnboardingGate loadWizard={loadWizard}>
        <p>the pages</p>
      </OnboardingGate>
    </DaemonContext.Provider>
  );
  const result = render(tree(devices));
  return (d: DeviceRecord[]) => result.rerender(tree(d));
}

const tallowmere: DeviceRecord = { device_id: 't1', family: 'tallowmere' };

afterEach(() => {
  cleanup();
  installBridge(null);
  vi.restoreAllMocks();
});

describe('onboarding gate', () => {
  it('lets a browser preview straight through', () => {
    mountGate([tallowmere]);
    expect(screen.getByText('the pages')).toBeTruthy();
  });

  it('waits for the flag, then shows the pages when setup is complete', async () => {
    shell({ get_onboarding_complete: async () => true, host_os: async () => 'linux' });
    mountGate([tallowmere]);
    expect(screen.getByRole('status', { name: 'Starting Corvane' })).toBeTruthy();
    expect(await screen.findByText('the pages')).toBeTruthy();
  });

  it('opens setup when a Tallowmere arrives while setup is incomplete, and records it when done', async () => {
    const calls = shell({ get_onboarding_complete: async () => false, host_os: async () => 'macos' });
    const rerender = mountGate([]);
    expect(await screen.findByText('the pages')).toBeTruthy();
    rerender([tallowmere]);
    await userEvent.click(await screen.findByRole('button', { name: 'wizard for macos' }));
    expect(screen.getByText('the pages')).toBeTruthy();
    expect(calls.filter(([c]) => c === 'set_onboarding_complete')).toEqual([['set_onboarding_complete', { complete: true }]]);
  });

  it.each([
    ['the flag', { get_onboarding_complete: async () => Promise.reject(new Error('io')), host_os: async () => 'linux' }],
    ['the system', { get_onboarding_complete: async () => false, host_os: async () => Promise.reject(new Error('io')) }],
  ])('shows the pages when reading %s fails', async (_what, answers) => {
    shell(answers);
    mountGate([tallowmere]);
    expect(await screen.findByText('the pages')).toBeTruthy();
    expect(screen.queryByRole('button', { name: /wizard/ })).toBeNull();
  });

  it('shows the pages even when recording the end of setup fails', async () => {
    shell({
      get_onboarding_complete: async () => false,
      host_os: async () => 'windows',
      set_onboarding_complete: async () => Promise.reject(new Error('read-only')),
    });
    mountGate([tallowmere]);
    await userEvent.click(await screen.findByRole('button', { name: 'wizard for windows' }));
    expect(screen.getByText('the pages')).toBeTruthy();
  });

  it('can be asked to open setup again while mounted, and says when it is not', async () => {
    expect(await restartOnboarding()).toBe(false);
    shell({ get_onboarding_complete: async () => true, host_os: async () => 'linux' });
    mountGate();
    await screen.findByText('the pages');
    let answer = false;
    await act(async () => {
      answer = await restartOnboarding();
    });
    expect(answer).toBe(true);
    expect(await screen.findByRole('button', { name: 'wizard for linux' })).toBeTruthy();
    cleanup();
    expect(await restartOnboarding()).toBe(false);
  });
});

describe('render-failure boundary', () => {
  function Broken(): never {
    throw new TypeError('no layout');
  }

  it('logs and reports the failure, then offers a reload', () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const reported: unknown[] = [];
    render(
      <RenderFailureBoundary onRenderFailure={(e) => reported.push(e)}>
        <Broken />
      </RenderFailureBoundary>,
    );
    const alert = screen.getByRole('alert');
    expect(alert.querySelector('h1')?.textContent).toBe('Something went wrong');
    expect(alert.querySelector('p')?.textContent).toBe(
      'Corvane couldn’t finish rendering this screen. Reload to retry. If the error persists, restart Corvane.',
    );
    expect(screen.getByRole('button', { name: 'Reload Corvane' })).toBeTruthy();
    expect(reported).toEqual([new TypeError('no layout')]);
    const ours = logged.mock.calls.filter((c) => c[0] === 'Corvane UI crashed:');
    expect(ours).toHaveLength(1);
    expect(ours[0]?.[1]).toBeInstanceOf(TypeError);
    expect(typeof ours[0]?.[2]).toBe('string');
  });
});
