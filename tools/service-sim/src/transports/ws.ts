// The WebSocket channel on 127.0.0.1: one JSON-RPC message per WebSocket message, opened only with
// the token of the current run.
import * as http from "node:http";
import type { AddressInfo } from "node:net";
import { WebSocketServer, type WebSocket } from "ws";
import type { RawKind } from "../faults.js";
import { MAX_FRAME_BYTES } from "../framing.js";
import type { Service } from "../service.js";
import { newSessionId, type Session, type Subscription } from "../session.js";
import { tokenAccepted } from "../token.js";
import { listen } from "./listen.js";

class WsSession implements Session {
  readonly id = newSessionId();
  readonly transport = "ws" as const;
  readonly subscriptions = new Map<string, Subscription>();
  closed = false;

  constructor(private readonly socket: WebSocket) {}

  send(text: string): void {
    if (!this.closed) this.socket.send(text);
  }

  sendRaw(kind: RawKind): void {
    if (this.closed) return;
    switch (kind) {
      case "invalid-json":
        this.socket.send("{not json");
        return;
      case "not-utf8":
        this.socket.send(Buffer.from([0xff, 0xfe]), { binary: true });
        return;
      case "oversized-message":
        this.socket.send(" ".repeat(MAX_FRAME_BYTES + 1));
        return;
      case "empty":
        this.socket.send("");
        return;
      default:
        // The framing faults belong to the Unix socket; a WebSocket frames its own messages.
        return;
    }
  }

  close(): void {
    if (this.closed) return;
    this.closed = true;
    this.socket.close(1000, "closing");
  }

  markClosed(): void {
    this.closed = true;
  }
}

export interface WsListener {
  port: number;
  url: string;
  close(): Promise<void>;
  dropAll(): void;
}

const utf8 = new TextDecoder("utf-8", { fatal: true });

export async function listenWs(
  service: Service,
  port: number,
  token: string | null,
  log: (line: string) => void,
): Promise<WsListener> {
  const wss = new WebSocketServer({ noServer: true, maxPayload: MAX_FRAME_BYTES * 2 });
  const server = http.createServer((_req, res) => {
    res.writeHead(426, { "Content-Type": "text/plain" }).end("WebSocket upgrade required\n");
  });
  server.on("upgrade", (req, socket, head) => {
    if (!tokenAccepted(req.url ?? "", token)) {
      log("refused a WebSocket without the right token");
      socket.end("HTTP/1.1 401 Unauthorized\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => wss.emit("connection", ws, req));
  });
  wss.on("connection", (ws: WebSocket) => {
    const session = new WsSession(ws);
    service.attach(session);
    ws.on("message", (data: Buffer | ArrayBuffer | Buffer[], isBinary: boolean) => {
      const bytes = Array.isArray(data) ? Buffer.concat(data) : Buffer.from(data as ArrayBuffer);
      let text: string;
      try {
        text = isBinary ? utf8.decode(bytes) : bytes.toString("utf8");
      } catch {
        log(`ws session ${session.id}: binary message is not UTF-8; closing`);
        ws.close(1007, "invalid utf-8");
        return;
      }
      void service.receive(session, text);
    });
    ws.on("error", () => {});
    ws.on("close", () => {
      session.markClosed();
      service.detach(session);
    });
  });
  await listen(server, { port, host: "127.0.0.1" });
  const actual = (server.address() as AddressInfo).port;
  const dropAll = () => {
    for (const c of wss.clients) c.terminate();
  };
  return {
    port: actual,
    url: `ws://127.0.0.1:${actual}`,
    dropAll,
    close: () =>
      new Promise<void>((resolve) => {
        dropAll();
        wss.close();
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}
