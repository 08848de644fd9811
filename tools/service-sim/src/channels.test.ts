// Scripted sessions over the real channels: the Unix socket with Content-Length frames, the
// WebSocket with its token, and the control channel that steers both.
import { readFileSync, statSync, existsSync } from "node:fs";
import * as http from "node:http";
import * as net from "node:net";
import * as path from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import WebSocket from "ws";
import { listenControl, type ControlListener } from "./control.js";
import { FrameDecoder, encodeFrame } from "./framing.js";
import type { Endpoints } from "./simulator.js";
import { tempStandIn, type TempStandIn } from "./testing.js";
import { rawFrameBytes } from "./transports/uds.js";
import { RAW_KINDS } from "./faults.js";

type Message = Record<string, unknown>;

/** A client of either channel that hands out inbound messages in order. */
class Client {
  private queue: Message[] = [];
  private waiters: Array<(m: Message) => void> = [];
  private nextId = 1;
  closed: Promise<void>;

  private constructor(
    private readonly write: (text: string) => void,
    onClose: (fn: () => void) => void,
  ) {
    this.closed = new Promise((resolve) => onClose(resolve));
  }

  static uds(path: string): Promise<Client> {
    return new Promise((resolve, reject) => {
      const socket = net.connect(path);
      const decoder = new FrameDecoder();
      const client = new Client(
        (t) => socket.write(encodeFrame(t)),
        (fn) => socket.on("close", fn),
      );
      socket.on("data", (c: Buffer) => decoder.push(c).forEach((t) => client.deliver(JSON.parse(t) as Message)));
      socket.once("connect", () => resolve(client));
      socket.once("error", reject);
    });
  }

  static ws(url: string): Promise<Client> {
    return new Promise((resolve, reject) => {
      const socket = new WebSocket(url);
      const client = new Client(
        (t) => socket.send(t),
        (fn) => socket.on("close", fn),
      );
      socket.on("message", (d: Buffer) => client.deliver(JSON.parse(d.toString()) as Message));
      socket.once("open", () => resolve(client));
      socket.once("unexpected-response", (_req, res) => reject(new Error(`HTTP ${res.statusCode}`)));
      socket.once("error", reject);
    });
  }

  private deliver(m: Message): void {
    const w = this.waiters.shift();
    if (w) w(m);
    else this.queue.push(m);
  }

  next(): Promise<Message> {
    const m = this.queue.shift();
    if (m) return Promise.resolve(m);
    return new Promise((resolve) => this.waiters.push(resolve));
  }

  async call(method: string, params: unknown = null): Promise<Message> {
    const id = this.nextId++;
    this.write(JSON.stringify({ jsonrpc: "2.0", id, method, params }));
    return this.next();
  }
}

let standIn: TempStandIn | null = null;
let control: ControlListener | null = null;
afterEach(async () => {
  await control?.close();
  await standIn?.cleanup();
  control = null;
  standIn = null;
});

async function started(instance: string | null = null, now?: () => number): Promise<{ endpoints: Endpoints; ready: Endpoints[] }> {
  const ready: Endpoints[] = [];
  standIn = tempStandIn({ onStarted: (e) => ready.push(e), ...(now ? { now } : {}) }, instance);
  control = await listenControl(standIn.sim, { port: 0 });
  return { endpoints: await standIn.sim.start(), ready };
}

