import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { buildUrl, redactToken } from './address';
import { DaemonClient, type DaemonClientOptions, type Endpoint } from './client';
import { CallTimeoutError, RpcError, TransportError } from './errors';
import { FailureLog, newTraceId } from './failures';
import type { DaemonStatus } from './status';
import { connectNewest, FakeSocket, handshakeAnswer } from './test-socket';

const endpoint: Endpoint = { url: 'ws://127.0.0.1:4100/', token: 'tok' };
const UPDATE_RESTART = 'Finishing update — restarting the background service…';

interface Rig {
  client: DaemonClient;
  statuses: DaemonStatus[];
  reasons: () => string[];
  failures: FailureLog;
}

function rig(options: Partial<DaemonClientOptions> = {}): Rig {
  const statuses: DaemonStatus[] = [];
  const failures = new FailureLog();
  const client = new DaemonClient({
    resolveEndpoint: async () => endpoint,
    uiVersion: '1.0.1',
    buildId: '1b5c7ab',
    WebSocketImpl: FakeSocket,
    random: () => 0,
    failures,
    onStatus: (s) => statuses.push(s),
    ...options,
  });
  return {
    client,
    statuses,
    failures,
    reasons: () => statuses.map((s) => (s.kind === 'disconnected' ? s.reason : s.kind)),
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  FakeSocket.reset();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the address', () => {
  it.each([
    ['ws://h/', undefined, 'ws://h/'],
    ['ws://h/', null, 'ws://h/'],
    ['ws://h/', '', 'ws://h/'],
    ['ws://h/', 'abc', 'ws://h/?token=abc'],
    ['ws://h/?x=1', 'abc', 'ws://h/?x=1&token=abc'],
    ['ws://h/', 'a&b=c d', 'ws://h/?token=a%26b%3Dc%20d'],
    ['ws://h/', "-_.!~*'()é", "ws://h/?token=-_.!~*'()%C3%A9"],
  ])('%s with token %j is %s', (url, token, expected) => {
    expect(buildUrl(url, token)).toBe(expected);
  });

  it.each([
    ['failed ws://h/?token=abc&x=1 now', 'failed ws://h/?token=<redacted>&x=1 now'],
    ['ws://h/?a=1&TOKEN=abc def', 'ws://h/?a=1&TOKEN=<redacted> def'],
    [`"ws://h/?token=abc"`, `"ws://h/?token=<redacted>"`],
    ["'ws://h/?Token=x'", "'ws://h/?Token=<redacted>'"],
    ['mytoken=abc stays', 'mytoken=abc stays'],
    ['ws://h/?token=', 'ws://h/?token=<redacted>'],
  ])('redacts %s', (text, expected) => {
    expect(redactToken(text)).toBe(expected);
  });

  it('keeps the token out of a connect failure shown in the status', async () => {
    const r = rig({
      WebSocketImpl: class {
        constructor(url: string) {
          throw new SyntaxError(`The URL '${url}' is invalid.`);
        }
      } as never,
    });
    r.client.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(r.statuses[0]).toEqual({
      kind: 'disconnected',
      reason: "ws connect failed: SyntaxError: The URL 'ws://127.0.0.1:4100/?token=<redacted>' is invalid.",
    });
  });
});

