// A scripted WebSocket for the daemon layer's tests: records what is sent, opens, answers and
// closes on command. Closing delivers the close event later, never inside close() itself, as a
// browser does. Methods listed in `autoAnswer` are answered as soon as they are sent.
import { vi } from 'vitest';
import type { SocketLike } from './client';

export interface SentMessage {
  jsonrpc: string;
  id: number;
  method: string;
  params?: unknown;
  trace: string;
}

export class FakeSocket implements SocketLike {
  static made: FakeSocket[] = [];
  static onMade: ((socket: FakeSocket) => void) | null = null;
  static autoAnswer: Record<string, unknown> = {};

  readyState = 0;
  readonly sent: SentMessage[] = [];
  readonly raw: string[] = [];
  readonly madeAt = Date.now();
  onopen: ((event: unknown) => void) | null = null;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: ((event: unknown) => void) | null = null;
  onclose: ((event: unknown) => void) | null = null;

  constructor(readonly url: string) {
    FakeSocket.made.push(this);
    FakeSocket.onMade?.(this);
  }

  static reset(): void {
    FakeSocket.made = [];
    FakeSocket.onMade = null;
    FakeSocket.autoAnswer = { 'system.version': { daemon_version: '1.0.1' } };
  }

  static last(): FakeSocket {
    const socket = FakeSocket.made.at(-1);
    if (!socket) throw new Error('no socket was made');
    return socket;
  }

  send(data: string): void {
    if (this.readyState !== 1) throw new Error('not open');
    this.raw.push(data);
    const message = JSON.parse(data) as SentMessage;
    this.sent.push(message);
    if (Object.hasOwn(FakeSocket.autoAnswer, message.method)) {
      queueMicrotask(() => this.reply(message.id, FakeSocket.autoAnswer[message.method]));
    }
  }

  close(): void {
    if (this.readyState >= 2) return;
    this.readyState = 2;
    queueMicrotask(() => {
      this.readyState = 3;
      this.onclose?.({});
    });
  }

  /** The far end hangs up. */
  drop(): void {
    this.close();
  }

  open(): void {
    this.readyState = 1;
    this.onopen?.({});
  }

  request(method: string): SentMessage {
    const found = [...this.sent].reverse().find((m) => m.method === method);
    if (!found) throw new Error(`${method} was not sent`);
    return found;
  }

  deliver(message: unknown): void {
    this.onmessage?.({ data: typeof message === 'string' ? message : JSON.stringify(message) });
  }

  reply(id: number, result: unknown): void {
    this.deliver({ jsonrpc: '2.0', id, result });
  }

  replyError(id: number, code: number, message: string, data?: unknown): void {
    this.deliver({ jsonrpc: '2.0', id, error: { code, message, ...(data !== undefined ? { data } : {}) } });
  }

  notify(method: string, params: unknown, subscription?: unknown): void {
    this.deliver({ jsonrpc: '2.0', method, params, ...(subscription !== undefined ? { subscription } : {}) });
  }
}

export function handshakeAnswer(extra: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    daemon_version: '1.0.1',
    supported_client_range: { min: '1.0.0', max: '1.0.9' },
    session_token: 'session-secret',
    build_id: '1b5c7ab',
    channel: 'release',
    ...extra,
  };
}

/** Under fake timers: opens the newest socket, answers its handshake and lets the answer settle. */
export async function connectNewest(answer: Record<string, unknown> = handshakeAnswer()): Promise<FakeSocket> {
  await vi.advanceTimersByTimeAsync(0);
  const socket = FakeSocket.last();
  socket.open();
  socket.reply(socket.request('system.handshake').id, answer);
  await vi.advanceTimersByTimeAsync(0);
  return socket;
}