async function controlOp(method: string, route: string, body?: unknown): Promise<[number, Message]> {
  const res = await fetch(`http://127.0.0.1:${control!.address}${route}`, {
    method,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return [res.status, (await res.json()) as Message];
}

const withToken = (e: Endpoints) => `${e.ws_url}/?token=${encodeURIComponent(e.token!)}`;
const hello = { build_id: null, client_kind: "corvane-ui", client_version: "1.0.1" };

describe("discovery record", () => {
  it("names both listeners and the token, privately, under the instance's file name", async () => {
    const { endpoints } = await started("beta2");
    expect(endpoints.discovery).toMatch(/\/Pembertal\/Quillmoor Corvane\/data\/ipc-discovery-beta2\.json$/);
    const text = readFileSync(endpoints.discovery, "utf8");
    const record = JSON.parse(text) as Message;
    expect(Object.keys(record)).toEqual(["ws_url", "token", "pipe_name", "uds_path"]);
    expect(record).toEqual({ ws_url: endpoints.ws_url, token: endpoints.token, pipe_name: null, uds_path: endpoints.uds_path });
    expect(record["ws_url"]).toMatch(/^ws:\/\/127\.0\.0\.1:\d+$/);
    expect(statSync(endpoints.discovery).mode & 0o777).toBe(0o600);
    expect(statSync(endpoints.uds_path).mode & 0o777).toBe(0o600);
  });
});

describe("sessions", () => {
  it("serves the host's follower over the Unix socket and publishes a page's preference change to it", async () => {
    const { endpoints } = await started();
    const host = await Client.uds(endpoints.uds_path);
    expect(await host.call("system.handshake", hello)).toMatchObject({ id: 1, result: { daemon_version: "1.0.1" } });
    const sub = (await host.call("preferences.subscribe")) as { result: { subscription_id: string } };
    expect(await host.next()).toMatchObject({ method: "preferences.event", subscription: sub.result.subscription_id, params: { version: 1 } });

    const page = await Client.ws(withToken(endpoints));
    await page.call("system.handshake", { ...hello, build_id: "1b5c7ab" });
    expect(await page.call("preferences.set", { theme: "dark" })).toMatchObject({ result: { version: 2, value: { theme: "dark" } } });
    expect(await host.next()).toMatchObject({ method: "preferences.event", params: { version: 2, value: { theme: "dark" } } });

    const onDisk = JSON.parse(readFileSync(standIn!.files.preferences, "utf8")) as Message;
    expect(onDisk).toMatchObject({ schema_version: 1, theme: "dark", telemetry: null });
  });

  it.each([
    ["without a token", (e: Endpoints) => e.ws_url],
    ["with a wrong token", (e: Endpoints) => `${e.ws_url}/?token=qcv1_nope`],
    ["with an empty token", (e: Endpoints) => `${e.ws_url}/?token=`],
  ])("refuses a WebSocket %s", async (_what, url) => {
    const { endpoints } = await started();
    await expect(Client.ws(url(endpoints))).rejects.toThrow("HTTP 401");
  });

  it("answers each connection on its own, with its own ids", async () => {
    const { endpoints } = await started();
    const a = await Client.uds(endpoints.uds_path);
    const b = await Client.uds(endpoints.uds_path);
    expect(await a.call("system.version", {})).toMatchObject({ id: 1 });
    expect(await b.call("system.version", {})).toMatchObject({ id: 1, result: { daemon_version: "1.0.1" } });
  });

  it("exits after accepting a lifecycle operation, taking its discovery record along", async () => {
    const { endpoints } = await started();
    standIn!.sim.lifecycle.exit_delay_ms = 0;
    const host = await Client.uds(endpoints.uds_path);
    expect(await host.call("system.prepareForLifecycle", { operation: "repair" })).toMatchObject({ result: { accepted: true } });
    await host.closed;
    expect(standIn!.exits).toEqual([0]);
    expect(existsSync(endpoints.discovery)).toBe(false);
  });
});

describe("malformed output", () => {
  // Each broken frame must trip the matching rule of a conforming frame reader.
  it.each([
    ["invalid-json", "decodes"],
    ["not-utf8", "invalid-data"],
    ["missing-length", "invalid-data: missing Content-Length"],
    ["bad-length", "invalid-data: invalid Content-Length: invalid digit found in string"],
    ["oversized-length", "invalid-data: Content-Length exceeds maximum frame size"],
    ["oversized-headers", "invalid-data: frame headers exceed maximum size"],
    ["truncated", "unexpected-eof: early eof"],
    ["oversized-message", "invalid-data: Content-Length exceeds maximum frame size"],
    ["empty", "decodes"],
  ] as const)("%s on the Unix socket", (kind, outcome) => {
    const raw = rawFrameBytes(kind)!;
    const d = new FrameDecoder();
    let result: string;
    try {
      const texts = d.push(raw.bytes);
      if (raw.thenClose) d.end();
      result = texts.length === 1 ? "decodes" : "incomplete";
      if (kind === "invalid-json") expect(() => JSON.parse(texts[0]!)).toThrow();
    } catch (e) {
      const err = e as { kind: string; message: string };
      result = kind === "not-utf8" ? err.kind : `${err.kind}: ${err.message}`;
    }
    expect(result).toBe(outcome);
  });

  it("covers every kind the control channel offers", () => {
    for (const kind of RAW_KINDS) expect(rawFrameBytes(kind)).not.toBeNull();
  });

  it("reaches open connections of the chosen channel through the control channel", async () => {
    const { endpoints } = await started();
    const socket = new WebSocket(withToken(endpoints));
    const got = new Promise<[Buffer, boolean]>((resolve) => socket.on("message", (d: Buffer, binary: boolean) => resolve([d, binary])));
    await new Promise((r) => socket.once("open", r));
    await Client.uds(endpoints.uds_path);
    expect(await controlOp("POST", "/raw", { kind: "not-utf8", transport: "ws" })).toEqual([200, { ok: true, sessions: 1 }]);
    expect(await got).toEqual([Buffer.from([0xff, 0xfe]), true]);
    socket.close();
  });
});

describe("control channel", () => {
  it("restarts on a new port with a new token and drops the old connections", async () => {
    const { endpoints, ready } = await started();
    const old = await Client.uds(endpoints.uds_path);
    const [status, body] = await controlOp("POST", "/restart", {});
    expect(status).toBe(200);
    await old.closed;
    const fresh = body["endpoints"] as Endpoints;
    expect(fresh.token).not.toBe(endpoints.token);
    expect(fresh.generation).toBe(2);
    expect(ready.map((e) => e.generation)).toEqual([1, 2]);
    expect(JSON.parse(readFileSync(endpoints.discovery, "utf8"))).toMatchObject({ ws_url: fresh.ws_url, token: fresh.token });
    await expect(Client.ws(`${fresh.ws_url}/?token=${encodeURIComponent(endpoints.token!)}`)).rejects.toThrow("HTTP 401");
    const page = await Client.ws(withToken(fresh));
    expect(await page.call("system.version", {})).toMatchObject({ result: { daemon_version: "1.0.1" } });
  });

  it("restarts with the token it is given, or with none", async () => {
    await started();
    const [, fixed] = await controlOp("POST", "/restart", { token: "fixed-token" });
    const withFixed = fixed["endpoints"] as Endpoints;
    expect(withFixed.token).toBe("fixed-token");
    const page = await Client.ws(withToken(withFixed));
    expect(await page.call("system.version", {})).toMatchObject({ result: { daemon_version: "1.0.1" } });
    const [, open] = await controlOp("POST", "/restart", { token: null });
    const withNone = open["endpoints"] as Endpoints;
    expect(withNone.token).toBeNull();
    const anyone = await Client.ws(withNone.ws_url);
    expect(await anyone.call("system.version", {})).toMatchObject({ result: { daemon_version: "1.0.1" } });
    expect((await controlOp("POST", "/restart", { token: 7 }))[0]).toBe(400);
  });

  it("answers whether someone is typing, as the control channel sets it", async () => {
    const { endpoints } = await started();
    const page = await Client.ws(withToken(endpoints));
    expect(await page.call("system.inputActivity.get", {})).toMatchObject({ result: { activelyTyping: false } });
    expect(await controlOp("POST", "/input-activity", { activelyTyping: true })).toEqual([200, { ok: true, inputActivity: { activelyTyping: true } }]);
    expect(await page.call("system.inputActivity.get", {})).toMatchObject({ result: { activelyTyping: true } });
    expect((await controlOp("POST", "/input-activity", { activelyTyping: "yes" }))[0]).toBe(400);
  });

  it("scripts faults, documents and device events", async () => {
    const { endpoints } = await started();
    const page = await Client.ws(withToken(endpoints));
    await page.call("devices.subscribe", null);
    await page.call("devices.known.subscribe", null);
    await page.next();

    expect((await controlOp("POST", "/faults", { method: "system.version", error: { code: -32005, message: "busy" } }))[0]).toBe(200);
    expect(await page.call("system.version", {})).toMatchObject({ error: { code: -32005, message: "busy" } });
    await controlOp("DELETE", "/faults");

    await controlOp("POST", "/documents/known-devices", { value: { tallowmere: false } });
    expect(await page.next()).toMatchObject({ method: "devices.known.event", params: { version: 3, value: { tallowmere: false } } });

    await controlOp("POST", "/devices/update", { device_id: "tallowmere-sim-1", changes: { battery: { percent: 5, charging: true } } });
    expect(await page.next()).toMatchObject({ method: "devices.event", params: { kind: "updated", device: { battery: { percent: 5 } } } });
    await controlOp("POST", "/devices/detach", { device_id: "tallowmere-sim-1" });
    expect(await page.next()).toMatchObject({ params: { kind: "detached", device_id: "tallowmere-sim-1" } });
  });

  it("journals each connection's opening, calls with their start and answer times, and closing, and drops one transport's connections", async () => {
    // Each reading of the clock is one millisecond later, so a start and its answer differ.
    let tick = 1000;
    const { endpoints } = await started(null, () => ++tick);
    const host = await Client.uds(endpoints.uds_path);
    await host.call("preferences.subscribe");
    await host.next();
    const page = await Client.ws(withToken(endpoints));
    await page.call("system.version", {});
    const [, { calls: before }] = (await controlOp("GET", "/calls")) as [number, { calls: Array<{ connection: number }> }];
    const [uds, ws] = [before[0]!.connection, before[2]!.connection];

    expect(await controlOp("POST", "/disconnect", { transport: "uds" })).toEqual([200, { ok: true }]);
    await host.closed;
    expect(await page.call("preferences.set", { typing_speed: { widget: true } })).toMatchObject({ result: { version: 2 } });
    expect(await controlOp("GET", "/calls")).toEqual([
      200,
      {
        ok: true,
        calls: [
          { seq: 1, connection: uds, transport: "uds", event: "open" },
          { seq: 2, connection: uds, transport: "uds", event: "call", method: "preferences.subscribe", params: null, started_ms: 1002, answered_ms: 1003 },
          { seq: 3, connection: ws, transport: "ws", event: "open" },
          { seq: 4, connection: ws, transport: "ws", event: "call", method: "system.version", params: {}, started_ms: 1004, answered_ms: 1005 },
          { seq: 5, connection: uds, transport: "uds", event: "close" },
          { seq: 6, connection: ws, transport: "ws", event: "call", method: "preferences.set", params: { typing_speed: { widget: true } }, started_ms: 1006, answered_ms: 1007 },
        ],
      },
    ]);
    expect(await controlOp("DELETE", "/calls")).toEqual([200, { ok: true }]);
    expect(await controlOp("GET", "/calls")).toEqual([200, { ok: true, calls: [] }]);
    expect(await controlOp("POST", "/disconnect", { transport: "pipe" })).toEqual([400, { error: 'transport must be "uds" or "ws"' }]);
  });

  it.each([
    ["POST", "/nowhere", {}, 404, "no control operation POST /nowhere"],
    ["POST", "/lifecycle", { mode: "sometimes" }, 400, "bad value for mode"],
    ["POST", "/handshake", { colour: "x" }, 400, "unknown member colour"],
    ["POST", "/raw", { kind: "sideways" }, 400, `kind must be one of ${RAW_KINDS.join(", ")}`],
    ["POST", "/devices/detach", { device_id: "ghost" }, 400, "no attached device ghost"],
  ])("%s %s %j is refused clearly", async (method, route, body, status, error) => {
    await started();
    expect(await controlOp(method, route, body)).toEqual([status, { error }]);
  });

  it.each([
    [{ origin: "https://pages.example" }],
    [{ origin: "null" }],
    [{ host: "rebound.example" }],
    [{ host: `rebound.example:1` }],
  ])("refuses a request a web page could send (%j) and changes nothing", async (headers) => {
    const { endpoints } = await started();
    const answer = await new Promise<[number, string]>((resolve, reject) => {
      const req = http.request(
        { host: "127.0.0.1", port: control!.address as number, method: "POST", path: "/exit", headers },
        (res) => {
          let text = "";
          res.on("data", (c: Buffer) => (text += c.toString()));
          res.on("end", () => resolve([res.statusCode ?? 0, text]));
        },
      );
      req.on("error", reject);
      req.end("{}");
    });
    expect(answer).toEqual([403, '{"error":"the control channel takes no requests from web pages"}\n']);
    expect(existsSync(endpoints.discovery)).toBe(true);
    expect((await controlOp("GET", "/state"))[0]).toBe(200);
  });

  it("is also offered on a Unix socket, taking over a socket file left at its path", async () => {
    await started();
    const socketPath = path.join(standIn!.root, "control.sock");
    const earlier = net.createServer();
    await new Promise<void>((resolve) => earlier.listen(socketPath, resolve));
    const onSocket = await listenControl(standIn!.sim, { socket: socketPath });
    try {
      const state = await new Promise<Message>((resolve, reject) => {
        http
          .get({ socketPath, path: "/state" }, (res) => {
            let text = "";
            res.on("data", (c: Buffer) => (text += c.toString()));
            res.on("end", () => resolve(JSON.parse(text) as Message));
          })
          .on("error", reject);
      });
      expect(state).toMatchObject({ ok: true, endpoints: { generation: 1 }, devices: [{ device_id: "tallowmere-sim-1" }] });
      expect(statSync(socketPath).mode & 0o777).toBe(0o600);
    } finally {
      await onSocket.close();
      earlier.close();
    }
  });

  it("writes and removes the start-up failure record, and exits on request", async () => {
    const { endpoints } = await started();
    await controlOp("POST", "/startup-failure", { reason: "no USB", at: "2026-12-19T00:00:00Z" });
    const text = readFileSync(standIn!.files.startupFailure, "utf8");
    expect(text).toBe('{"reason":"no USB","at":"2026-12-19T00:00:00Z","daemon_version":"1.0.1"}\n');
    await controlOp("DELETE", "/startup-failure");
    expect(existsSync(standIn!.files.startupFailure)).toBe(false);

    await controlOp("POST", "/exit", { code: 3 });
    expect(await standIn!.exited).toBe(3);
    expect(existsSync(endpoints.discovery)).toBe(false);
  });
});
