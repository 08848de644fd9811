import { describe, expect, it, vi } from 'vitest';
import {
  DocumentFollower,
  makeListenHostEvent,
  makeSubscribeTopic,
  subscribeStream,
  type StreamOptions,
} from './adapters';
import { TransportError } from './errors';
import { scriptedPort } from './test-port';

/** A client port whose notifications and reconnections the test drives. */
function fakePort() {
  const { port, ...drive } = scriptedPort();
  return { subscribe: makeSubscribeTopic(port), ...drive };
}

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** An invoker that answers subscribe keys from a queue the test fills. */
function scriptedInvoke() {
  const calls: [string, unknown][] = [];
  const answers: ReturnType<typeof deferred<unknown>>[] = [];
  const invoke = vi.fn((key: string, args?: Record<string, unknown>) => {
    calls.push([key, args]);
    if (key.endsWith('_unsubscribe')) return unsubscribeAnswer(key);
    const d = deferred<unknown>();
    answers.push(d);
    return d.promise;
  });
  let unsubscribeAnswer = (_key: string): Promise<unknown> => Promise.resolve(null);
  return {
    invoke,
    calls,
    answer: (i: number, value: unknown) => answers[i]!.resolve(value),
    fail: (i: number, error: unknown) => answers[i]!.reject(error),
    failUnsubscribe: (error: unknown) => {
      unsubscribeAnswer = () => Promise.reject(error);
    },
  };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

function open(port: ReturnType<typeof fakePort>, s: ReturnType<typeof scriptedInvoke>, extra: Partial<StreamOptions> = {}) {
  const events: unknown[] = [];
  const feed = subscribeStream({
    invoke: s.invoke,
    subscribe: port.subscribe,
    subscribeCmd: 'ipc_keymap_subscribe',
    unsubscribeCmd: 'ipc_keymap_unsubscribe',
    eventTopic: 'keymap.event',
    onEvent: (e) => events.push(e),
    ...extra,
  });
  return { feed, events };
}

describe('subscribeStream', () => {
  it('holds events of an unknown id while subscribing and replays only those of its own id', async () => {
    const port = fakePort();
    const s = scriptedInvoke();
    const { feed, events } = open(port, s, { deviceId: 'kb-1' });
    await tick();
    expect(s.calls).toEqual([['ipc_keymap_subscribe', { deviceId: 'kb-1' }]]);
    port.emit('keymap.event', 'early-mine', 'sub-1');
    port.emit('keymap.event', 'early-other', 'sub-9');
    s.answer(0, { subscription_id: 'sub-1' });
    await feed;
    port.emit('keymap.event', 'late-mine', 'sub-1');
    port.emit('keymap.event', 'late-other', 'sub-9');
    expect(events).toEqual(['early-mine', 'late-mine']);
  });

  it('subscribes again after a reconnection and drops events of the old subscription', async () => {
    const port = fakePort();
    const s = scriptedInvoke();
    const { feed, events } = open(port, s);
    await tick();
    s.answer(0, { subscription_id: 'sub-1' });
    await feed;
    port.reconnect();
    await tick();
    expect(s.calls).toEqual([
      ['ipc_keymap_subscribe', undefined],
      ['ipc_keymap_subscribe', undefined],
    ]);
    s.answer(1, { subscription_id: 'sub-2' });
    await tick();
    port.emit('keymap.event', 'old', 'sub-1');
    port.emit('keymap.event', 'new', 'sub-2');
    expect(events).toEqual(['new']);
  });

  it.each([
    ['another device', { device_id: 'kb-2' }, true, []],
    ['its device', { device_id: 'kb-1' }, true, [{ device_id: 'kb-1' }]],
    ['its device inside a snapshot', { snapshot: { device_id: 'kb-1' } }, true, [{ snapshot: { device_id: 'kb-1' } }]],
    ['another device, unfiltered', { device_id: 'kb-2' }, false, [{ device_id: 'kb-2' }]],
  ])('an event without subscription id for %s', async (_name, event, filterByDevice, expected) => {
    const port = fakePort();
    const s = scriptedInvoke();
    const { feed, events } = open(port, s, { deviceId: 'kb-1', filterByDevice });
    await tick();
    s.answer(0, { subscription_id: 'sub-1' });
    await feed;
    port.emit('keymap.event', event);
    expect(events).toEqual(expected);
  });

  it('unsubscribes by subscription id on teardown, ignoring a failure unless strict', async () => {
    for (const strict of [false, true]) {
      const port = fakePort();
      const s = scriptedInvoke();
      const { feed } = open(port, s, { strictTeardown: strict });
      await tick();
      s.answer(0, { subscription_id: 'sub-1' });
      const teardown = await feed;
      s.failUnsubscribe(new Error('gone'));
      const outcome = await teardown().then(
        () => 'ok',
        (e: Error) => e.message,
      );
      expect([strict, outcome]).toEqual([strict, strict ? 'gone' : 'ok']);
      expect(s.calls.at(-1)).toEqual(['ipc_keymap_unsubscribe', { subscriptionId: 'sub-1' }]);
      expect([port.handlerCount('keymap.event'), port.reconnectCount()]).toEqual([0, 0]);
    }
  });

  it('unsubscribes at once an id that arrives after the teardown', async () => {
    const port = fakePort();
    const s = scriptedInvoke();
    const { feed } = open(port, s);
    await tick();
    s.fail(0, new TransportError('daemon not connected'));
    const teardown = await feed;
    port.reconnect();
    await tick();
    await teardown();
    s.answer(1, { subscription_id: 'sub-late' });
    await tick();
    expect(s.calls).toEqual([
      ['ipc_keymap_subscribe', undefined],
      ['ipc_keymap_subscribe', undefined],
      ['ipc_keymap_unsubscribe', { subscriptionId: 'sub-late' }],
    ]);
  });

  it('stays armed after a first subscribe without a connection, unless the owner requires it open', async () => {
    const port = fakePort();
    const s = scriptedInvoke();
    const armed = open(port, s);
    await tick();
    s.fail(0, new TransportError('daemon not connected'));
    await armed.feed;
    port.reconnect();
    await tick();
    expect(s.calls.map((c) => c[0])).toEqual(['ipc_keymap_subscribe', 'ipc_keymap_subscribe']);

    const strict = open(port, s, { eventTopic: 'device.keyswitch.event', requireOpen: true });
    await tick();
    s.fail(2, new TransportError('daemon not connected'));
    await expect(strict.feed).rejects.toThrow('daemon not connected');
    expect(port.handlerCount('device.keyswitch.event')).toBe(0);

    const refused = open(port, s, { eventTopic: 'focus.event' });
    await tick();
    s.fail(3, new Error('denied'));
    await expect(refused.feed).rejects.toThrow('denied');
    expect(port.handlerCount('focus.event')).toBe(0);
    expect(port.reconnectCount()).toBe(1);
  });

  it('never unsubscribes a feed without an unsubscribe key', async () => {
    const port = fakePort();
    const s = scriptedInvoke();
    const { feed } = open(port, s, { subscribeCmd: 'ipc_firmware_critical_subscribe', unsubscribeCmd: undefined });
    await tick();
    s.answer(0, { subscription_id: 'sub-1' });
    await (await feed)();
    expect(s.calls.map((c) => c[0])).toEqual(['ipc_firmware_critical_subscribe']);
  });
});

describe('DocumentFollower', () => {
  function follower() {
    const stops: string[] = [];
    const values: unknown[] = [];
    const resets: number[] = [];
    const errors: unknown[] = [];
    let pushes: ((v: unknown) => void)[] = [];
    const starts: ReturnType<typeof deferred<() => void>>[] = [];
    const f = new DocumentFollower<unknown>(
      (push) => {
        pushes.push(push);
        const d = deferred<() => void>();
        starts.push(d);
        return d.promise;
      },
      (v) => values.push(v),
      { onReset: () => resets.push(1), onError: (e) => errors.push(e) },
    );
    return { f, stops, values, resets, errors, starts, push: (i: number, v: unknown) => pushes[i]!(v), clear: () => (pushes = []) };
  }

  it('keeps one session for several holders and ends it with the last release', async () => {
    const t = follower();
    const a = t.f.acquire();
    const b = t.f.acquire();
    expect(t.starts).toHaveLength(1);
    t.starts[0]!.resolve(() => t.stops.push('stop'));
    await tick();
    t.push(0, 'v1');
    a();
    a();
    expect(t.stops).toEqual([]);
    b();
    expect([t.stops, t.resets]).toEqual([['stop'], [1]]);
    t.push(0, 'after the end');
    expect(t.values).toEqual(['v1']);
    t.f.acquire();
    expect(t.starts).toHaveLength(2);
  });

  it('calls a stop function that arrives after the end at once', async () => {
    const t = follower();
    t.f.acquire()();
    t.starts[0]!.resolve(() => t.stops.push('late stop'));
    await tick();
    expect(t.stops).toEqual(['late stop']);
  });

  it('drops a session that fails to start, and the next acquire starts a new one', async () => {
    const t = follower();
    t.f.acquire();
    t.starts[0]!.reject(new Error('no'));
    await tick();
    expect(t.errors).toEqual([new Error('no')]);
    t.f.acquire();
    expect(t.starts).toHaveLength(2);
  });

  it('close ends the session for everyone and makes old release functions inert', async () => {
    const t = follower();
    const a = t.f.acquire();
    t.starts[0]!.resolve(() => t.stops.push('stop'));
    await tick();
    t.f.close();
    expect([t.stops, t.resets]).toEqual([['stop'], [1]]);
    const b = t.f.acquire();
    a();
    expect(t.resets).toEqual([1]);
    b();
    expect(t.resets).toEqual([1, 1]);
  });
});

describe('host events', () => {
  it('listens under the name with "." as ":" and hands on the payload alone', async () => {
    const listened: string[] = [];
    const seen: unknown[] = [];
    const listenHostEvent = makeListenHostEvent(async (event, handler) => {
      listened.push(event);
      handler({ payload: ['status'] });
      return () => {};
    });
    await listenHostEvent('hotkeys://status', (p) => seen.push(p));
    await listenHostEvent('app.update.progress', (p) => seen.push(p));
    expect(listened).toEqual(['hotkeys://status', 'app:update:progress']);
    expect(seen).toEqual([['status'], ['status']]);
  });
});
