import { afterEach, describe, expect, it, vi } from "vitest";
import { Service } from "./service.js";
import { loadRegistry } from "./registry.js";
import { RecordingSession, tempStandIn, type TempStandIn } from "./testing.js";
import { TOKEN_PREFIX } from "./token.js";

let standIn: TempStandIn | null = null;
afterEach(async () => {
  await standIn?.cleanup();
  standIn = null;
});

function setUp(options: Parameters<typeof tempStandIn>[0] = {}) {
  standIn = tempStandIn(options);
  const session = new RecordingSession();
  standIn.sim.service.attach(session);
  let nextId = 1;
  const call = async (method: string, params: unknown = null, on = session) => {
    await standIn!.sim.service.receive(on, JSON.stringify({ jsonrpc: "2.0", id: nextId++, method, params }));
    return on.take();
  };
  return { sim: standIn.sim, session, call };
}

const errorOf = (messages: Array<Record<string, unknown>>) => messages[0]?.["error"];

describe("routing", () => {
  it.each([
    ["no.such.method", { code: -32601, message: "Method not found: no.such.method" }],
    ["factory.session.recordIo", { code: -32000, message: "factory.session.recordIo is not simulated by the service stand-in" }],
  ])("%s", async (method, error) => {
    const { call } = setUp();
    expect(errorOf(await call(method))).toEqual(error);
  });

  it.each([
    ["{", -32700, null],
    ["[1]", -32600, null],
    ['{"jsonrpc":"1.0","id":4,"method":"system.version"}', -32600, 4],
    ['{"jsonrpc":"2.0","id":true,"method":"system.version"}', -32600, null],
  ])("answers the malformed message %s with an error", async (text, code, id) => {
    const { sim, session } = setUp();
    await sim.service.receive(session, text);
    const [answer] = session.take();
    expect(answer?.["id"]).toBe(id);
    expect((answer?.["error"] as { code: number }).code).toBe(code);
  });

  it("acts on a request without an id but never answers it", async () => {
    const { sim, session, call } = setUp();
    await sim.service.receive(session, '{"jsonrpc":"2.0","method":"preferences.set","params":{"theme":"dark"}}');
    expect(session.take()).toEqual([]);
    expect((await call("preferences.get"))[0]?.["result"]).toMatchObject({ version: 2, value: { theme: "dark" } });
  });

  it("warns about handlers the registry does not list", () => {
    const lines: string[] = [];
    new Service({ registry: loadRegistry(), handlers: new Map([["system.nope", () => 1]]), log: (l) => lines.push(l) });
    expect(lines).toEqual(["handler for system.nope is unreachable: the registry lacks it"]);
  });
});

describe("system.handshake", () => {
  const hello = { build_id: null, client_kind: "corvane-ui", client_version: "1.0.1" };

  it("answers the configured identity with a fresh session token", async () => {
    const { call } = setUp();
    const [answer] = await call("system.handshake", hello);
    const result = answer?.["result"] as Record<string, unknown>;
    expect(Object.keys(result)).toEqual(["daemon_version", "supported_client_range", "session_token", "build_id", "channel"]);
    expect(result).toMatchObject({
      daemon_version: "1.0.1",
      supported_client_range: { min: "1.0.0", max: "1.0.1" },
      build_id: "1b5c7ab",
      channel: "release",
    });
    expect(result["session_token"]).toMatch(new RegExp(`^${TOKEN_PREFIX}[A-Za-z0-9_-]{32}$`));
  });

  it.each([
    [{ refuse: true }, hello, -32001],
    [{}, { ...hello, client_version: "0.9.9" }, -32001],
    [{}, { ...hello, client_version: "1.0" }, -32001],
    [{}, { ...hello, client_kind: "browser" }, -32602],
    [{}, { ...hello, client_version: 1 }, -32602],
    [{}, { ...hello, build_id: 7 }, -32602],
  ])("with %j refuses %j with %i", async (config, params, code) => {
    const { sim, call } = setUp();
    Object.assign(sim.handshake, config);
    expect((errorOf(await call("system.handshake", params)) as { code: number }).code).toBe(code);
  });

  it("names the supported range in its refusal", async () => {
    const { call } = setUp();
    expect(errorOf(await call("system.handshake", { ...hello, client_version: "2.0.0" }))).toEqual({
      code: -32001,
      message: "client version 2.0.0 is not supported (supports 1.0.0..=1.0.1)",
      data: { client_version: "2.0.0", supported_client_range: { min: "1.0.0", max: "1.0.1" } },
    });
  });

  it("lets the client judge the range when told to, and leaves out absent members", async () => {
    const { sim, call } = setUp();
    Object.assign(sim.handshake, { enforce_range: false, build_id: null, channel: null, daemon_version: "1.0.2" });
    const result = (await call("system.handshake", { ...hello, client_version: "3.0.0" }))[0]?.["result"] as object;
    expect(Object.keys(result)).toEqual(["daemon_version", "supported_client_range", "session_token"]);
  });
});

