import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CommandGates, makeInvokeCommand, makeListenHostEvent, makeSubscribeTopic } from './adapters';
import { createApis } from './apis';
import { activeDeviceOf, DaemonLink, inFlightAfterConnect } from './daemon-link';
import { FailureLog } from './failures';
import type { HostPort } from './host-port';
import { createDaemonInstance } from './instance';
import { FakeSocket, handshakeAnswer } from './test-socket';

const tallowmere = { device_id: 'tm-1', family: 'tallowmere' };
const nimbo = { device_id: 'nb-1', family: 'nimbo' };

const listened: string[] = [];

function makeLink(shell = true, pagePath = '/') {
  const host: HostPort = {
    invoke: async (command) => (command === 'daemon_ws_endpoint' ? { url: 'ws://127.0.0.1:1/', token: null } : null),
    listen: async (event) => {
      listened.push(event);
      return () => {};
    },
    isShell: () => shell,
  };
  const instance = createDaemonInstance({ host, pagePath, failures: new FailureLog(), client: { WebSocketImpl: FakeSocket, random: () => 0 } });
  const layer = createApis({
    invoke: makeInvokeCommand(instance.client, new CommandGates()),
    subscribe: makeSubscribeTopic(instance.client),
    client: instance.client,
    host,
    listenHostEvent: makeListenHostEvent(host.listen),
    onDaemonStatus: instance.onDaemonStatus,
  });
  const link = new DaemonLink(instance, layer, () => shell);
  const statuses: unknown[] = [];
  link.onStatus((s) => statuses.push(s));
  return { link, statuses };
}

