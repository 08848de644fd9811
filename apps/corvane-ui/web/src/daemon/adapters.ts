// How the pages reach the service without naming methods: the command adapter with its two
// build gates, the notification adapter, host events, live feeds and followed documents.
import type { CallOptions, NotificationHandler } from './client';
import { methodForKey } from './command-map';
import { TransportError } from './errors';
import { isRegisteredMethod } from './generated/registry';

export type Args = Record<string, unknown>;
export type InvokeCommand = (key: string, args?: Args) => Promise<unknown>;

export interface SubscribeTopic {
  (topic: string, handler: NotificationHandler): Promise<() => void>;
  onReconnect?: (listener: () => void) => () => void;
}

/** What the adapters need of the page's client. */
export interface ClientPort {
  call(method: string, params?: unknown, options?: CallOptions): Promise<unknown>;
  onNotification(topic: string, handler: NotificationHandler): () => void;
  onReconnect(listener: () => void): () => void;
}

/**
 * The factory and bench-power methods stay closed until a page has learnt from the host that
 * this build enables them; nothing closes them again.
 */
export class CommandGates {
  factoryOpen = false;
  powerOpen = false;
  enableFactoryCommands = (): void => {
    this.factoryOpen = true;
  };
  enableBenchPowerCommands = (): void => {
    this.powerOpen = true;
  };
}

/** Each capital A to Z of a key becomes "_" and its lower case. */
export function snakeCaseKey(key: string): string {
  return key.replace(/[A-Z]/g, (c) => `_${c.toLowerCase()}`);
}

/** Top-level keys only: nested objects are the service's own shapes and go unchanged. */
export function snakeCaseKeys(args: Args): Args {
  const out: Args = {};
  for (const [key, value] of Object.entries(args)) out[snakeCaseKey(key)] = value;
  return out;
}

export function makeInvokeCommand(client: ClientPort, gates: CommandGates): InvokeCommand {
  return async (key, args) => {
    const method = key.startsWith('power.') ? (isRegisteredMethod(key) ? key : null) : methodForKey(key);
    if (method === null) throw new Error(`no WS method mapping for command "${key}"`);
    if (method.startsWith('factory.') && !gates.factoryOpen) {
      throw new Error(`factory command "${key}" is unavailable in this build`);
    }
    if (method.startsWith('power.') && !gates.powerOpen) {
      throw new Error(`power command "${key}" is unavailable in this build`);
    }
    if (args === undefined) return client.call(method);
    const area = method.split('.', 1)[0];
    // The factory and bench-power tools take their parameters exactly as the page wrote them.
    const params = area === 'factory' || area === 'power' ? args : snakeCaseKeys(args);
    return client.call(method, params);
  };
}

export function makeSubscribeTopic(client: ClientPort): SubscribeTopic {
  const subscribe: SubscribeTopic = async (topic, handler) => client.onNotification(topic, handler);
  subscribe.onReconnect = (listener) => client.onReconnect(listener);
  return subscribe;
}

export type HostListen = (event: string, handler: (event: { payload: unknown }) => void) => Promise<() => void>;

/** Host event names use ":" where a caller may have written "."; the payload alone is handed on. */
export function makeListenHostEvent(listen: HostListen) {
  return (name: string, handler: (payload: unknown) => void): Promise<() => void> =>
    listen(name.replace(/\./g, ':'), (event) => handler(event.payload));
}

export interface StreamOptions {
  invoke: InvokeCommand;
  subscribe: SubscribeTopic;
  subscribeCmd: string;
  unsubscribeCmd?: string;
  eventTopic: string;
  deviceId?: string;
  filterByDevice?: boolean;
  /** A failed unsubscribe rejects the teardown instead of being ignored. */
  strictTeardown?: boolean;
  /** A first subscribe that fails for want of a connection rejects instead of waiting for one. */
  requireOpen?: boolean;
  onEvent: (event: unknown) => void;
}

export type Teardown = () => Promise<void>;

function eventDeviceId(params: unknown): unknown {
  if (params === null || typeof params !== 'object') return undefined;
  const p = params as { device_id?: unknown; snapshot?: { device_id?: unknown } | null };
  if (p.device_id !== undefined) return p.device_id;
  return p.snapshot && typeof p.snapshot === 'object' ? p.snapshot.device_id : undefined;
}

