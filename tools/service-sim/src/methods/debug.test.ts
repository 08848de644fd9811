import { afterEach, describe, expect, it } from "vitest";
import { OPERATIONS } from "../control.js";
import { RecordingSession, tempStandIn, type TempStandIn } from "../testing.js";
import { ENDPOINTS, type Schema } from "./debug-schemas.js";

const T = "tallowmere-sim-1";

let standIn: TempStandIn | null = null;
afterEach(async () => {
  await standIn?.cleanup();
  standIn = null;
});

function setUp() {
  standIn = tempStandIn({});
  const sim = standIn.sim;
  const session = new RecordingSession();
  sim.service.attach(session);
  let nextId = 1;
  const send = async (method: string, params: unknown) => {
    await sim.service.receive(session, JSON.stringify({ jsonrpc: "2.0", id: nextId++, method, params }));
    return session.take();
  };
  const answer = async (method: string, params: unknown) => (await send(method, params)).find((m) => m["id"] !== undefined)!;
  const call = async (method: string, params: unknown) => {
    const a = await answer(method, params);
    if (a["error"]) throw new Error(JSON.stringify(a["error"]));
    return a["result"] as Record<string, any>;
  };
  const error = async (method: string, params: unknown) => (await answer(method, params))["error"] as { code: number; message: string };
  const control = (route: string, body: Record<string, unknown>) => OPERATIONS[route]!(sim, body) as any;
  return { sim, send, call, error, control };
}

function kindsOf(schema: Schema, into = new Set<string>()): Set<string> {
  into.add(schema.kind);
  const s = schema as any;
  for (const child of [s.inner, s.key, s.value, ...(s.items ?? []), ...(s.fields ?? []).map((f: any) => f.schema)]) if (child) kindsOf(child, into);
  for (const v of s.variants ?? []) {
    const p = v.payload;
    for (const child of [p.inner, ...(p.items ?? []), ...(p.fields ?? []).map((f: any) => f.schema)]) if (child) kindsOf(child, into);
  }
  return into;
}

const layer = { layer: "Base", keys: [1, 2], offsets: [0, -1, 2, -128], names: { a: 1 }, rule: { anything: [1] } };

