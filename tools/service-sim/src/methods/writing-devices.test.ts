import { afterEach, describe, expect, it } from "vitest";
import { OPERATIONS } from "../control.js";
import { RecordingSession, tempStandIn, type TempStandIn } from "../testing.js";
import { keyEventsFor } from "./writing-devices.js";

const N = "nimbo-sim-1";
const M = "marrowin-sim-1";
const H = "hearthdeck-sim-1";

let standIn: TempStandIn | null = null;
afterEach(async () => {
  await standIn?.cleanup();
  standIn = null;
});

function setUp() {
  standIn = tempStandIn({ writingDevices: ["nimbo", "marrowin", "hearthdeck"] });
  const sim = standIn.sim;
  const session = new RecordingSession();
  sim.service.attach(session);
  let nextId = 1;
  const send = async (method: string, params: unknown) => {
    await sim.service.receive(session, JSON.stringify({ jsonrpc: "2.0", id: nextId++, method, params }));
    return session.take();
  };
  const call = async (method: string, params: unknown) => {
    const [answer] = await send(method, params);
    if (answer?.["error"]) throw new Error(JSON.stringify(answer["error"]));
    return answer?.["result"] as Record<string, unknown>;
  };
  const control = (route: string, body: Record<string, unknown>) => OPERATIONS[route]!(sim, body);
  const record = (id: string) => sim.devices.list().find((d) => d.device_id === id)!;
  return { sim, session, send, call, control, record };
}

