import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CommandGates, makeInvokeCommand, makeListenHostEvent, makeSubscribeTopic } from './adapters';
import { createApis } from './apis';
import { DaemonBootLink } from './boot-link';
import { FailureLog } from './failures';
import type { HostPort } from './host-port';
import { createDaemonInstance } from './instance';
import { FakeSocket, handshakeAnswer } from './test-socket';

const tallowmere = { device_id: 'tm-1', family: 'tallowmere' };
const nimbo = { device_id: 'nb-1', family: 'nimbo' };

const listened: string[] = [];

function bootLink(shell = true) {
  const host: HostPort = {
    invoke: async (command) => (command === 'daemon_ws_endpoint' ? { url: 'ws://127.0.0.1:1/', token: null } : null),
    listen: async (event) => {
      listened.push(event);
      return () => {};
    },
    isShell: () => shell,
  };
  const instance = createDaemonInstance({ host, pagePath: '/', failures: new FailureLog(), client: { WebSocketImpl: FakeSocket, random: () => 0 } });
  const layer = createApis({
    invoke: makeInvokeCommand(instance.client, new CommandGates()),
    subscribe: makeSubscribeTopic(instance.client),
    client: instance.client,
    host,
    listenHostEvent: makeListenHostEvent(host.listen),
    onDaemonStatus: instance.onDaemonStatus,
  });
  return new DaemonBootLink(instance, layer, () => shell);
}

/** Answers every request of the socket the way a small service would. */
function serve(socket: FakeSocket, devices: unknown[]) {
  let answered = 0;
  return () => {
    for (const m of socket.sent.slice(answered)) {
      answered++;
      if (m.method === 'system.handshake') socket.reply(m.id, handshakeAnswer());
      else if (m.method === 'devices.list') socket.reply(m.id, { devices });
      else if (m.method.endsWith('.subscribe')) socket.reply(m.id, { subscription_id: m.method });
      else socket.reply(m.id, null);
    }
  };
}

beforeEach(() => {
  listened.length = 0;
  vi.useFakeTimers();
  FakeSocket.reset();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('the boot view', () => {
  it('follows status, connections, the device list and its events, and the known-devices flag', async () => {
    const link = bootLink();
    link.start();
    link.start();
    expect(link.view().status).toEqual({ kind: 'disconnected', reason: 'starting' });
    await vi.advanceTimersByTimeAsync(0);
    const socket = FakeSocket.last();
    socket.open();
    const answer = serve(socket, [nimbo, tallowmere]);
    for (let i = 0; i < 5; i++) {
      answer();
      await vi.advanceTimersByTimeAsync(0);
    }
    expect(link.view()).toMatchObject({
      status: { kind: 'connected' },
      connectEpoch: 1,
      devicesLoaded: true,
      devices: [nimbo, tallowmere],
      activeDeviceId: 'tm-1',
    });
    expect(socket.sent.map((m) => m.method).sort()).toEqual(
      ['devices.known.subscribe', 'devices.list', 'devices.outdated.subscribe', 'devices.subscribe', 'system.handshake'].sort(),
    );
    socket.notify('devices.event', { kind: 'detached', device_id: 'tm-1' }, 'devices.subscribe');
    socket.notify('devices.known.event', { version: 2, value: { tallowmere: true } }, 'devices.known.subscribe');
    socket.notify('devices.outdated.event', { version: 1, value: { units: [{ kind: 'hearthdeck' }, 'nimbo'] } }, 'devices.outdated.subscribe');
    expect(link.view()).toMatchObject({ devices: [nimbo], activeDeviceId: 'nb-1', tallowmereKnown: true, outdatedDevices: ['hearthdeck', 'nimbo'] });

    socket.drop();
    await vi.advanceTimersByTimeAsync(0);
    expect(link.view().status).toEqual({ kind: 'disconnected', reason: 'connection lost' });
    await vi.advanceTimersByTimeAsync(500);
    const again = FakeSocket.last();
    again.open();
    const answerAgain = serve(again, [nimbo]);
    for (let i = 0; i < 5; i++) {
      answerAgain();
      await vi.advanceTimersByTimeAsync(0);
    }
    expect(link.view().connectEpoch).toBe(2);
    expect(listened).toEqual(['tray://action', 'hotkeys://action']);
    expect(again.sent.filter((m) => m.method.endsWith('.subscribe')).map((m) => m.method).sort()).toEqual([
      'devices.known.subscribe',
      'devices.outdated.subscribe',
      'devices.subscribe',
    ]);
  });

  it('does not look for the service in a browser preview', async () => {
    const link = bootLink(false);
    link.start();
    await vi.advanceTimersByTimeAsync(5000);
    expect([FakeSocket.made, listened]).toEqual([[], []]);
    expect(link.view().status).toEqual({ kind: 'disconnected', reason: 'starting' });
  });
});
