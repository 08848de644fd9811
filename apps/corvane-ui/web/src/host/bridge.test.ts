import { afterEach, describe, expect, it } from 'vitest';
import { HostUnavailableError, installBridge, invoke, isHostShell, listen } from './bridge';

describe('host bridge', () => {
  afterEach(() => installBridge(null));

  it('refuses commands outside the shell and listens to nothing', async () => {
    expect(isHostShell()).toBe(false);
    await expect(invoke('host_os')).rejects.toBeInstanceOf(HostUnavailableError);
    const unlisten = await listen('tray://action', () => {});
    expect(typeof unlisten).toBe('function');
  });

  it('routes calls to an installed bridge', async () => {
    installBridge({
      windowLabel: 'main',
      invoke: async <T,>(command: string) => command as T,
      listen: async () => () => {},
    });
    expect(isHostShell()).toBe(true);
    await expect(invoke('host_os')).resolves.toBe('host_os');
  });
});