describe('connecting', () => {
  it('reports "daemon not running" on the cold-start schedule until the service appears', async () => {
    let answers = 0;
    const r = rig({
      random: () => 0.5,
      resolveEndpoint: async () => (++answers <= 5 ? null : endpoint),
    });
    const times: number[] = [];
    r.client.start();
    const t0 = Date.now();
    for (let i = 0; i < 5; i++) {
      await vi.advanceTimersByTimeAsync(i === 0 ? 0 : 575);
      times.push(Date.now() - t0);
    }
    expect(r.reasons()).toEqual(Array(5).fill('daemon not running'));
    await vi.advanceTimersByTimeAsync(575);
    expect(FakeSocket.made).toHaveLength(1);
    expect(FakeSocket.last().url).toBe('ws://127.0.0.1:4100/?token=tok');
    await connectNewest();
    expect(r.statuses.at(-1)).toEqual({
      kind: 'connected',
      daemon_version: '1.0.1',
      channel: 'release',
      transport: 'ws',
      build_id: '1b5c7ab',
    });
    expect(times).toEqual([0, 575, 1150, 1725, 2300]);
  });

  it('sends the handshake with the interface version and build id', async () => {
    const r = rig();
    r.client.start();
    await vi.advanceTimersByTimeAsync(0);
    FakeSocket.last().open();
    const hs = FakeSocket.last().raw[0]!;
    expect(JSON.parse(hs)).toMatchObject({ jsonrpc: '2.0', id: 1, method: 'system.handshake' });
    expect(hs).toMatch(
      /^\{"jsonrpc":"2\.0","id":1,"method":"system\.handshake","params":\{"client_version":"1\.0\.1","client_kind":"corvane-ui","build_id":"1b5c7ab"\},"trace":"[0-9a-f]{32}"\}$/,
    );
  });

  it.each([
    ['with the default jitter source at its floor', 0, [500, 1000, 2000, 4000, 8000, 15000, 15000]],
    ['with half the jitter', 0.5, [575, 1150, 2300, 4600, 9200, 17250, 17250]],
  ])('backs off after a lost link %s', async (_name, random, expected) => {
    const r = rig({ random: () => random });
    r.client.start();
    await connectNewest();
    const delays: number[] = [];
    let lost = Date.now();
    FakeSocket.onMade = (socket) => {
      delays.push(socket.madeAt - lost);
      lost = socket.madeAt;
      socket.close();
    };
    FakeSocket.last().drop();
    await vi.advanceTimersByTimeAsync(0);
    lost = Date.now();
    await vi.advanceTimersByTimeAsync(80_000);
    expect(delays.slice(0, 7).map((d) => Math.round(d))).toEqual(expected);
    expect(r.reasons().slice(1, 3)).toEqual(['connection lost', 'connection lost']);
  });

  it('never waits more than 30 % over the delay, so never over 19 500 ms', async () => {
    const r = rig({ random: () => 0.999999 });
    r.client.start();
    await connectNewest();
    const delays: number[] = [];
    let lost = Date.now();
    FakeSocket.onMade = (socket) => {
      delays.push(socket.madeAt - lost);
      lost = socket.madeAt;
      socket.close();
    };
    FakeSocket.last().drop();
    await vi.advanceTimersByTimeAsync(0);
    lost = Date.now();
    await vi.advanceTimersByTimeAsync(120_000);
    const bases = [500, 1000, 2000, 4000, 8000, 15000, 15000, 15000];
    bases.forEach((base, i) => {
      expect(delays[i]).toBeGreaterThan(base * 1.3 - 2);
      expect(delays[i]).toBeLessThanOrEqual(base * 1.3);
    });
    expect(Math.max(...delays)).toBeLessThanOrEqual(19_500);
  });

  it('starts the back-off again from 500 ms after the next success', async () => {
    const r = rig();
    r.client.start();
    await connectNewest();
    FakeSocket.onMade = (socket) => socket.close();
    FakeSocket.last().drop();
    await vi.advanceTimersByTimeAsync(500 + 1000 + 2000);
    FakeSocket.onMade = null;
    await vi.advanceTimersByTimeAsync(4000);
    await connectNewest();
    const before = FakeSocket.made.length;
    FakeSocket.last().drop();
    await vi.advanceTimersByTimeAsync(499);
    expect(FakeSocket.made).toHaveLength(before);
    await vi.advanceTimersByTimeAsync(1);
    expect(FakeSocket.made).toHaveLength(before + 1);
  });

  it('lets a superseded attempt do nothing when its endpoint answer comes late', async () => {
    const answers: ((e: Endpoint | null) => void)[] = [];
    const r = rig({ resolveEndpoint: () => new Promise((resolve) => answers.push(resolve)) });
    r.client.start();
    r.client.retry();
    expect(answers).toHaveLength(2);
    answers[0]!({ url: 'ws://old/', token: null });
    await vi.advanceTimersByTimeAsync(0);
    expect(FakeSocket.made).toHaveLength(0);
    expect(r.statuses).toEqual([]);
    answers[1]!({ url: 'ws://new/', token: null });
    await vi.advanceTimersByTimeAsync(0);
    expect(FakeSocket.made.map((s) => s.url)).toEqual(['ws://new/']);
  });

  it.each([
    ['start', 'client started', 2],
    ['retry', 'client retried', 2],
    ['close', 'client closed', 1],
  ] as const)('%s() fails the pending calls with "%s" and leaves at most one socket open', async (action, message, sockets) => {
    const r = rig();
    r.client.start();
    const old = await connectNewest();
    const pending = r.client.call('devices.list').catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(0);
    r.client[action]();
    expect(await pending).toEqual(new TransportError(message));
    await vi.advanceTimersByTimeAsync(0);
    expect(old.readyState).toBe(3);
    expect(FakeSocket.made).toHaveLength(sockets);
    if (action !== 'close') await connectNewest();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(FakeSocket.made.filter((s) => s.readyState === 1)).toHaveLength(action === 'close' ? 0 : 1);
    expect(FakeSocket.made).toHaveLength(sockets);
  });

  it('does nothing on retry() once closed', async () => {
    const r = rig();
    r.client.start();
    await connectNewest();
    r.client.close();
    r.client.retry();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(FakeSocket.made).toHaveLength(1);
    expect(r.reasons()).toEqual(['connected']);
  });

  it('ignores the events of a socket it has replaced', async () => {
    const r = rig();
    r.client.start();
    const old = await connectNewest();
    r.client.retry();
    await vi.advanceTimersByTimeAsync(0);
    expect(old.readyState).toBe(3);
    const seen: unknown[] = [];
    r.client.onNotification('x.event', (p) => seen.push(p));
    old.notify('x.event', 1);
    expect(seen).toEqual([]);
    expect(r.reasons().filter((x) => x === 'connection lost')).toEqual([]);
    expect(FakeSocket.made).toHaveLength(2);
  });
});

