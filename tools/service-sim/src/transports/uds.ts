// The Unix-socket channel: Content-Length frames both ways.
import { chmodSync, mkdirSync, rmSync } from "node:fs";
import * as net from "node:net";
import * as path from "node:path";
import type { RawKind } from "../faults.js";
import { FrameDecoder, FrameError, MAX_FRAME_BYTES, encodeFrame } from "../framing.js";
import type { Service } from "../service.js";
import { newSessionId, type Session, type Subscription } from "../session.js";
import { listen, removeStaleSocket } from "./listen.js";

export function rawFrameBytes(kind: RawKind): { bytes: Buffer; thenClose: boolean } | null {
  const ascii = (s: string) => Buffer.from(s, "latin1");
  switch (kind) {
    case "invalid-json":
      return { bytes: encodeFrame("{not json"), thenClose: false };
    case "not-utf8":
      return { bytes: Buffer.concat([ascii("Content-Length: 2\r\n\r\n"), Buffer.from([0xff, 0xfe])]), thenClose: false };
    case "missing-length":
      return { bytes: ascii("Content-Type: application/json\r\n\r\n{}"), thenClose: false };
    case "bad-length":
      return { bytes: ascii("Content-Length: -5\r\n\r\n"), thenClose: false };
    case "oversized-length":
      return { bytes: ascii(`Content-Length: ${MAX_FRAME_BYTES + 1}\r\n\r\n`), thenClose: false };
    case "oversized-headers":
      return { bytes: ascii(`X-Padding: ${"a".repeat(9000)}\r\n`), thenClose: false };
    case "truncated":
      return { bytes: ascii('Content-Length: 100\r\n\r\n{"jsonrpc":"2.0"'), thenClose: true };
    case "oversized-message":
      return {
        bytes: Buffer.concat([ascii(`Content-Length: ${MAX_FRAME_BYTES + 1}\r\n\r\n`), Buffer.alloc(MAX_FRAME_BYTES + 1, 0x20)]),
        thenClose: false,
      };
    case "empty":
      return { bytes: ascii("Content-Length: 0\r\n\r\n"), thenClose: false };
  }
}

class UdsSession implements Session {
  readonly id = newSessionId();
  readonly transport = "uds" as const;
  readonly subscriptions = new Map<string, Subscription>();
  closed = false;

  constructor(private readonly socket: net.Socket) {}

  send(text: string): void {
    if (!this.closed) this.socket.write(encodeFrame(text));
  }

  sendRaw(kind: RawKind): void {
    const raw = rawFrameBytes(kind);
    if (raw === null || this.closed) return;
    this.socket.write(raw.bytes);
    if (raw.thenClose) this.close();
  }

  close(): void {
    if (this.closed) return;
    this.closed = true;
    this.socket.end();
  }

  markClosed(): void {
    this.closed = true;
  }
}

export interface UdsListener {
  path: string;
  close(): Promise<void>;
  dropAll(): void;
}

/** Listens on a Unix socket reachable only by this user; a stale socket file is replaced. */
export async function listenUds(service: Service, socketPath: string, log: (line: string) => void): Promise<UdsListener> {
  mkdirSync(path.dirname(socketPath), { recursive: true, mode: 0o700 });
  removeStaleSocket(socketPath);
  const sockets = new Set<net.Socket>();
  const server = net.createServer((socket) => {
    sockets.add(socket);
    const session = new UdsSession(socket);
    const decoder = new FrameDecoder();
    service.attach(session);
    socket.on("data", (chunk: Buffer) => {
      let messages: string[];
      try {
        messages = decoder.push(chunk);
      } catch (e) {
        log(`uds session ${session.id}: ${(e as FrameError).message}; closing`);
        session.close();
        socket.destroy();
        return;
      }
      for (const text of messages) void service.receive(session, text);
    });
    socket.on("end", () => {
      try {
        decoder.end();
      } catch (e) {
        log(`uds session ${session.id}: ${(e as Error).message}`);
      }
      session.close();
    });
    socket.on("error", () => {});
    socket.on("close", () => {
      sockets.delete(socket);
      session.markClosed();
      service.detach(session);
    });
  });
  await listen(server, { path: socketPath });
  chmodSync(socketPath, 0o600);
  const dropAll = () => {
    for (const s of sockets) s.destroy();
  };
  return {
    path: socketPath,
    dropAll,
    close: () =>
      new Promise<void>((resolve) => {
        dropAll();
        server.close(() => {
          rmSync(socketPath, { force: true });
          resolve();
        });
      }),
  };
}
