import { afterEach, describe, expect, it } from "vitest";
import { OPERATIONS } from "../control.js";
import { defaultDrumPalette } from "../device-tables.js";
import { RecordingSession, tempStandIn, type TempStandIn } from "../testing.js";

const D = "tallowmere-sim-1";

let standIn: TempStandIn | null = null;
afterEach(async () => {
  await standIn?.cleanup();
  standIn = null;
});

function setUp() {
  standIn = tempStandIn({ now: () => 1_700_000_000_000 });
  const sim = standIn.sim;
  const session = new RecordingSession();
  sim.service.attach(session);
  let nextId = 1;
  const call = async (method: string, params: unknown = null) => {
    await sim.service.receive(session, JSON.stringify({ jsonrpc: "2.0", id: nextId++, method, params }));
    return session.take();
  };
  const control = (route: string, body: Record<string, unknown>) => OPERATIONS[route]!(sim, body);
  return { sim, session, call, control };
}

describe("keycap profile", () => {
  it("has none at first, sends the current value on subscribe and an event after every set", async () => {
    const { call } = setUp();
    expect(await call("device.keycaps.get", { device_id: D })).toEqual([{ jsonrpc: "2.0", id: 1, result: { profile: null } }]);
    const [answer, first] = await call("device.keycaps.subscribe", { device_id: D });
    const sub = (answer?.["result"] as { subscription_id: string }).subscription_id;
    expect(first).toEqual({
      jsonrpc: "2.0",
      method: "device.keycaps.event",
      params: { value: { device_id: D, profile: null } },
      subscription: sub,
    });
    const [setAnswer, event] = await call("device.keycaps.set", { device_id: D, profile: "mac" });
    expect(setAnswer?.["result"]).toEqual({ profile: "mac" });
    expect(event).toMatchObject({ method: "device.keycaps.event", params: { value: { device_id: D, profile: "mac" } }, subscription: sub });
    expect((await call("device.keycaps.get", { device_id: D }))[0]?.["result"]).toEqual({ profile: "mac" });
  });

  it("tells followers of the device when the device itself changes the profile", async () => {
    const { call, control, session } = setUp();
    await call("device.keycaps.subscribe", { device_id: D });
    expect(await control("POST /keycaps", { device_id: D, profile: "custom" })).toEqual({ delivered: 1 });
    expect(session.take()).toMatchObject([{ method: "device.keycaps.event", params: { value: { device_id: D, profile: "custom" } } }]);
    expect(() => control("POST /keycaps", { device_id: D, profile: "dark" })).toThrow("profile must be one of pc, mac, custom");
  });

  it.each([
    ["device.keycaps.set", { device_id: D, profile: "dark" }, "invalid params: profile must be one of pc, mac, custom"],
    ["device.keycaps.set", { device_id: D }, "invalid params: profile must be one of pc, mac, custom"],
    ["device.keycaps.get", { device_id: "nope" }, "invalid params: no attached device nope"],
    ["device.keycaps.get", {}, "invalid params: device_id must be a string"],
  ])("%s %j is refused", async (method, params, message) => {
    const { call } = setUp();
    expect((await call(method, params))[0]?.["error"]).toEqual({ code: -32602, message });
  });
});

describe("host slots", () => {
  it("lists the USB slot active on this Linux computer and three empty Bluetooth slots", async () => {
    const { call } = setUp();
    const slots = ((await call("device.slots.list", { device_id: D }))[0]?.["result"] as { slots: unknown[] }).slots;
    const empty = { kind: "ble", state: "empty", active: false, likely_forgotten: false, host_name: null, os_profile: "unset", signal_dbm: null, last_seen_ms: null, peer_addr: null };
    expect(slots).toEqual([
      { slot_index: 0, kind: "usb", state: "connected", active: true, likely_forgotten: false, host_name: "This computer", os_profile: "linux", signal_dbm: null, last_seen_ms: 1_700_000_000_000, peer_addr: null },
      { slot_index: 1, ...empty },
      { slot_index: 2, ...empty },
      { slot_index: 3, ...empty },
    ]);
  });

  it("publishes every device-side change to that device's followers only", async () => {
    const { call, control, session, sim } = setUp();
    await call("device.slots.subscribe", { device_id: D });
    await control("POST /devices/attach", { device: { device_id: "tm-2" } });
    await call("device.slots.subscribe", { device_id: "tm-2" });
    session.take();
    await control("POST /slots", { device_id: D, slot_index: 2, changes: { state: "connected", host_name: "desk", slot_index: 9 } });
    const events = session.take();
    expect(events).toHaveLength(1);
    expect(events[0]).toMatchObject({ method: "device.slots.event", params: { device_id: D } });
    const slots = (events[0]?.["params"] as { slots: Array<Record<string, unknown>> }).slots;
    expect(slots[2]).toMatchObject({ slot_index: 2, state: "connected", host_name: "desk" });
    expect(sim.slots.slots("tm-2", "tallowmere")[2]).toMatchObject({ state: "empty" });
    expect(() => control("POST /slots", { device_id: D, slot_index: 4, changes: {} })).toThrow("slot_index must be 0 to 3 on a Tallowmere");
  });

  it("gives a writing device no slots and refuses an unknown device", async () => {
    const { call, control } = setUp();
    await control("POST /devices/attach", { device: { device_id: "nimbo-1", family: "nimbo" } });
    expect((await call("device.slots.list", { device_id: "nimbo-1" }))[0]?.["result"]).toEqual({ slots: [] });
    expect((await call("device.slots.list", { device_id: "gone" }))[0]?.["error"]).toEqual({
      code: -32602,
      message: "invalid params: no attached device gone",
    });
  });
});

describe("device limits", () => {
  it("answers the macro step limit, another one, or none, as the control channel sets it", async () => {
    const { call, control } = setUp();
    const limits = async () => (await call("device.limits", { device_id: D }))[0]?.["result"];
    expect(await limits()).toEqual({ limits: { macro_max_steps: 32 } });
    await control("POST /limits", { macro_max_steps: 8 });
    expect(await limits()).toEqual({ limits: { macro_max_steps: 8 } });
    await control("POST /limits", { macro_max_steps: null });
    expect(await limits()).toEqual({ limits: {} });
    expect(() => control("POST /limits", { macro_max_steps: 0 })).toThrow("macro_max_steps must be a positive count or null");
  });
});

describe("drum palette defaults", () => {
  it("come from the shared table, keyed by wire key", () => {
    expect(defaultDrumPalette()).toEqual({
      pomodoro_work: { h: 648, s: 226, v: 209 },
      pomodoro_break: { h: 39, s: 195, v: 255 },
      countdown: { h: 165, s: 223, v: 255 },
      countup: { h: 894, s: 225, v: 255 },
      wordometer: { h: 169, s: 41, v: 255 },
    });
  });
});
