// A small stand-in for the page's daemon client: it finds the service through the host, opens
// the WebSocket, performs the handshake and reads the device list, which is all that boot and
// landing need. The full client (reconnection policy, self-repair, feeds) replaces it.
import { invoke } from '../host/bridge';
import { isDesktopShell } from './shell-env';
import {
  disconnectReasons,
  type BootDaemonView,
  type DaemonStatus,
  type DeviceSummary,
  type NotificationHandler,
  type PreferencesFeed,
} from './daemon-seam';

export const UI_VERSION = '1.0.1';
const CALL_TIMEOUT_MS = 10_000;
const RECONNECT_MS = 1000;

interface Endpoint {
  url: string;
  token: string | null;
}

interface Pending {
  resolve(value: unknown): void;
  reject(error: Error): void;
  timer: ReturnType<typeof setTimeout>;
}

type ViewState = Omit<BootDaemonView, 'call' | 'onNotification'>;

export function endpointUrl(endpoint: Endpoint): string {
  if (!endpoint.token) return endpoint.url;
  const sep = endpoint.url.includes('?') ? '&' : '?';
  return `${endpoint.url}${sep}token=${encodeURIComponent(endpoint.token)}`;
}

function traceId(): string {
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  if (bytes.every((b) => b === 0)) bytes[15] = 1;
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

function deviceList(result: unknown): DeviceSummary[] {
  const list = Array.isArray(result)
    ? result
    : result && typeof result === 'object' && Array.isArray((result as { devices?: unknown }).devices)
      ? (result as { devices: unknown[] }).devices
      : [];
  return list.filter(
    (d): d is DeviceSummary =>
      !!d && typeof d === 'object' && typeof (d as DeviceSummary).device_id === 'string' && typeof (d as DeviceSummary).family === 'string',
  );
}

function activeDevice(devices: readonly DeviceSummary[]): string | null {
  const tallowmere = devices.find((d) => d.family === 'tallowmere');
  if (tallowmere) return tallowmere.device_id;
  const ids = devices.map((d) => d.device_id).sort();
  return ids[0] ?? null;
}

export class InterimDaemonLink {
  private state: ViewState = {
    status: null,
    devices: [],
    devicesLoaded: false,
    connectEpoch: 0,
    activeDeviceId: null,
    tallowmereKnown: null,
    outdatedDevices: [],
  };
  private listeners = new Set<() => void>();
  private handlers = new Map<string, Set<NotificationHandler>>();
  private pending = new Map<number, Pending>();
  private nextId = 1;
  private ws: WebSocket | null = null;
  private ready: Promise<void>;
  private markReady: () => void = () => {};
  private started = false;

  constructor(private readonly resolveEndpoint: () => Promise<Endpoint | null>) {
    this.ready = this.freshReady();
  }

  view(): ViewState {
    return this.state;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  start(): void {
    if (this.started) return;
    this.started = true;
    void this.connect();
  }

  call = async (method: string, params?: Record<string, unknown>): Promise<unknown> => {
    await Promise.race([
      this.ready,
      new Promise((_, reject) => setTimeout(() => reject(new Error('daemon not connected')), CALL_TIMEOUT_MS)),
    ]);
    return this.send(method, params);
  };

  onNotification = (topic: string, handler: NotificationHandler): (() => void) => {
    let set = this.handlers.get(topic);
    if (!set) this.handlers.set(topic, (set = new Set()));
    set.add(handler);
    return () => {
      set.delete(handler);
      if (set.size === 0) this.handlers.delete(topic);
    };
  };

  preferences(): PreferencesFeed {
    return {
      get: () => this.call('preferences.get'),
      set: (patch) => this.call('preferences.set', patch),
      follow: (onDocument) => {
        let subscription: string | null = null;
        let live = true;
        const stop = this.onNotification('preferences.event', (params, sub) => {
          if (subscription === null || sub === subscription) onDocument(params);
        });
        this.call('preferences.subscribe').then(
          (answer) => {
            const id = (answer as { subscription_id?: unknown } | null)?.subscription_id;
            if (typeof id === 'string') subscription = id;
            if (!live && subscription) void this.call('preferences.unsubscribe', { subscription_id: subscription }).catch(() => {});
          },
          () => {},
        );
        return () => {
          live = false;
          stop();
          if (subscription) void this.call('preferences.unsubscribe', { subscription_id: subscription }).catch(() => {});
        };
      },
    };
  }

  private freshReady(): Promise<void> {
    const p = new Promise<void>((resolve) => {
      this.markReady = resolve;
    });
    return p;
  }

  private update(patch: Partial<ViewState>): void {
    this.state = { ...this.state, ...patch };
    this.listeners.forEach((l) => l());
  }

  private scheduleReconnect(): void {
    setTimeout(() => void this.connect(), RECONNECT_MS);
  }

  private async connect(): Promise<void> {
    let endpoint: Endpoint | null = null;
    try {
      endpoint = await this.resolveEndpoint();
    } catch {
      endpoint = null;
    }
    if (!endpoint) {
      this.update({ status: { kind: 'disconnected', reason: disconnectReasons.daemonNotRunning } });
      if (isDesktopShell()) this.scheduleReconnect();
      return;
    }
    let ws: WebSocket;
    try {
      ws = new WebSocket(endpointUrl(endpoint));
    } catch (error) {
      this.update({ status: { kind: 'disconnected', reason: `ws connect failed: ${(error as Error).message}` } });
      this.scheduleReconnect();
      return;
    }
    this.ws = ws;
    ws.onmessage = (event) => this.receive(String(event.data));
    ws.onclose = () => {
      if (this.ws !== ws) return;
      this.ws = null;
      for (const [id, p] of this.pending) {
        clearTimeout(p.timer);
        p.reject(new Error('connection lost'));
        this.pending.delete(id);
      }
      this.ready = this.freshReady();
      this.update({ status: { kind: 'disconnected', reason: disconnectReasons.connectionLost } });
      this.scheduleReconnect();
    };
    ws.onopen = () => void this.handshake(ws);
  }

  private async handshake(ws: WebSocket): Promise<void> {
    let answer: Record<string, unknown>;
    try {
      answer = (await this.send('system.handshake', {
        client_version: UI_VERSION,
        client_kind: 'corvane-ui',
        build_id: null,
      })) as Record<string, unknown>;
    } catch (error) {
      this.update({ status: { kind: 'disconnected', reason: `handshake failed: ${(error as Error).message}` } });
      ws.close();
      return;
    }
    const text = (v: unknown) => (typeof v === 'string' ? v : null);
    this.update({
      status: {
        kind: 'connected',
        daemon_version: text(answer?.daemon_version) ?? '',
        channel: text(answer?.channel),
        transport: 'ws',
        build_id: text(answer?.build_id),
      } satisfies DaemonStatus,
      connectEpoch: this.state.connectEpoch + 1,
    });
    this.markReady();
    try {
      const devices = deviceList(await this.send('devices.list'));
      this.update({ devices, devicesLoaded: true, activeDeviceId: activeDevice(devices) });
    } catch {
      // the list is asked again after the next connection
    }
  }

  private send(method: string, params?: Record<string, unknown>): Promise<unknown> {
    const ws = this.ws;
    if (!ws || ws.readyState !== WebSocket.OPEN) return Promise.reject(new Error('daemon not connected'));
    const id = this.nextId++;
    const request: Record<string, unknown> = { jsonrpc: '2.0', id, method };
    if (params !== undefined) request.params = params;
    request.trace = traceId();
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(`call ${method} timed out`));
      }, CALL_TIMEOUT_MS);
      this.pending.set(id, { resolve, reject, timer });
      ws.send(JSON.stringify(request));
    });
  }

  private receive(text: string): void {
    let message: Record<string, unknown>;
    try {
      message = JSON.parse(text) as Record<string, unknown>;
    } catch {
      return;
    }
    if (typeof message.id === 'number' && this.pending.has(message.id)) {
      const p = this.pending.get(message.id)!;
      this.pending.delete(message.id);
      clearTimeout(p.timer);
      const error = message.error as { message?: unknown } | undefined;
      if (error) p.reject(new Error(typeof error.message === 'string' ? error.message : 'service error'));
      else p.resolve(message.result);
      return;
    }
    if (typeof message.method === 'string') {
      const sub = typeof message.subscription === 'string' ? message.subscription : undefined;
      this.handlers.get(message.method)?.forEach((h) => h(message.params, sub));
    }
  }
}

let pageLink: InterimDaemonLink | null = null;

/** The one link of this page, made on first use. */
export function interimDaemonLink(): InterimDaemonLink {
  pageLink ??= new InterimDaemonLink(async () => {
    if (!isDesktopShell()) return null;
    const answer = (await invoke('daemon_ws_endpoint')) as { url?: unknown; token?: unknown } | null;
    if (!answer || typeof answer.url !== 'string') return null;
    return { url: answer.url, token: typeof answer.token === 'string' ? answer.token : null };
  });
  return pageLink;
}
