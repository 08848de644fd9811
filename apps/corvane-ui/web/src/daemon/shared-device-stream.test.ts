import { describe, expect, it, vi } from 'vitest';
import { SharedDeviceStreams } from './shared-device-stream';

const tick = () => new Promise((r) => setTimeout(r, 0));

function streams(fail = false) {
  const opened: string[] = [];
  const closed: string[] = [];
  const emitters = new Map<string, (e: unknown) => void>();
  const registry = new SharedDeviceStreams({
    'device.keyPresses': async (deviceId, onEvent) => {
      opened.push(deviceId);
      if (fail) throw new Error('no connection');
      emitters.set(deviceId, onEvent);
      return async () => {
        closed.push(deviceId);
      };
    },
  });
  return { registry, opened, closed, emit: (id: string, e: unknown) => emitters.get(id)?.(e) };
}

describe('sharedDeviceStream', () => {
  it('opens one subscription per device however many listen, and closes it with the last listener', async () => {
    const s = streams();
    const a: unknown[] = [];
    const b: unknown[] = [];
    const releaseA = s.registry.acquire('device.keyPresses', 'kb-1', (e) => a.push(e));
    const releaseB = s.registry.acquire('device.keyPresses', 'kb-1', (e) => b.push(e));
    const other = s.registry.acquire('device.keyPresses', 'kb-2', () => {});
    await tick();
    s.emit('kb-1', 'press');
    releaseA();
    releaseA();
    s.emit('kb-1', 'press 2');
    await tick();
    expect([s.opened, s.closed, a, b]).toEqual([['kb-1', 'kb-2'], [], ['press'], ['press', 'press 2']]);
    releaseB();
    other();
    await tick();
    expect(s.closed).toEqual(['kb-1', 'kb-2']);
    s.registry.acquire('device.keyPresses', 'kb-1', () => {});
    expect(s.opened).toEqual(['kb-1', 'kb-2', 'kb-1']);
  });

  it('forgets a subscription that failed to open, so the next listener tries again', async () => {
    const s = streams(true);
    s.registry.acquire('device.keyPresses', 'kb-1', () => {});
    await tick();
    s.registry.acquire('device.keyPresses', 'kb-1', () => {});
    expect(s.opened).toEqual(['kb-1', 'kb-1']);
  });

  it('tells each listener whether the subscription opened, and nothing once it let go', async () => {
    const heard: unknown[] = [];
    const good = streams();
    good.registry.acquire('device.keyPresses', 'kb-1', () => {}, (failure) => heard.push(failure));
    good.registry.acquire('device.keyPresses', 'kb-1', () => {}, (failure) => heard.push(failure));
    const released = good.registry.acquire('device.keyPresses', 'kb-1', () => {}, (failure) => heard.push(['late', failure]));
    released();
    const bad = streams(true);
    bad.registry.acquire('device.keyPresses', 'kb-1', () => {}, (failure) => heard.push((failure?.error as Error).message));
    await tick();
    expect(heard).toEqual([null, null, 'no connection']);
  });

  it('keeps delivering to the other listeners when one throws', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const s = streams();
    const seen: unknown[] = [];
    s.registry.acquire('device.keyPresses', 'kb-1', () => {
      throw new Error('boom');
    });
    s.registry.acquire('device.keyPresses', 'kb-1', (e) => seen.push(e));
    await tick();
    s.emit('kb-1', 1);
    expect(seen).toEqual([1]);
    expect(() => s.registry.acquire('device.nothing', 'kb-1', () => {})).toThrow('unknown device stream "device.nothing"');
  });
});
