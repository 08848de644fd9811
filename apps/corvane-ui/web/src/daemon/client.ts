// The page's WebSocket client of the background service: one per window. It finds the service
// through the host, performs the version handshake, keeps the link alive, reconnects with
// back-off and, when the service runs another version, asks the host to restart it.
//
// Everything runs on the page's event loop. Each connection attempt has a generation number;
// continuations of an attempt that has been superseded find a newer number and do nothing, so at
// most one socket is ever live.
import { buildUrl, redactToken } from './address';
import { CallTimeoutError, RpcError, TransportError, abortedError, errorDisplay } from './errors';
import { FailureLog, newTraceId, pageFailureLog, type RandomSource } from './failures';
import { effectiveTimeoutMs } from './generated/registry';
import { disconnectReasons, type DaemonStatus } from './status';
import { versionInRange } from './version';

export interface Endpoint {
  url: string;
  token?: string | null;
}

/** What the client needs of a WebSocket; the browser's satisfies it. */
export interface SocketLike {
  readonly readyState: number;
  send(data: string): void;
  close(): void;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onclose: ((event: unknown) => void) | null;
}

export type SocketConstructor = new (url: string) => SocketLike;

const SOCKET_OPEN = 1;
const KEEPALIVE_INTERVAL_MS = 20_000;
const KEEPALIVE_TIMEOUT_MS = 5000;
const JITTER = 0.3;
export const SELF_HEAL_LIMIT = 3;

export interface DaemonClientOptions {
  resolveEndpoint: () => Promise<Endpoint | null>;
  uiVersion: string;
  buildId?: string | null;
  /** Absent: the client never asks for a restart (the typing-speed widget). */
  restartDaemon?: () => Promise<unknown>;
  onStatus?: (status: DaemonStatus) => void;
  callTimeoutMs?: number;
  minBackoffMs?: number;
  maxBackoffMs?: number;
  coldStartIntervalMs?: number;
  random?: RandomSource;
  WebSocketImpl?: SocketConstructor;
  failures?: FailureLog;
}

export interface CallOptions {
  timeoutMs?: number;
  signal?: AbortSignal;
}

export type NotificationHandler = (params: unknown, subscription: string | undefined) => void;

interface PendingCall {
  resolve(value: unknown): void;
  reject(error: unknown): void;
  timer: ReturnType<typeof setTimeout>;
  method: string;
  trace: string;
}

interface Readiness {
  promise: Promise<void>;
  resolve(): void;
  reject(error: Error): void;
}

function readiness(): Readiness {
  let resolve!: () => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  // Nobody may be waiting when it is rejected; that is not a failure worth reporting.
  promise.catch(() => {});
  return { promise, resolve, reject };
}

function isObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function textOrNull(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

export class DaemonClient {
  private readonly opts: Required<Omit<DaemonClientOptions, 'restartDaemon' | 'onStatus' | 'buildId'>> &
    Pick<DaemonClientOptions, 'restartDaemon' | 'onStatus'> & { buildId: string | null };

  private ws: SocketLike | null = null;
  private nextId = 1;
  private readonly pending = new Map<number, PendingCall>();
  private readonly handlers = new Map<string, Set<NotificationHandler>>();
  private ready: Readiness = readiness();
  private readonly reconnectListeners = new Set<() => void>();
  private generation = 0;
  private backoff: number;
  private reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  private closed = false;
  private keepaliveTimer: ReturnType<typeof setInterval> | null = null;
  private incompatible = false;
  private selfHealAttempts = 0;
  private everConnected = false;

  constructor(options: DaemonClientOptions) {
    this.opts = {
      resolveEndpoint: options.resolveEndpoint,
      uiVersion: options.uiVersion,
      buildId: options.buildId ?? null,
      restartDaemon: options.restartDaemon,
      onStatus: options.onStatus,
      callTimeoutMs: options.callTimeoutMs ?? 10_000,
      minBackoffMs: options.minBackoffMs ?? 500,
      maxBackoffMs: options.maxBackoffMs ?? 15_000,
      coldStartIntervalMs: options.coldStartIntervalMs ?? 500,
      random: options.random ?? Math.random,
      WebSocketImpl: options.WebSocketImpl ?? (globalThis.WebSocket as unknown as SocketConstructor),
      failures: options.failures ?? pageFailureLog,
    };
    this.backoff = this.opts.minBackoffMs;
  }

  start(): void {
    this.closed = false;
    this.incompatible = false;
    this.selfHealAttempts = 0;
    this.everConnected = false;
    this.cancelReconnect();
    // A second start must not leave the first socket live beside the new one.
    this.dropSocket('client started', true);
  }

  retry(): void {
    if (this.closed) return;
    this.incompatible = false;
    this.selfHealAttempts = 0;
    this.cancelReconnect();
    this.dropSocket('client retried', true);
  }

  close(): void {
    this.closed = true;
    this.cancelReconnect();
    this.dropSocket('client closed', false);
  }

  /** Fails what waits on the current socket, optionally opens the next one, then closes the old. */
  private dropSocket(reason: string, reconnect: boolean): void {
    const previous = this.ws;
    this.ws = null;
    this.teardownSocket(new TransportError(reason));
    if (reconnect) void this.connect();
    previous?.close();
  }

  async call(method: string, params?: unknown, options: CallOptions = {}): Promise<unknown> {
    const limit = effectiveTimeoutMs(method, options.timeoutMs ?? this.opts.callTimeoutMs);
    await this.awaitReady(limit);
    return this.rawCall(method, params, limit, options.signal);
  }

  onNotification(topic: string, handler: NotificationHandler): () => void {
    let set = this.handlers.get(topic);
    if (!set) this.handlers.set(topic, (set = new Set()));
    set.add(handler);
    return () => {
      const current = this.handlers.get(topic);
      if (!current) return;
      current.delete(handler);
      if (current.size === 0) this.handlers.delete(topic);
    };
  }

  /** The same as `onNotification`, under the name some callers use. */
  subscribe(topic: string, handler: NotificationHandler): () => void {
    return this.onNotification(topic, handler);
  }

  onReconnect(listener: () => void): () => void {
    // A wrapper, so that one listener added twice is two registrations.
    const entry = () => listener();
    this.reconnectListeners.add(entry);
    return () => {
      this.reconnectListeners.delete(entry);
    };
  }

  private report(status: DaemonStatus): void {
    this.opts.onStatus?.(status);
  }

  private current(generation: number): boolean {
    return !this.closed && generation === this.generation;
  }

  private async connect(): Promise<void> {
    if (this.closed) return;
    const generation = ++this.generation;
    let endpoint: Endpoint | null = null;
    try {
      endpoint = await this.opts.resolveEndpoint();
    } catch {
      endpoint = null;
    }
    if (!this.current(generation)) return;
    if (!endpoint) {
      this.report({ kind: 'disconnected', reason: disconnectReasons.daemonNotRunning });
      this.scheduleReconnect();
      return;
    }
    let ws: SocketLike;
    try {
      ws = new this.opts.WebSocketImpl(buildUrl(endpoint.url, endpoint.token));
    } catch (error) {
      this.report({ kind: 'disconnected', reason: `ws connect failed: ${redactToken(errorDisplay(error))}` });
      this.scheduleReconnect();
      return;
    }
    this.ws = ws;
    const live = () => this.current(generation) && this.ws === ws;
    ws.onopen = () => {
      if (live()) void this.handshake(generation, ws);
    };
    ws.onmessage = (event) => {
      if (live()) this.onFrame(event.data);
    };
    // An error is always followed by a close, which does the work.
    ws.onerror = () => {};
    ws.onclose = () => {
      if (!live()) return;
      this.ws = null;
      this.teardownSocket(new TransportError('connection lost'));
      if (this.incompatible) return;
      this.report({ kind: 'disconnected', reason: disconnectReasons.connectionLost });
      this.scheduleReconnect();
    };
  }

  private async handshake(generation: number, ws: SocketLike): Promise<void> {
    let answer: unknown;
    try {
      answer = await this.rawCall(
        'system.handshake',
        { client_version: this.opts.uiVersion, client_kind: 'corvane-ui', build_id: this.opts.buildId },
        this.opts.callTimeoutMs,
      );
    } catch (error) {
      if (!this.current(generation)) return;
      this.report({ kind: 'disconnected', reason: `handshake failed: ${redactToken(errorDisplay(error))}` });
      ws.close();
      return;
    }
    if (!this.current(generation)) return;
    const a = isObject(answer) ? answer : {};
    const range = isObject(a.supported_client_range) ? a.supported_client_range : {};
    const restart = this.opts.restartDaemon;

    if (a.daemon_version !== this.opts.uiVersion && restart && this.selfHealAttempts < SELF_HEAL_LIMIT) {
      this.selfHealAttempts += 1;
      this.report({ kind: 'disconnected', reason: disconnectReasons.updateRestart });
      try {
        await restart();
        if (!this.current(generation)) return;
        ws.close();
      } catch (error) {
        if (!this.current(generation)) return;
        console.warn(`[daemon] self-heal restart failed: ${redactToken(errorDisplay(error))}`);
        if (this.selfHealAttempts < SELF_HEAL_LIMIT) ws.close();
        else this.markIncompatible(a, range, ws);
      }
      return;
    }

    if (!versionInRange(this.opts.uiVersion, range.min, range.max)) {
      this.markIncompatible(a, range, ws);
      return;
    }
    this.everConnected = true;
    this.backoff = this.opts.minBackoffMs;
    if (a.daemon_version === this.opts.uiVersion) this.selfHealAttempts = 0;
    this.ready.resolve();
    this.report({
      kind: 'connected',
      daemon_version: textOrNull(a.daemon_version) ?? String(a.daemon_version ?? ''),
      channel: textOrNull(a.channel),
      transport: 'ws',
      build_id: textOrNull(a.build_id),
    });
    for (const listener of [...this.reconnectListeners]) {
      try {
        listener();
      } catch (error) {
        console.error('reconnect listener threw', error);
      }
    }
    this.startKeepalive(generation, ws);
  }

  private markIncompatible(answer: Record<string, unknown>, range: Record<string, unknown>, ws: SocketLike): void {
    this.incompatible = true;
    this.report({
      kind: 'incompatible-version',
      client_version: this.opts.uiVersion,
      supported_min: String(range.min ?? ''),
      supported_max: String(range.max ?? ''),
      daemon_version: textOrNull(answer.daemon_version),
    });
    ws.close();
  }

  private startKeepalive(generation: number, ws: SocketLike): void {
    this.stopKeepalive();
    this.keepaliveTimer = setInterval(() => {
      if (!this.current(generation) || this.ws !== ws) return;
      this.rawCall('system.version', {}, KEEPALIVE_TIMEOUT_MS).catch(() => {
        if (this.current(generation) && this.ws === ws) ws.close();
      });
    }, KEEPALIVE_INTERVAL_MS);
  }

  private stopKeepalive(): void {
    if (this.keepaliveTimer !== null) clearInterval(this.keepaliveTimer);
    this.keepaliveTimer = null;
  }

  private rawCall(method: string, params: unknown, limitMs: number, signal?: AbortSignal): Promise<unknown> {
    const ws = this.ws;
    if (!ws || ws.readyState !== SOCKET_OPEN) return Promise.reject(new TransportError('daemon not connected'));
    const id = this.nextId++;
    const trace = newTraceId(this.opts.random);
    if (signal?.aborted) return Promise.reject(abortedError());
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        if (this.pending.get(id) !== entry) return;
        this.pending.delete(id);
        const error = new CallTimeoutError(method, trace);
        this.opts.failures.record(method, trace, 'timeout', error.message);
        reject(error);
      }, limitMs);
      const entry: PendingCall = { resolve, reject, timer, method, trace };
      signal?.addEventListener(
        'abort',
        () => {
          if (this.pending.get(id) === entry) this.settle(id, abortedError(), true);
        },
        { once: true },
      );
      this.pending.set(id, entry);
      const request =
        params === undefined
          ? { jsonrpc: '2.0', id, method, trace }
          : { jsonrpc: '2.0', id, method, params, trace };
      try {
        ws.send(JSON.stringify(request));
      } catch (error) {
        this.settle(id, error, true);
      }
    });
  }

  private settle(id: number, value: unknown, failed: boolean): void {
    const entry = this.pending.get(id);
    if (!entry) return;
    this.pending.delete(id);
    clearTimeout(entry.timer);
    if (failed) entry.reject(value);
    else entry.resolve(value);
  }

  private onFrame(data: unknown): void {
    if (typeof data !== 'string') return;
    let message: unknown;
    try {
      message = JSON.parse(data);
    } catch {
      return;
    }
    if (!isObject(message)) return;
    if (message.id !== undefined && message.id !== null) {
      const id = message.id;
      if (typeof id !== 'number') return;
      const entry = this.pending.get(id);
      if (!entry) return;
      if (message.error) {
        const e = isObject(message.error) ? message.error : {};
        const code = typeof e.code === 'number' ? e.code : Number(e.code);
        const text = typeof e.message === 'string' ? e.message : String(e.message ?? '');
        this.opts.failures.record(entry.method, entry.trace, code, `${code} ${text}`);
        this.settle(id, new RpcError(code, text, e.data, entry.trace), true);
      } else {
        this.settle(id, message.result, false);
      }
      return;
    }
    if (typeof message.method !== 'string') return;
    const topic = message.method;
    const set = this.handlers.get(topic);
    if (!set) return;
    const subscription = typeof message.subscription === 'string' ? message.subscription : undefined;
    for (const handler of [...set]) {
      try {
        handler(message.params, subscription);
      } catch (error) {
        console.error(`ws notification handler for "${topic}" threw`, error);
      }
    }
  }

  private teardownSocket(error: Error): void {
    this.stopKeepalive();
    const calls = [...this.pending.values()];
    this.pending.clear();
    for (const call of calls) {
      clearTimeout(call.timer);
      call.reject(error);
    }
    const old = this.ready;
    this.ready = readiness();
    old.reject(error);
  }

  /** Waits for the current readiness signal, following replacements, for up to `limitMs`. */
  private awaitReady(limitMs: number): Promise<void> {
    return new Promise((resolve, reject) => {
      let settled = false;
      const timer = setTimeout(() => {
        settled = true;
        reject(new TransportError('daemon not connected'));
      }, limitMs);
      const waitOn = (signal: Readiness) => {
        signal.promise.then(
          () => {
            if (settled) return;
            settled = true;
            clearTimeout(timer);
            resolve();
          },
          () => {
            if (!settled) waitOn(this.ready);
          },
        );
      };
      waitOn(this.ready);
    });
  }

  private scheduleReconnect(): void {
    if (this.closed) return;
    this.cancelReconnect();
    let delay: number;
    if (!this.everConnected) {
      const base = this.opts.coldStartIntervalMs;
      delay = base + base * JITTER * this.opts.random();
    } else {
      delay = this.backoff + this.backoff * JITTER * this.opts.random();
      this.backoff = Math.min(this.backoff * 2, this.opts.maxBackoffMs);
    }
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      void this.connect();
    }, delay);
  }

  private cancelReconnect(): void {
    if (this.reconnectTimer !== null) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
  }
}
