import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { errorCodeData, errorCodeName, RpcError } from './errors';
import { FailureLog } from './failures';
import type { HostPort } from './host-port';
import { actionFailureNotice, buildMismatch, createDaemonInstance, focusBusyMessage, UI_BUILD_ID } from './instance';
import type { DaemonStatus } from './status';
import { connectNewest, FakeSocket, handshakeAnswer } from './test-socket';

type Answer = unknown | ((args: Record<string, unknown> | undefined) => unknown);

function fakeHost(answers: Record<string, Answer> = {}, shell = true) {
  const invoked: [string, Record<string, unknown> | undefined][] = [];
  const listeners = new Map<string, ((e: { payload: unknown }) => void)[]>();
  const all: Record<string, Answer> = {
    daemon_ws_endpoint: { url: 'ws://127.0.0.1:4100/', token: 'tok' },
    'plugin:notification|is_permission_granted': true,
    ...answers,
  };
  const host: HostPort = {
    invoke: async (command, args) => {
      invoked.push([command, args]);
      if (!Object.hasOwn(all, command)) return null;
      const a = all[command];
      return typeof a === 'function' ? (a as (x: unknown) => unknown)(args) : a;
    },
    listen: async (event, handler) => {
      listeners.set(event, [...(listeners.get(event) ?? []), handler]);
      return () => {};
    },
    isShell: () => shell,
  };
  return {
    host,
    invoked,
    commands: () => invoked.map((c) => c[0]),
    emit: (event: string, payload: unknown) => (listeners.get(event) ?? []).forEach((h) => h({ payload })),
    listenerCount: (event: string) => listeners.get(event)?.length ?? 0,
  };
}