describe("writing devices", () => {
  it("attach by profile with their families and capability forms", async () => {
    const { record, control, sim } = setUp();
    expect(record(N)).toMatchObject({ family: "nimbo", pairing: null, drafting_live: null, capabilities: ["stats"] });
    expect(record(N)["capability_names"]).not.toContain("state-push");
    expect(record(M)).toMatchObject({
      family: "marrowin",
      mode: "normal",
      mount_path: null,
      capabilities: ["stats", "usb-drive-switch", "custom-keymaps", "draft-replace"],
      drafting_live: { locked: false, wire_unlocked: false, signed_in: true, awake: true },
    });
    expect(record(H)).toMatchObject({ family: "smart-hearthdeck", capabilities: [] });
    expect(record(H)).not.toHaveProperty("capability_names");
    await control("POST /devices/attach", { profile: "nimbo", device: { device_id: "nimbo-2", display_name: "Desk" } });
    expect(record("nimbo-2")).toMatchObject({ family: "nimbo", display_name: "Desk", serial: "NB24110042" });
    expect(sim.devices.list().map((d) => d.device_id)).toEqual(["tallowmere-sim-1", N, M, H, "nimbo-2"]);
    expect(() => control("POST /devices/attach", { profile: "quill" })).toThrow("profile must be one of nimbo, marrowin, hearthdeck");
  });

  it.each([
    ["device.usbDrive.set", N],
    ["device.keycodes.subscribe", N],
    ["device.pair.begin", N],
    ["device.stats.get", H],
    ["device.usbDrive.subscribe", H],
    ["device.state.get", "tallowmere-sim-1"],
  ])("%s on %s is unsupported", async (method, id) => {
    const { send } = setUp();
    const [answer] = await send(method, { device_id: id, shown: true });
    expect(answer?.["error"]).toEqual({ code: -32032, message: `${id} does not support ${method}` });
  });

  it("keeps the brightness within the device's limit and refuses a malformed record", async () => {
    const { call, send } = setUp();
    const sent = { backlight_enabled: true, backlight_brightness: 9, kbd_backlight_enabled: true, kbd_backlight_brightness: 2 };
    expect(await call("device.settings.set", { device_id: M, settings: sent })).toEqual({ settings: { ...sent, backlight_brightness: 7 } });
    expect(await call("device.settings.get", { device_id: M })).toEqual({ settings: { ...sent, backlight_brightness: 7 } });
    expect(await call("device.settings.set", { device_id: N, settings: { backlight_enabled: false, backlight_brightness: 9 } })).toEqual({
      settings: { backlight_enabled: false, backlight_brightness: 9 },
    });
    const [bad] = await send("device.settings.set", { device_id: M, settings: { backlight_enabled: "yes", backlight_brightness: 1 } });
    expect(bad?.["error"]).toMatchObject({ code: -32602 });
  });

  it("stores configuration typed, bumps its generation and refuses as scripted", async () => {
    const { call, send, control, record } = setUp();
    const font = await call("device.config.set", { device_id: M, field: "font", value: "2" });
    expect(font["config"]).toMatchObject({ font: 2, refusal: null });
    const lock = await call("device.config.set", { device_id: M, field: "lock-enabled", value: "1" });
    expect(lock["config"]).toMatchObject({ lock_enabled: true });
    expect(record(M)["config_generation"]).toBe(2);

    control("POST /devices/script", { device_id: M, config_refusal: { field: "timezone", reason: "Set the clock first." } });
    const refused = await call("device.config.set", { device_id: M, field: "timezone", value: "Asia/Tokyo" });
    expect(refused["config"]).toMatchObject({ timezone: "Europe/Berlin", refusal: "Set the clock first." });
    expect(record(M)["config_generation"]).toBe(2);
    // A refusal is scripted once; without a reason only the old value comes back.
    control("POST /devices/script", { device_id: M, config_refusal: { field: "font", reason: null } });
    expect((await call("device.config.set", { device_id: M, field: "font", value: "0" }))["config"]).toMatchObject({ font: 2, refusal: null });
    expect((await call("device.config.set", { device_id: M, field: "font", value: "0" }))["config"]).toMatchObject({ font: 0 });

    const nimboLock = await call("device.config.set", { device_id: N, field: "lock-enabled", value: "1" });
    expect(nimboLock["config"]).toMatchObject({ lock_enabled: false, refusal: "No lockscreen password is set on the device." });
    for (const [field, value] of [["timeout-connected-min", "0"], ["font", "3"], ["lock-enabled", "true"], ["colour", "1"], ["active-keyboard-layout", "xx"]]) {
      const [answer] = await send("device.config.set", { device_id: M, field, value });
      expect(answer?.["error"], `${field} ${value}`).toMatchObject({ code: -32602 });
    }
  });

  it("answers the switch's value on subscribing and follows each outcome", async () => {
    const { send, call, control, record } = setUp();
    const [answer, first] = await send("device.usbDrive.subscribe", { device_id: M });
    expect(answer?.["result"]).toHaveProperty("subscription_id");
    expect(first).toMatchObject({ method: "device.usbDrive.event", params: { value: { device_id: M, shown: false, removal_failed: false } } });

    const [set, event] = await send("device.usbDrive.set", { device_id: M, shown: true });
    expect(set?.["result"]).toEqual({ outcome: "done" });
    expect(event).toMatchObject({ params: { value: { shown: true, removal_failed: false } } });
    expect(record(M)).toMatchObject({ mode: "mass-storage", mount_path: "/media/writer/MARROWIN" });

    control("POST /devices/script", { device_id: M, usb_outcome: "in_use" });
    expect(await call("device.usbDrive.set", { device_id: M, shown: false })).toEqual({ outcome: "in_use" });
    expect(record(M)).toMatchObject({ mode: "mass-storage" });
    expect(await call("device.usbDrive.get", { device_id: M })).toEqual({ value: { device_id: M, shown: true, removal_failed: true } });
    control("POST /devices/script", { device_id: M, usb_outcome: "done" });
    await call("device.usbDrive.set", { device_id: M, shown: false });
    expect(record(M)).toMatchObject({ mode: "normal", mount_path: null });
    expect(() => control("POST /devices/script", { device_id: M, usb_outcome: "maybe" })).toThrow("bad value for usb_outcome");
  });

  it("pairs through pairing to the scripted end, and cancels or forgets", async () => {
    const { call, control, record } = setUp();
    expect(await call("device.pair.begin", { device_id: M })).toEqual({ status: "pending" });
    expect(record(M)["pairing"]).toBe("pairing");
    expect(await call("device.pair.poll", { device_id: M })).toEqual({ status: "pairing" });
    control("POST /devices/pairing/end", { device_id: M });
    expect(record(M)).toMatchObject({ pairing: "paired", drafting_live: { wire_unlocked: true } });
    await call("device.bond.forget", { device_id: M });
    expect(record(M)["pairing"]).toBe("unpaired");

    await call("device.pair.begin", { device_id: H });
    await call("device.pair.cancel", { device_id: H });
    expect(record(H)["pairing"]).toBe("unpaired");
    expect(() => control("POST /devices/pairing/end", { device_id: H, result: "stale-bond" })).toThrow("hearthdeck-sim-1 is not pairing");

    control("POST /devices/script", { device_id: M, pair_status: "busy" });
    expect(await call("device.pair.begin", { device_id: M })).toEqual({ status: "busy" });
    expect(record(M)["pairing"]).toBe("unpaired");
  });

  it("pushes live-state changes in the record and answers identity by what the lock discloses", async () => {
    const { call, control, record } = setUp();
    expect(await call("device.identity.get", { device_id: M })).toEqual({ signed_in: true, disclosed: true, email: "writer@example.com" });
    control("POST /devices/live", { device_id: M, changes: { locked: true, awake: null } });
    expect(record(M)["drafting_live"]).toMatchObject({ locked: true, awake: null });
    expect(await call("device.identity.get", { device_id: M })).toEqual({ signed_in: true, disclosed: false, email: null });
    control("POST /devices/live", { device_id: N, changes: { word_count: 9 } });
    expect(record(N)["drafting_live"]).toBeNull();
    expect(await call("device.state.get", { device_id: N })).toMatchObject({ state: { word_count: 9 } });
    expect(await call("device.stats.get", { device_id: N })).toEqual({ stats: { draft_word_count: 9, session_seconds: 754 } });
    expect(() => control("POST /devices/live", { device_id: M, changes: { locked: "no" } })).toThrow("bad value for locked");
  });

  it("types text as presses and releases on the device's key-code feed", async () => {
    const { send, control, session } = setUp();
    await send("device.keycodes.subscribe", { device_id: M });
    expect(control("POST /devices/type", { device_id: M, text: "Hi!" })).toEqual({ delivered: 10 });
    expect(session.take().map((m) => m["params"])).toEqual([
      { device_id: M, code: 42, pressed: true },
      { device_id: M, code: 35, pressed: true },
      { device_id: M, code: 35, pressed: false },
      { device_id: M, code: 42, pressed: false },
      { device_id: M, code: 23, pressed: true },
      { device_id: M, code: 23, pressed: false },
      { device_id: M, code: 42, pressed: true },
      { device_id: M, code: 2, pressed: true },
      { device_id: M, code: 2, pressed: false },
      { device_id: M, code: 42, pressed: false },
    ]);
    expect(control("POST /devices/keycode", { device_id: H, code: 256, pressed: true })).toEqual({ delivered: 0 });
    expect(keyEventsFor(" \n").map((e) => e.code)).toEqual([57, 57, 28, 28]);
    expect(() => keyEventsFor("é")).toThrow('no key types "é"');
  });
});
