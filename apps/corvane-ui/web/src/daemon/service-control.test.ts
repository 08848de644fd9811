import { describe, expect, it } from 'vitest';
import type { HostPort } from './host-port';
import { FirmwareUpdateInFlightError, restartForPermissionCheckWith } from './service-control';

function deps(opts: { inFlight?: boolean; shell?: boolean; restart?: () => Promise<unknown> }) {
  const events: string[] = [];
  const host: HostPort = {
    invoke: async (command, args) => {
      events.push(`${command} ${JSON.stringify(args)}`);
      return (opts.restart ?? (async () => null))();
    },
    listen: async () => () => {},
    isShell: () => opts.shell ?? true,
  };
  return {
    events,
    deps: {
      host,
      firmwareUpdateInFlight: () => opts.inFlight ?? false,
      accessibilityStatus: async () => {
        events.push('accessibility status');
        return { status: 'granted', needed: true };
      },
      sleep: async (ms: number) => void events.push(`wait ${ms}`),
    },
  };
}

const refusal = 'Cannot restart while a firmware update is in progress on 1 device(s).';

describe('the restart for a permission check', () => {
  it('restarts, waits 1800 ms and reads the accessibility status', async () => {
    const { deps: d, events } = deps({});
    expect(await restartForPermissionCheckWith(d)).toEqual({ status: 'granted', needed: true });
    expect(events).toEqual(['restart_daemon {"firmwareUpdateInFlight":false}', 'wait 1800', 'accessibility status']);
  });

  it.each([
    ['an update in flight here', { inFlight: true }, FirmwareUpdateInFlightError, []],
    ['the host’s firmware refusal', { restart: () => Promise.reject(refusal) }, FirmwareUpdateInFlightError, ['restart_daemon']],
    ['another host failure', { restart: () => Promise.reject('restart failed: boom') }, Error, ['restart_daemon']],
  ])('fails on %s', async (_, opts, type, commands) => {
    const { deps: d, events } = deps(opts);
    const error = await restartForPermissionCheckWith(d).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(type);
    expect((error as Error).message).toBe(
      type === Error ? 'restart failed: boom' : 'A firmware update is in progress. Restarting the background service would interrupt it. Try again after the update finishes.',
    );
    expect(events.map((e) => e.split(' ')[0])).toEqual(commands);
  });

  it('ignores the failed restart in a browser preview', async () => {
    const { deps: d, events } = deps({ shell: false, restart: () => Promise.reject('no shell') });
    await restartForPermissionCheckWith(d);
    expect(events.slice(1)).toEqual(['wait 1800', 'accessibility status']);
  });
});