describe('versions', () => {
  const newer = handshakeAnswer({ daemon_version: '1.0.2', supported_client_range: { min: '1.0.0', max: '1.0.9' } });

  it('asks for a restart three times, then connects to the mismatched service and stays', async () => {
    const restartDaemon = vi.fn(async () => null);
    const r = rig({ restartDaemon });
    r.client.start();
    for (let i = 0; i < 3; i++) {
      const socket = await connectNewest(newer);
      expect(socket.readyState).toBe(3);
      await vi.advanceTimersByTimeAsync(1000);
    }
    expect(restartDaemon).toHaveBeenCalledTimes(3);
    expect(r.reasons()).toEqual(Array(3).fill([UPDATE_RESTART, 'connection lost']).flat());
    await connectNewest(newer);
    expect(r.statuses.at(-1)).toMatchObject({ kind: 'connected', daemon_version: '1.0.2' });
    expect(restartDaemon).toHaveBeenCalledTimes(3);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(r.statuses.at(-1)?.kind).toBe('connected');
  });

  it('connects at once without a restart function (the widget)', async () => {
    const r = rig();
    r.client.start();
    await connectNewest(newer);
    expect(r.reasons()).toEqual(['connected']);
  });

  it('settles on incompatible after three failed restarts, even inside the range, until retry()', async () => {
    const restartDaemon = vi.fn(async () => {
      throw 'restart refused: ws://h/?token=abc';
    });
    const r = rig({ restartDaemon });
    r.client.start();
    for (let i = 0; i < 3; i++) {
      await connectNewest(newer);
      await vi.advanceTimersByTimeAsync(1000);
    }
    expect(r.statuses.at(-1)).toEqual({
      kind: 'incompatible-version',
      client_version: '1.0.1',
      supported_min: '1.0.0',
      supported_max: '1.0.9',
      daemon_version: '1.0.2',
    });
    expect(console.warn).toHaveBeenCalledWith('[daemon] self-heal restart failed: restart refused: ws://h/?token=<redacted>');
    const made = FakeSocket.made.length;
    await vi.advanceTimersByTimeAsync(120_000);
    expect(FakeSocket.made).toHaveLength(made);
    expect(r.statuses.at(-1)?.kind).toBe('incompatible-version');

    r.client.retry();
    await connectNewest(newer);
    expect(restartDaemon).toHaveBeenCalledTimes(4);
  });

  it.each([
    ['a two-part minimum', { min: '1.0', max: '1.0.9' }],
    ['a range above the interface', { min: '1.0.2', max: '1.0.9' }],
    ['no range', undefined],
  ])('treats %s as out of range', async (_name, range) => {
    const r = rig();
    r.client.start();
    await connectNewest(handshakeAnswer({ supported_client_range: range }));
    expect(r.statuses.at(-1)?.kind).toBe('incompatible-version');
    await vi.advanceTimersByTimeAsync(60_000);
    expect(FakeSocket.made).toHaveLength(1);
  });

  it.each([
    ['1.0.1-beta.2', '1.0.0', '1.0.1', true],
    ['1.0.1+build', '1.0.1', '1.0.1', true],
    ['1.0.10', '1.0.2', '1.0.9', false],
    ['1.0.1', '1.0.1-rc', '1.0.1', true],
    ['1.0.1', 'v1.0.0', '1.0.9', false],
  ])('interface %s against %s..%s in range: %s', async (ui, min, max, inRange) => {
    const r = rig({ uiVersion: ui });
    r.client.start();
    await connectNewest(handshakeAnswer({ daemon_version: ui, supported_client_range: { min, max } }));
    expect(r.statuses.at(-1)?.kind).toBe(inRange ? 'connected' : 'incompatible-version');
  });

  it('treats a refused handshake as a failure and tries again on the schedule', async () => {
    const r = rig();
    r.client.start();
    await vi.advanceTimersByTimeAsync(0);
    const socket = FakeSocket.last();
    socket.open();
    socket.replyError(socket.request('system.handshake').id, -32001, 'client version 1.0.1 is not supported');
    await vi.advanceTimersByTimeAsync(0);
    expect(r.reasons()).toEqual(['handshake failed: RpcError: client version 1.0.1 is not supported', 'connection lost']);
    await vi.advanceTimersByTimeAsync(500);
    expect(FakeSocket.made).toHaveLength(2);
  });
});