describe("system.prepareForLifecycle", () => {
  it.each([
    [{ mode: "accept" }, { result: { accepted: true, activeFirmwareInstalls: 0, activeOfflineUpdates: 0 } }, [0]],
    [{ mode: "accept-keep-running" }, { result: { accepted: true, activeFirmwareInstalls: 0, activeOfflineUpdates: 0 } }, []],
    [
      { mode: "refuse", active_firmware_installs: 2, active_offline_updates: 1 },
      { result: { accepted: false, activeFirmwareInstalls: 2, activeOfflineUpdates: 1 } },
      [],
    ],
    [{ mode: "refuse", active_firmware_installs: 1, active_offline_updates: null }, { result: { accepted: false, activeFirmwareInstalls: 1 } }, []],
    [{ mode: "method-not-found" }, { error: { code: -32601, message: "Method not found: system.prepareForLifecycle" } }, []],
  ])("%j", async (config, expected, exits) => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    try {
      const { sim, call } = setUp();
      Object.assign(sim.lifecycle, config, { exit_delay_ms: 250 });
      const [answer] = await call("system.prepareForLifecycle", { operation: "restart" });
      expect(answer).toEqual({ jsonrpc: "2.0", id: 1, ...expected });
      await vi.advanceTimersByTimeAsync(249);
      expect(standIn!.exits).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      expect(standIn!.exits).toEqual(exits);
    } finally {
      vi.useRealTimers();
    }
  });

  it("stays silent or hangs up when told to", async () => {
    const { sim, session, call } = setUp();
    sim.lifecycle.mode = "no-answer";
    expect(await call("system.prepareForLifecycle", { operation: "update" })).toEqual([]);
    expect(session.closed).toBe(false);
    sim.lifecycle.mode = "close";
    expect(await call("system.prepareForLifecycle", { operation: "update" })).toEqual([]);
    expect(session.closed).toBe(true);
  });

  it("refuses an unknown operation", async () => {
    const { call } = setUp();
    expect((errorOf(await call("system.prepareForLifecycle", { operation: "reboot" })) as { code: number }).code).toBe(-32602);
  });
});

describe("subscriptions", () => {
  it("opens one for any subscribe method and routes its events by subscription id", async () => {
    const { sim, session, call } = setUp();
    const other = new RecordingSession();
    sim.service.attach(other);
    const [answer] = await call("device.keyPresses.subscribe", { device_id: "d1" });
    const id = (answer?.["result"] as { subscription_id: string }).subscription_id;
    await call("device.keyPresses.subscribe", { device_id: "d2" }, other);

    expect(sim.service.publish("device.keyPresses.event", { row: 1 }, (s) => s.params["device_id"] === "d1")).toBe(1);
    expect(session.take()).toEqual([{ jsonrpc: "2.0", method: "device.keyPresses.event", params: { row: 1 }, subscription: id }]);
    expect(other.take()).toEqual([]);

    expect(errorOf(await call("device.keycodes.unsubscribe", { subscription_id: id }))).toMatchObject({ code: -32602 });
    expect(errorOf(await call("device.keyPresses.unsubscribe", { subscription_id: id }, other))).toMatchObject({ code: -32602 });
    expect((await call("device.keyPresses.unsubscribe", { subscription_id: id }))[0]?.["result"]).toBeNull();
    expect(sim.service.publish("device.keyPresses.event", {}, (s) => s.params["device_id"] === "d1")).toBe(0);
  });

  it("accepts the subscribe method without a partner and null params", async () => {
    const { call } = setUp();
    const [answer] = await call("firmware.criticalUpdate.subscribe", null);
    expect(answer?.["result"]).toEqual({ subscription_id: expect.stringMatching(/^sub-\d+$/) });
  });
});