function subscriptionIdOf(answer: unknown): string | null {
  const id = answer !== null && typeof answer === 'object' ? (answer as { subscription_id?: unknown }).subscription_id : null;
  return typeof id === 'string' ? id : null;
}

export async function subscribeStream(o: StreamOptions): Promise<Teardown> {
  let tornDown = false;
  let subscriptionId: string | null = null;
  let inFlight = false;
  let held: { id: string; params: unknown }[] = [];

  // The handler goes in first so that no event is lost between the answer and the registration.
  const handler: NotificationHandler = (params, subscription) => {
    if (subscription !== undefined) {
      if (subscriptionId !== null) {
        if (subscription === subscriptionId) o.onEvent(params);
      } else if (inFlight) {
        held.push({ id: subscription, params });
      }
      return;
    }
    if (o.deviceId !== undefined && o.filterByDevice !== false && eventDeviceId(params) !== o.deviceId) return;
    o.onEvent(params);
  };
  const unlisten = await o.subscribe(o.eventTopic, handler);

  const openOnce = async (): Promise<void> => {
    inFlight = true;
    try {
      const answer = await o.invoke(o.subscribeCmd, o.deviceId !== undefined ? { deviceId: o.deviceId } : undefined);
      const id = subscriptionIdOf(answer);
      if (tornDown) {
        if (id !== null && o.unsubscribeCmd) o.invoke(o.unsubscribeCmd, { subscriptionId: id }).catch(() => {});
        return;
      }
      subscriptionId = id;
      const replay = held;
      held = [];
      for (const event of replay) {
        if (event.id !== id) continue;
        try {
          o.onEvent(event.params);
        } catch (error) {
          console.error(`handler for "${o.eventTopic}" threw`, error);
        }
      }
    } finally {
      inFlight = false;
      held = [];
    }
  };

  const stopReconnect =
    o.subscribe.onReconnect?.(() => {
      subscriptionId = null;
      held = [];
      if (!tornDown && !inFlight) openOnce().catch(() => {});
    }) ?? null;

  try {
    await openOnce();
  } catch (error) {
    const waitForConnection = stopReconnect !== null && !o.requireOpen && error instanceof TransportError;
    if (!waitForConnection) {
      stopReconnect?.();
      unlisten();
      throw error;
    }
  }

  return async () => {
    tornDown = true;
    stopReconnect?.();
    unlisten();
    const id = subscriptionId;
    subscriptionId = null;
    if (id === null || !o.unsubscribeCmd) return;
    try {
      await o.invoke(o.unsubscribeCmd, { subscriptionId: id });
    } catch (error) {
      if (o.strictTeardown) throw error;
    }
  };
}

/** Calls a stop function, ignoring its failure, whether it throws or rejects. */
export function callStop(stop: () => unknown): void {
  try {
    const result = stop();
    if (result instanceof Promise) result.catch(() => {});
  } catch {
    // a failing stop leaves nothing for us to undo
  }
}

export interface FollowerOptions {
  onReset?: () => void;
  onError?: (error: unknown) => void;
}

interface Session {
  live: boolean;
  stop: (() => unknown) | null;
}

/** One live session of a service document, shared by any number of holders. */
export class DocumentFollower<T> {
  private holders = 0;
  private session: Session | null = null;
  private closings = 0;

  constructor(
    private readonly start: (push: (value: T) => void) => Promise<() => unknown>,
    private readonly onValue: (value: T) => void,
    private readonly options: FollowerOptions = {},
  ) {}

  acquire(): () => void {
    this.holders += 1;
    if (!this.session) this.open();
    const closings = this.closings;
    let released = false;
    return () => {
      if (released || closings !== this.closings) return;
      released = true;
      this.holders -= 1;
      if (this.holders === 0) this.end();
    };
  }

  close(): void {
    this.closings += 1;
    if (this.holders > 0 || this.session) this.end();
  }

  private open(): void {
    const session: Session = { live: true, stop: null };
    this.session = session;
    this.start((value) => {
      if (session.live) this.onValue(value);
    }).then(
      (stop) => {
        if (session.live) session.stop = stop;
        else callStop(stop);
      },
      (error) => {
        if (!session.live) return;
        session.live = false;
        if (this.session === session) this.session = null;
        this.options.onError?.(error);
      },
    );
  }

  private end(): void {
    const session = this.session;
    this.session = null;
    this.holders = 0;
    if (session) {
      session.live = false;
      if (session.stop) callStop(session.stop);
    }
    this.options.onReset?.();
  }
}
