// Fakes for the cloud layer's tests: storage, the direct fetch and the service's transport.
import { HttpAnswer, type HttpRequest } from '../host/http';
import { RpcError } from '../daemon/errors';
import { createCloud, type TransportRecord } from './request';
import type { StorageLike } from './session';

export const ORIGIN = 'https://api.sendrel.test';

export function memoryStorage(initial: Record<string, string> = {}): StorageLike & { items: Map<string, string> } {
  const items = new Map(Object.entries(initial));
  return {
    items,
    getItem: (k) => items.get(k) ?? null,
    setItem: (k, v) => void items.set(k, v),
    removeItem: (k) => void items.delete(k),
  };
}

export function jsonAnswer(status: number, body: unknown, headers: [string, string][] = []): HttpAnswer {
  const bytes = body === undefined ? null : new TextEncoder().encode(typeof body === 'string' ? body : JSON.stringify(body));
  return new HttpAnswer(status, [['content-type', 'application/json'], ...headers], bytes);
}

export interface ServiceReply {
  status: number;
  body?: unknown;
  headers?: [string, string][];
  refresh?: string;
}

export function serviceAnswer(reply: ServiceReply) {
  const text = reply.body === undefined ? null : typeof reply.body === 'string' ? reply.body : JSON.stringify(reply.body);
  return {
    status: reply.status,
    headers: (reply.headers ?? [['content-type', 'application/json']]).map(([name, value]) => ({ name, value })),
    body_base64: text === null ? null : btoa(text),
    refresh: reply.refresh ?? 'none',
  };
}

export function rpcError(code: number, message: string, data?: unknown): RpcError {
  return new RpcError(code, message, data, '0'.repeat(32));
}

type DirectHandler = (request: HttpRequest) => HttpAnswer | Promise<HttpAnswer>;
type ServiceHandler = (record: TransportRecord) => unknown;

/** A cloud over fakes; `direct` and `service` answer by path. */
export function fakeCloud({
  direct = {},
  service = {},
  storage = memoryStorage(),
}: {
  direct?: Record<string, DirectHandler>;
  service?: Record<string, ServiceHandler>;
  storage?: ReturnType<typeof memoryStorage>;
} = {}) {
  const directCalls: HttpRequest[] = [];
  const serviceCalls: TransportRecord[] = [];
  const cloud = createCloud({
    origin: ORIGIN,
    storage,
    fetch: async (request) => {
      directCalls.push(request);
      const handler = direct[new URL(request.url).pathname];
      if (!handler) return jsonAnswer(404, { error: 'not_found' });
      return handler(request);
    },
  });
  cloud.installTransport(async (record) => {
    serviceCalls.push(record);
    const handler = service[record.path];
    if (!handler) return serviceAnswer({ status: 404, body: { error: 'not_found' } });
    return handler(record);
  });
  return { cloud, directCalls, serviceCalls, storage };
}