function make(h: ReturnType<typeof fakeHost>, pagePath = '/') {
  return createDaemonInstance({
    host: h.host,
    pagePath,
    failures: new FailureLog(),
    client: { WebSocketImpl: FakeSocket, random: () => 0 },
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  FakeSocket.reset();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the window instance', () => {
  it('reports "starting" before it starts, then every status to every listener in order', async () => {
    const h = fakeHost();
    const d = make(h);
    const seen: string[] = [];
    d.onDaemonStatus((s) => seen.push(`a:${s.kind === 'disconnected' ? s.reason : s.kind}`));
    d.onDaemonStatus((s) => seen.push(`b:${s.kind === 'disconnected' ? s.reason : s.kind}`));
    d.startDaemonClient();
    d.startDaemonClient();
    await connectNewest();
    expect(seen).toEqual(['a:starting', 'b:starting', 'a:connected', 'b:connected']);
    const late: DaemonStatus[] = [];
    d.onDaemonStatus((s) => late.push(s));
    expect(late).toEqual([{ kind: 'connected', daemon_version: '1.0.1', channel: 'release', transport: 'ws', build_id: '1b5c7ab' }]);
    expect(h.commands().filter((c) => c === 'daemon_ws_endpoint')).toHaveLength(1);
  });

  it('asks the host to restart another service version, saying whether firmware is being written', async () => {
    const h = fakeHost();
    const d = make(h);
    d.setFirmwareUpdatesInFlight(new Set(['kb-1']));
    d.startDaemonClient();
    await connectNewest(handshakeAnswer({ daemon_version: '1.0.2' }));
    expect(h.invoked.filter((c) => c[0] === 'restart_daemon')).toEqual([['restart_daemon', { firmwareUpdateInFlight: true }]]);
  });

  it('in the typing-speed widget connects to another version without asking for a restart', async () => {
    const h = fakeHost();
    const d = make(h, '/widget/typing-speed');
    const seen: DaemonStatus[] = [];
    d.onDaemonStatus((s) => seen.push(s));
    d.startDaemonClient();
    await connectNewest(handshakeAnswer({ daemon_version: '1.0.2' }));
    expect(seen.at(-1)).toMatchObject({ kind: 'connected', daemon_version: '1.0.2' });
    expect(h.commands()).not.toContain('restart_daemon');
  });
});

describe('service control', () => {
  const refusal = 'A firmware update is in progress. Corvane will repair its background service after the update finishes.';

  it.each([
    ['repairs', 'repairService', { repair_daemon: { ok: true, message: 'repaired', action: null } }, true,
      { ok: true, message: 'repaired', action: null }],
    ['passes on a refused repair in the shell', 'repairService', { repair_daemon: () => Promise.reject(refusal) }, true,
      { ok: false, message: refusal, action: null }],
    ['answers null for a refused repair outside the shell', 'repairService', { repair_daemon: () => Promise.reject(new Error('x')) }, false,
      null],
    ['restarts', 'restartService', {}, true, { ok: true, message: 'Background service restarted — reconnecting…', action: null }],
    ['passes on a failed restart', 'restartService', { restart_daemon: () => Promise.reject(new Error('restart task failed: gone')) }, true,
      { ok: false, message: 'restart task failed: gone', action: null }],
  ] as const)('%s and reconnects at once', async (_name, fn, answers, shell, outcome) => {
    const h = fakeHost(answers, shell);
    const d = make(h);
    d.startDaemonClient();
    await connectNewest();
    d.setFirmwareUpdatesInFlight(new Set());
    await expect(d[fn]()).resolves.toEqual(outcome);
    const command = fn === 'repairService' ? 'repair_daemon' : 'restart_daemon';
    expect(h.invoked.filter((c) => c[0] === command)).toEqual([[command, { firmwareUpdateInFlight: false }]]);
    await vi.advanceTimersByTimeAsync(0);
    expect(FakeSocket.made).toHaveLength(2);
  });

  it('answers the start-up failure record, or null when the host fails', async () => {
    const record = { reason: 'port in use', at: '2026-12-19T01:00:00Z', daemon_version: '1.0.1' };
    await expect(make(fakeHost({ daemon_startup_failure: record })).fetchStartupFailure()).resolves.toEqual(record);
    await expect(make(fakeHost({ daemon_startup_failure: () => Promise.reject('no') })).fetchStartupFailure()).resolves.toBeNull();
    await expect(make(fakeHost({ open_login_items_settings: () => Promise.reject('no') })).openLoginItems()).resolves.toBeUndefined();
  });
});

describe('tray and shortcut actions', () => {
  async function connected(answers: Record<string, Answer> = {}) {
    const h = fakeHost(answers);
    const d = make(h);
    d.startDaemonClient();
    const socket = await connectNewest();
    d.listenTrayActions();
    d.listenHotkeyActions();
    d.listenTrayActions();
    await vi.advanceTimersByTimeAsync(0);
    return { h, d, socket };
  }

  it('listens once per page and calls the method of a known id with empty parameters', async () => {
    const { h, socket } = await connected();
    expect([h.listenerCount('tray://action'), h.listenerCount('hotkeys://action')]).toEqual([1, 1]);
    h.emit('tray://action', 'timer.start');
    h.emit('hotkeys://action', 'wordometer.toggle');
    await vi.advanceTimersByTimeAsync(0);
    expect(socket.sent.slice(1).map((m) => [m.method, m.params])).toEqual([
      ['timer.start', {}],
      ['wordometer.toggle', {}],
    ]);
  });

  it.each([
    ['tray://action', 'timer.toggle', '[tray] ignoring unknown action: timer.toggle'],
    ['hotkeys://action', 'timer.start', '[hotkeys] ignoring unknown action: timer.start'],
  ])('%s drops %s', async (event, id, warning) => {
    const { h, socket } = await connected();
    h.emit(event, id);
    await vi.advanceTimersByTimeAsync(0);
    expect(console.warn).toHaveBeenCalledWith(warning);
    expect(socket.sent.map((m) => m.method)).toEqual(['system.handshake']);
  });

  it.each([
    ['tray://action', 'timer.pause', -32000, '[tray] action timer.pause failed', 'Timer', 'Couldn’t pause the timer. Check that the Tallowmere is connected.'],
    ['tray://action', 'wordometer.reset', -32000, '[tray] action wordometer.reset failed', 'Wordometer',
      'Couldn’t reset the wordometer. Check that the Tallowmere is connected.'],
    ['hotkeys://action', 'timer.toggle', -32000, '[hotkeys] action timer.toggle failed', 'Timer',
      'Couldn’t start/stop the timer. Check that the Tallowmere is connected.'],
    ['tray://action', 'focus.toggleProfile', -32012, '[tray] action focus.toggleProfile failed', 'Focus', focusBusyMessage],
    ['hotkeys://action', 'focus.toggleProfile', -32000, '[hotkeys] action focus.toggleProfile failed', 'Focus', 'Couldn’t toggle your Focus Profile.'],
  ])('%s %s failing with %i warns and notifies', async (event, id, code, warning, title, body) => {
    const { h, socket } = await connected();
    h.emit(event, id);
    await vi.advanceTimersByTimeAsync(0);
    socket.replyError(socket.request(id).id, code, 'nope');
    await vi.advanceTimersByTimeAsync(0);
    expect(console.warn).toHaveBeenCalledWith(warning, expect.any(RpcError));
    expect(h.invoked.filter((c) => c[0] === 'plugin:notification|notify')).toEqual([
      ['plugin:notification|notify', { options: { title, body } }],
    ]);
  });

  it.each([
    ['granted on request', 'granted', true],
    ['refused', 'denied', false],
  ])('asks for notification permission first: %s', async (_name, answer, shown) => {
    const { h, socket } = await connected({
      'plugin:notification|is_permission_granted': false,
      'plugin:notification|request_permission': answer,
    });
    h.emit('tray://action', 'timer.reset');
    await vi.advanceTimersByTimeAsync(0);
    socket.replyError(socket.request('timer.reset').id, -1, 'no');
    await vi.advanceTimersByTimeAsync(0);
    expect(h.commands().filter((c) => c.startsWith('plugin:notification'))).toEqual([
      'plugin:notification|is_permission_granted',
      'plugin:notification|request_permission',
      ...(shown ? ['plugin:notification|notify'] : []),
    ]);
  });

  it('uses the generic texts for an id without its own', () => {
    expect(actionFailureNotice('x.y', 'tray', null)).toEqual({ title: 'Quillmoor Corvane', body: 'That action couldn’t be completed.' });
    expect(actionFailureNotice('x.y', 'shortcut', null)).toEqual({ title: 'Quillmoor Corvane', body: 'That shortcut couldn’t be completed.' });
  });
});

describe('named errors and build checks', () => {
  it.each([
    [{ code: -32002, data: { version: 4 } }, 'KEYMAP_VERSION_CONFLICT', { data: { version: 4 } }, 'KEYMAP_VERSION_CONFLICT'],
    [{ code: -32002, data: null }, 'KEYMAP_VERSION_CONFLICT', { data: undefined }, 'KEYMAP_VERSION_CONFLICT'],
    [{ code: -32012, data: 'text' }, 'FOCUS_ACTIVATION_BUSY', { data: undefined }, 'FOCUS_ACTIVATION_BUSY'],
    [{ code: -32013 }, 'KEYMAP_VERSION_CONFLICT', null, 'KEYMAP_DEVICE_BUSY'],
    [new Error('plain'), 'KEYMAP_VERSION_CONFLICT', null, null],
    ['-32002', 'KEYMAP_VERSION_CONFLICT', null, null],
  ] as const)('%j tested for %s', (error, name, data, lookup) => {
    expect(errorCodeData(error, name)).toEqual(data);
    expect(errorCodeName(error)).toBe(lookup);
  });

  it.each([
    [{ kind: 'connected', daemon_version: '1', channel: null, transport: 'ws', build_id: 'abcdef0' }, { service: 'abcdef0', app: UI_BUILD_ID }],
    [{ kind: 'connected', daemon_version: '1', channel: null, transport: 'ws', build_id: UI_BUILD_ID }, null],
    [{ kind: 'connected', daemon_version: '1', channel: null, transport: 'ws', build_id: null }, null],
    [{ kind: 'disconnected', reason: 'starting' }, null],
  ] as const)('build mismatch of %j is %j', (status, expected) => {
    expect(buildMismatch(status as DaemonStatus)).toEqual(expected);
  });
});