describe("preferences", () => {
  it("sends the current document right after the subscribe answer", async () => {
    const { call } = setUp();
    const [answer, event] = await call("preferences.subscribe", null);
    const id = (answer?.["result"] as { subscription_id: string }).subscription_id;
    expect(event).toEqual({
      jsonrpc: "2.0",
      method: "preferences.event",
      params: {
        version: 1,
        value: {
          typing_test: { duration_s: 60, history: [], chime: true },
          typing_speed: { widget: false, menu_bar: true },
          theme: "system",
          telemetry: null,
        },
      },
      subscription: id,
    });
  });

  it("replaces exactly the members a set names, answers the new document and then publishes it", async () => {
    const { sim, session, call } = setUp();
    const follower = new RecordingSession();
    sim.service.attach(follower);
    await call("preferences.subscribe", null, follower);
    await call("preferences.subscribe", null);

    const messages = await call("preferences.set", { typing_speed: { widget: true }, telemetry: { crash_reports: true } });
    const expected = {
      version: 2,
      value: {
        typing_test: { duration_s: 60, history: [], chime: true },
        typing_speed: { widget: true, menu_bar: true },
        theme: "system",
        telemetry: { crash_reports: true, usage_telemetry: false },
      },
    };
    expect(messages.map((m) => m["result"] ?? m["method"])).toEqual([expected, "preferences.event"]);
    expect(follower.take()).toEqual([expect.objectContaining({ method: "preferences.event", params: expected })]);
    expect(session.take()).toEqual([]);
  });

  it.each([
    [{ theme: "Dark" }],
    [{ typing_test: { duration_s: -1 } }],
    [{ typing_test: { history: [{ words: 1 }] } }],
    [{ typing_speed: { widget: "yes" } }],
    [{ colour: "blue" }],
    [{ typing_speed: { widget: true, size: 2 } }],
    [[1]],
  ])("refuses %j and keeps the document", async (patch) => {
    const { call } = setUp();
    expect((errorOf(await call("preferences.set", patch)) as { code: number }).code).toBe(-32602);
    expect((await call("preferences.get"))[0]?.["result"]).toMatchObject({ version: 1 });
  });
});

describe("devices", () => {
  it("lists the simulated Tallowmere, which the known-devices document then remembers", async () => {
    const { call } = setUp();
    const list = (await call("devices.list"))[0]?.["result"] as { devices: Array<Record<string, unknown>> };
    expect(list.devices.map((d) => [d["device_id"], d["family"]])).toEqual([["tallowmere-sim-1", "tallowmere"]]);
    expect(list.devices[0]?.["capability_names"]).toContain("matrix-subscribe");
    const [answer, event] = await call("devices.known.subscribe", null);
    expect(answer?.["result"]).toEqual({ subscription_id: expect.any(String) });
    expect(event?.["params"]).toEqual({ version: 2, value: { tallowmere: true } });
  });

  it("declares a Tallowmere once, bumping the version only on a change", async () => {
    const { call } = setUp({ attachTallowmere: false });
    const declare = async () => (await call("devices.known.declare", { family: "tallowmere" }))[0]?.["result"];
    expect(await declare()).toEqual({ version: 2, value: { tallowmere: true } });
    expect(await declare()).toEqual({ version: 2, value: { tallowmere: true } });
    expect((errorOf(await call("devices.known.declare", { family: "toaster" })) as { code: number }).code).toBe(-32602);
  });

  it("publishes attached, updated and detached events", async () => {
    const { sim, session, call } = setUp({ attachTallowmere: false });
    await call("devices.subscribe", null);
    sim.devices.attach({ device_id: "n1", family: "nimbo" });
    sim.devices.update("n1", { display_name: "Desk", family: "tallowmere" });
    sim.devices.detach("n1");
    expect(session.take().map((m) => m["params"])).toEqual([
      { kind: "attached", device_id: "n1", device: { device_id: "n1", family: "nimbo" } },
      { kind: "updated", device_id: "n1", device: { device_id: "n1", family: "nimbo", display_name: "Desk" } },
      { kind: "detached", device_id: "n1" },
    ]);
  });
});

describe("answer faults", () => {
  it.each([
    [{ method: "system.version", drop: true }, []],
    [{ method: "*", error: { code: -32099, message: "boom", data: [1] } }, [{ code: -32099, message: "boom", data: [1] }]],
    [{ method: "system.version", result: "odd" }, ["odd"]],
  ])("%j", async (rule, answers) => {
    const { sim, call } = setUp();
    sim.faults.add(rule);
    expect((await call("system.version")).map((m) => m["error"] ?? m["result"])).toEqual(answers);
  });

  it("applies a counted rule only so many times and closes on request", async () => {
    const { sim, session, call } = setUp();
    sim.faults.add({ method: "system.version", drop: true, times: 1 });
    expect(await call("system.version")).toEqual([]);
    expect(await call("system.version")).toHaveLength(1);
    sim.faults.add({ method: "system.version", close: true });
    expect(await call("system.version")).toEqual([]);
    expect(session.closed).toBe(true);
  });

  it("delays an answer on the stand-in's clock", async () => {
    const delays: number[] = [];
    let release: () => void = () => {};
    standIn = tempStandIn();
    const service = new Service({
      registry: standIn.sim.service.registry,
      handlers: new Map(),
      delay: (ms) => {
        delays.push(ms);
        return new Promise<void>((r) => (release = r));
      },
    });
    service.faults.add({ method: "*", delay_ms: 1500 });
    const session = new RecordingSession();
    const pending = service.receive(session, '{"jsonrpc":"2.0","id":1,"method":"no.such"}');
    await Promise.resolve();
    expect([delays, session.sent]).toEqual([[1500], []]);
    release();
    await pending;
    expect(session.take().map((m) => (m["error"] as { code: number }).code)).toEqual([-32601]);
  });
});