describe("debug endpoints", () => {
  it("lists endpoints whose schemas use all fifteen kinds", async () => {
    const { call } = setUp();
    const { endpoints } = await call("debug.endpoints.list", null);
    const kinds = new Set<string>();
    for (const e of endpoints) kindsOf(e.request_schema, kinds);
    expect([...kinds].sort()).toEqual(
      ["array", "bool", "bytes", "char", "enum", "float", "integer", "map", "option", "ref", "seq", "str", "struct", "tuple", "unit"].sort(),
    );
    expect(endpoints).toEqual(ENDPOINTS);
  });

  it.each([
    ["set_layer", { ...layer, keys: [1, -2] }, "invalid params: request.keys[1]: -2 is outside u16 (0..65535)"],
    ["set_layer", { ...layer, offsets: [0, 0, 0] }, "invalid params: request.offsets: expected a list of 4"],
    ["set_layer", { ...layer, layer: { Pair: [1] } }, "invalid params: request.layer.Pair: expected a list of 2"],
    ["set_layer", { ...layer, layer: { Custom: { id: 1 } } }, "invalid params: request.layer.Custom.name: missing"],
    ["set_layer", { ...layer, layer: "Nope" }, "invalid params: request.layer: expected a variant of Layer"],
    ["set_layer", { ...layer, names: { a: 1.5 } }, "invalid params: request.names.a: expected an integer (u32)"],
    ["write_label", { slot: 2 ** 53, text: "", glyph: "a", raw: "", note: null }, "invalid params: request.slot: 9007199254740992 is outside u64 (0..9007199254740991)"],
    ["write_label", { slot: 0, text: "", glyph: "ab", raw: "", note: null }, "invalid params: request.glyph: expected one character"],
    ["write_label", { slot: 0, text: "", glyph: "a", raw: "", note: 3 }, "invalid params: request.note: expected a text"],
    ["set_led", { index: 1, on: true, color: [1, 2, 3], brightness: 0.5, extra: 1 }, "invalid params: request.extra: unknown field"],
  ])("refuses %s %j naming the path", async (endpoint, payload, message) => {
    const { error } = setUp();
    const answer = await error("debug.endpoints.invoke", { device_id: T, mcu: "primary", endpoint, payload_json: JSON.stringify(payload) });
    expect(answer).toEqual({ code: -32602, message });
  });

  it("taps an out and an in frame with one 32-hex trace and rising tap order for each invocation", async () => {
    const { call, send } = setUp();
    await call("debug.frames.subscribe", null);
    const frames: any[] = [];
    for (const payload of [layer, { ...layer, layer: { Custom: { id: 7, name: "x" } } }]) {
      const messages = await send("debug.endpoints.invoke", { device_id: T, mcu: "primary", endpoint: "set_layer", payload_json: JSON.stringify(payload) });
      const result = messages.find((m) => m["id"] !== undefined)!["result"] as any;
      const tapped = messages.filter((m) => m["method"] === "debug.frames.event").map((m) => m["params"] as any);
      expect(tapped.map((f) => [f.direction, f.address, f.endpoint, f.hex])).toEqual([
        ["out", "primary", "set_layer", result.request_hex],
        ["in", "primary", "set_layer", result.response_hex],
      ]);
      expect(tapped[0].payload_json).toEqual(payload);
      expect(JSON.parse(result.response_json)).toEqual(tapped[1].payload_json);
      frames.push(...tapped);
    }
    expect(frames.map((f) => f.tap_order)).toEqual([1, 2, 3, 4]);
    for (const f of frames) expect(f.trace).toMatch(/^[0-9a-f]{32}$/);
    expect(frames[0].trace).toBe(frames[1].trace);
    expect(frames[2].trace).not.toBe(frames[0].trace);
  });

  it("passthrough answers -32003 while Developer Mode is off, and echoes the frame once it is on", async () => {
    const { call, error, control } = setUp();
    expect(await error("debug.passthrough", { device_id: T, frame_hex: "01ff" })).toEqual({ code: -32003, message: "passthrough needs Developer Mode" });
    control("POST /developer-mode", { enabled: true });
    expect(await call("debug.passthrough", { device_id: T, frame_hex: "01FF" })).toEqual({ frame_hex: "01ff" });
  });
});

describe("bench programming", () => {
  it("answers what the control channel set, refuses on request, and burns the image's size", async () => {
    const { call, error, control } = setUp();
    expect((await call("factory.probe.list", null)).probes.map((p: any) => p.vendorId)).toEqual([4966, 1155]);
    control("POST /factory", { probes: [{ identifier: "ST-Link", vendorId: 1155, productId: 1, serialNumber: null }], refuse: { "factory.shipState": "no unit on the fixture" } });
    expect((await call("factory.probe.list", null)).probes).toEqual([{ identifier: "ST-Link", vendorId: 1155, productId: 1, serialNumber: null }]);
    expect(await call("factory.target.identify", { chip: "motor", probeSerial: null })).toEqual({ chip: "STM32C071CBTx", coreCount: 1, cores: ["cortex-m0+"] });
    expect(await error("factory.shipState", { serial: "BV26010001" })).toEqual({ code: -32010, message: "no unit on the fixture" });
    expect((await call("factory.settings.get", null)).settings.expectedFirmware).toBe("2.4.1");

    const image = `${standIn!.root}/fw.hex`;
    (await import("node:fs")).writeFileSync(image, Buffer.alloc(12345));
    expect(await call("factory.burn", { chip: "primary", imagePath: image, format: "hex", allowErase: false, probeSerial: null })).toEqual({ bytes: 12345, chip: "primary" });
    expect((await error("factory.burn", { chip: "primary", imagePath: `${image}.missing`, format: "hex", allowErase: false, probeSerial: null })).message).toMatch(/^cannot read the image .*fw\.hex\.missing: ENOENT/);
  });
});