describe('calls', () => {
  it.each([
    ['timer.start', undefined, 10_000],
    ['focus.toggleProfile', undefined, 28_000],
    ['keymap.get', undefined, 153_000],
    ['keymap.get', 200_000, 200_000],
    ['diagnostics.logs.tail', 5000, 18_000],
    ['not.registered', 3000, 3000],
  ])('%s asked for %j ms waits that long for readiness and again for the answer', async (method, asked, limit) => {
    const r = rig();
    r.client.start();
    await vi.advanceTimersByTimeAsync(0);
    const opts = asked === undefined ? {} : { timeoutMs: asked };
    const failedEarly = r.client.call(method, {}, opts).catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(limit - 1);
    const pending = Symbol('pending');
    expect(await Promise.race([failedEarly, Promise.resolve(pending)])).toBe(pending);
    await vi.advanceTimersByTimeAsync(1);
    const early = await failedEarly;
    expect(early).toBeInstanceOf(TransportError);
    expect((early as Error).message).toBe('daemon not connected');

    const socket = await connectNewest();
    const late = r.client.call(method, {}, opts).catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(0);
    expect(socket.request(method).params).toEqual({});
    await vi.advanceTimersByTimeAsync(limit - 1);
    expect(await Promise.race([late, Promise.resolve(pending)])).toBe(pending);
    await vi.advanceTimersByTimeAsync(1);
    const error = (await late) as CallTimeoutError;
    expect(error).toBeInstanceOf(CallTimeoutError);
    expect([error.name, error.message, error.method]).toEqual(['CallTimeoutError', `call ${method} timed out`, method]);
    expect(r.failures.snapshot().at(-1)).toMatchObject({ method, code: 'timeout', trace: error.trace });
  });

  it('survives a reconnection within its limit', async () => {
    const r = rig();
    r.client.start();
    const first = await connectNewest();
    first.drop();
    await vi.advanceTimersByTimeAsync(0);
    const result = r.client.call('devices.list');
    await vi.advanceTimersByTimeAsync(500);
    const second = await connectNewest();
    await vi.advanceTimersByTimeAsync(0);
    second.reply(second.request('devices.list').id, { devices: [] });
    await expect(result).resolves.toEqual({ devices: [] });
    expect(first.sent.map((m) => m.method)).toEqual(['system.handshake']);
  });

  it('fails a call lost with its socket with "connection lost"', async () => {
    const r = rig();
    r.client.start();
    const socket = await connectNewest();
    const call = r.client.call('devices.list');
    await vi.advanceTimersByTimeAsync(0);
    socket.drop();
    await expect(call).rejects.toEqual(new TransportError('connection lost'));
  });

  it('sends no params member for a call without parameters, ids counting across reconnects', async () => {
    const r = rig();
    r.client.start();
    let socket = await connectNewest();
    void r.client.call('focus.list').catch(() => {});
    await vi.advanceTimersByTimeAsync(0);
    expect(Object.keys(socket.request('focus.list'))).toEqual(['jsonrpc', 'id', 'method', 'trace']);
    expect(socket.request('focus.list').id).toBe(2);
    socket.drop();
    await vi.advanceTimersByTimeAsync(500);
    socket = await connectNewest();
    expect(socket.request('system.handshake').id).toBe(3);
    const traces = new Set(FakeSocket.made.flatMap((s) => s.sent.map((m) => m.trace)));
    expect(traces.size).toBe(3);
    for (const t of traces) expect(t).toMatch(/^[0-9a-f]{32}$/);
  });

  it('settles answers by their error, result or absence of both', async () => {
    const r = rig();
    r.client.start();
    const socket = await connectNewest();
    const a = r.client.call('a.x');
    const b = r.client.call('b.x').catch((e: unknown) => e);
    const c = r.client.call('c.x');
    await vi.advanceTimersByTimeAsync(0);
    socket.deliver({ jsonrpc: '2.0', id: String(socket.request('a.x').id), result: 'string id' });
    socket.deliver({ jsonrpc: '2.0', id: 999, result: 'nobody waits' });
    socket.deliver('not json');
    socket.deliver('[1,2]');
    socket.deliver({ jsonrpc: '2.0', id: socket.request('a.x').id, error: null });
    socket.replyError(socket.request('b.x').id, -32012, 'busy', { why: 1 });
    socket.deliver({ jsonrpc: '2.0', id: socket.request('c.x').id, result: 7, extra: true });
    await expect(a).resolves.toBeUndefined();
    const error = (await b) as RpcError;
    expect(error).toBeInstanceOf(RpcError);
    expect([error.name, error.message, error.code, error.data, error.trace]).toEqual([
      'RpcError',
      'busy',
      -32012,
      { why: 1 },
      socket.request('b.x').trace,
    ]);
    await expect(c).resolves.toBe(7);
    expect(console.warn).toHaveBeenCalledWith(`[ipc] b.x failed (trace ${error.trace}): -32012 busy`);
  });

  it('rejects an aborted call with "aborted" and drops its late answer', async () => {
    const r = rig();
    r.client.start();
    const socket = await connectNewest();
    const controller = new AbortController();
    const call = r.client.call('devices.list', undefined, { signal: controller.signal });
    await vi.advanceTimersByTimeAsync(0);
    controller.abort();
    await expect(call).rejects.toThrow('aborted');
    socket.reply(socket.request('devices.list').id, 1);
    const gone = new AbortController();
    gone.abort();
    await expect(r.client.call('devices.list', undefined, { signal: gone.signal })).rejects.toThrow('aborted');
    expect(socket.sent.filter((m) => m.method === 'devices.list')).toHaveLength(1);
    expect(r.failures.snapshot()).toEqual([]);
  });

  it.each([
    ['all-zero random bytes', { getRandomValues: (b: Uint8Array) => b }, () => 0, `${'00'.repeat(15)}01`],
    ['the cryptographic source', { getRandomValues: (b: Uint8Array) => b.fill(0xab) }, () => 0, 'ab'.repeat(16)],
    ['no cryptographic source, a byte at a time', undefined, () => 0.5, '80'.repeat(16)],
    ['no cryptographic source and a generator at zero', undefined, () => 0, `${'00'.repeat(15)}01`],
  ])('makes a trace id from %s', (_name, crypto, random, expected) => {
    vi.stubGlobal('crypto', crypto);
    try {
      expect(newTraceId(random)).toBe(expected);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('keeps the last 20 failures, oldest first', async () => {
    const r = rig();
    r.client.start();
    const socket = await connectNewest();
    for (let i = 0; i < 22; i++) {
      const call = r.client.call(`m.${i}`).catch(() => {});
      await vi.advanceTimersByTimeAsync(0);
      socket.replyError(socket.request(`m.${i}`).id, -1, 'no');
      await call;
    }
    expect(r.failures.snapshot().map((f) => f.method)).toEqual(Array.from({ length: 20 }, (_, i) => `m.${i + 2}`));
  });
});

describe('notifications and keepalive', () => {
  it('hands params and a text subscription to every handler, even after one throws', async () => {
    const r = rig();
    r.client.start();
    const socket = await connectNewest();
    const seen: unknown[] = [];
    r.client.onNotification('t.event', () => {
      throw new Error('boom');
    });
    const stop = r.client.subscribe('t.event', (p, s) => seen.push([p, s]));
    socket.notify('t.event', { a: 1 }, 'sub-1');
    socket.notify('t.event', { a: 2 }, 42);
    stop();
    socket.notify('t.event', { a: 3 }, 'sub-1');
    expect(seen).toEqual([
      [{ a: 1 }, 'sub-1'],
      [{ a: 2 }, undefined],
    ]);
    expect(console.error).toHaveBeenCalledWith('ws notification handler for "t.event" threw', new Error('boom'));
  });

  it('closes the link when the keepalive goes unanswered and reconnects', async () => {
    FakeSocket.autoAnswer = {};
    const r = rig();
    r.client.start();
    const socket = await connectNewest();
    await vi.advanceTimersByTimeAsync(20_000);
    const pending = r.client.call('devices.list').catch((e: unknown) => e);
    expect(socket.request('system.version').params).toEqual({});
    await vi.advanceTimersByTimeAsync(4999);
    expect(socket.readyState).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    await vi.advanceTimersByTimeAsync(0);
    expect(socket.readyState).toBe(3);
    expect(await pending).toEqual(new TransportError('connection lost'));
    await vi.advanceTimersByTimeAsync(500);
    expect(FakeSocket.made).toHaveLength(2);
  });

  it('runs reconnect listeners after every handshake', async () => {
    const r = rig();
    const seen: string[] = [];
    r.client.onReconnect(() => seen.push('again'));
    r.client.start();
    const socket = await connectNewest();
    socket.drop();
    await vi.advanceTimersByTimeAsync(500);
    await connectNewest();
    expect(seen).toEqual(['again', 'again']);
  });
});