/** Answers every request of the socket the way a small service would. */
function serve(socket: FakeSocket, devices: unknown[], installs: Record<string, unknown> = {}) {
  let answered = 0;
  return () => {
    for (const m of socket.sent.slice(answered)) {
      answered++;
      if (m.method === 'system.handshake') socket.reply(m.id, handshakeAnswer());
      else if (m.method === 'firmware.activeInstall') {
        const answer = installs[(m.params as { device_id: string }).device_id];
        if (answer === 'fail') socket.replyError(m.id, -32603, 'internal');
        else socket.reply(m.id, { event: answer ?? null });
      }
      else if (m.method === 'devices.list') socket.reply(m.id, { devices });
      else if (m.method === 'devices.activeKeyboard.subscribe') {
        socket.reply(m.id, { subscription_id: m.method });
        socket.notify('devices.activeKeyboard.event', { version: 1, value: { chosen: null, active: 'tm-2' } }, m.method);
      }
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

describe('the window\'s side of the connection', () => {
  it('follows the device list and its events, the known-devices flag, outdated devices and the active keyboard', async () => {
    const { link, statuses } = makeLink();
    link.start('main');
    link.start('main');
    expect(statuses).toEqual([{ kind: 'disconnected', reason: 'starting' }]);
    await vi.advanceTimersByTimeAsync(0);
    const socket = FakeSocket.last();
    socket.open();
    const answer = serve(socket, [nimbo, tallowmere]);
    for (let i = 0; i < 5; i++) {
      answer();
      await vi.advanceTimersByTimeAsync(0);
    }
    expect(statuses.at(-1)).toMatchObject({ kind: 'connected' });
    expect(link.view()).toMatchObject({ devicesLoaded: true, devices: [nimbo, tallowmere], keyboard: { chosen: null, active: 'tm-2' } });
    expect(socket.sent.map((m) => m.method).sort()).toEqual(
      [
        'devices.activeKeyboard.subscribe',
        'devices.known.subscribe',
        'devices.list',
        'devices.outdated.subscribe',
        'devices.subscribe',
        'firmware.activeInstall',
        'firmware.activeInstall',
        'system.handshake',
      ].sort(),
    );
    socket.notify('devices.event', { kind: 'detached', device_id: 'tm-1' }, 'devices.subscribe');
    socket.notify('devices.known.event', { version: 2, value: { tallowmere: true } }, 'devices.known.subscribe');
    socket.notify('devices.outdated.event', { version: 1, value: { units: [{ kind: 'hearthdeck' }, 'nimbo'] } }, 'devices.outdated.subscribe');
    expect(link.view()).toMatchObject({ devices: [nimbo], tallowmereKnown: true, outdatedDevices: ['hearthdeck', 'nimbo'] });

    link.chooseActiveDevice('nb-1');
    expect(link.view().keyboard.chosen).toBe('nb-1');
    await vi.advanceTimersByTimeAsync(0);
    expect(socket.sent.filter((m) => m.method === 'devices.activeKeyboard.set').map((m) => m.params)).toEqual([{ device_id: 'nb-1' }]);

    socket.drop();
    await vi.advanceTimersByTimeAsync(0);
    expect(statuses.at(-1)).toEqual({ kind: 'disconnected', reason: 'connection lost' });
    await vi.advanceTimersByTimeAsync(500);
    const again = FakeSocket.last();
    again.open();
    const answerAgain = serve(again, [nimbo]);
    for (let i = 0; i < 5; i++) {
      answerAgain();
      await vi.advanceTimersByTimeAsync(0);
    }
    expect(link.view().devices).toEqual([nimbo]);
    expect(listened).toEqual(['tray://action', 'hotkeys://action']);
    expect(again.sent.filter((m) => m.method.endsWith('.subscribe')).map((m) => m.method).sort()).toEqual([
      'devices.activeKeyboard.subscribe',
      'devices.known.subscribe',
      'devices.outdated.subscribe',
      'devices.subscribe',
    ]);
  });

  it('in the widget window connects but takes no tray or shortcut events', async () => {
    const { link } = makeLink(true, '/widget/typing-speed');
    link.start('widget');
    await vi.advanceTimersByTimeAsync(0);
    expect([FakeSocket.made.length, listened]).toEqual([1, []]);
  });

  it('does not look for the service in a browser preview', async () => {
    const { link, statuses } = makeLink(false);
    link.start('main');
    await vi.advanceTimersByTimeAsync(5000);
    expect([FakeSocket.made.length, listened]).toEqual([0, []]);
    expect(statuses).toEqual([{ kind: 'disconnected', reason: 'starting' }]);
  });

  it('tells restarts and repairs of the devices being updated', () => {
    const { link } = makeLink();
    expect(link.firmwareUpdateInFlight()).toBe(false);
    link.setUpdatingDeviceIds(new Set(['tm-1']));
    expect([link.firmwareUpdateInFlight(), [...link.view().updatingDeviceIds]]).toEqual([true, ['tm-1']]);
  });
});

describe('the devices with a firmware install in flight', () => {
  async function connect(link: DaemonLink, devices: unknown[], installs: Record<string, unknown> = {}) {
    await vi.advanceTimersByTimeAsync(0);
    const socket = FakeSocket.last();
    socket.open();
    const answer = serve(socket, devices, installs);
    for (let i = 0; i < 6; i++) {
      answer();
      await vi.advanceTimersByTimeAsync(0);
    }
    return socket;
  }
  const ids = (link: DaemonLink) => [...link.view().updatingDeviceIds].sort();

  it('follows every install event, keeps a rebooting keyboard listed and rebuilds the set at each connection', async () => {
    const { link } = makeLink();
    link.start('main');
    const socket = await connect(link, [tallowmere, nimbo], { 'tm-1': { step: 'writing', device_id: 'tm-1' } });
    expect(ids(link)).toEqual(['tm-1']);
    socket.notify('firmware.event', { device_id: 'nb-1', step: 'verifying', subscription_id: 'fw-9' });
    socket.notify('devices.event', { kind: 'detached', device_id: 'tm-1' }, 'devices.subscribe');
    expect(ids(link)).toEqual(['nb-1', 'tm-1']);
    expect(link.view().devices).toEqual([tallowmere, nimbo]);
    expect(link.firmwareUpdateInFlight()).toBe(true);

    const listsBefore = socket.sent.filter((m) => m.method === 'devices.list').length;
    socket.notify('firmware.event', { device_id: 'tm-1', step: 'done', subscription_id: 'fw-1' });
    expect(ids(link)).toEqual(['nb-1']);
    await vi.advanceTimersByTimeAsync(0);
    expect(socket.sent.filter((m) => m.method === 'devices.list').length).toBe(listsBefore + 1);

    // The next connection: the unplugged Nimbo's answer failed (it keeps its place), a listed device runs.
    socket.drop();
    await vi.advanceTimersByTimeAsync(500);
    await connect(link, [tallowmere], { 'nb-1': 'fail', 'tm-1': { step: 'erasing' } });
    expect(ids(link)).toEqual(['nb-1', 'tm-1']);
  });

  it.each([
    ['no event', new Set(['a']), { a: { event: null } }, []],
    ['an event that ended the install', new Set(['a']), { a: { event: { step: 'failed' } } }, []],
    ['a running install found', new Set<string>(), { b: { event: { step: 'activating' } } }, ['b']],
    ['a failed ask keeps a member', new Set(['a']), { a: undefined }, ['a']],
    ['a failed ask adds nobody', new Set<string>(), { a: undefined }, []],
  ])('after a connection: %s', (_, current, answers, expected) => {
    expect([...inFlightAfterConnect(current, new Map(Object.entries(answers)))]).toEqual(expected);
  });
});

describe('the active device', () => {
  const t2 = { device_id: 't2', family: 'tallowmere' };
  const t1 = { device_id: 't1', family: 'tallowmere' };
  const a0 = { device_id: 'a0', family: 'nimbo' };
  it.each([
    ['nothing connected', [], { chosen: 't1', active: 't1' }, null],
    ['the chosen device', [t1, t2, a0], { chosen: 't2', active: 't1' }, 't2'],
    ['a chosen device that is gone gives way to the service\'s', [t1, t2], { chosen: 'zz', active: 't2' }, 't2'],
    ['the smallest Tallowmere when neither is connected', [a0, t2, t1], { chosen: null, active: 'gone' }, 't1'],
    ['the smallest id without a Tallowmere', [{ device_id: 'n9', family: 'nimbo' }, a0], { chosen: null, active: null }, 'a0'],
  ])('%s', (_, devices, keyboard, expected) => {
    expect(activeDeviceOf(devices, keyboard)).toBe(expected);
  });
});
