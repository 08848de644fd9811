import { afterEach, describe, expect, it, vi } from "vitest";
import { OPERATIONS } from "../control.js";
import { RecordingSession, tempStandIn, type TempStandIn } from "../testing.js";

const D = "tallowmere-sim-1";
const NOW = 1_700_000_000_000;

let standIn: TempStandIn | null = null;
afterEach(async () => {
  vi.useRealTimers();
  await standIn?.cleanup();
  standIn = null;
});

type SlotView = { slot_index: number; state: string; active: boolean; host_name: string | null; [k: string]: unknown };

function setUp() {
  standIn = tempStandIn({ now: () => NOW });
  const sim = standIn.sim;
  const session = new RecordingSession();
  sim.service.attach(session);
  let nextId = 1;
  const call = async (method: string, params: unknown = null) => {
    await sim.service.receive(session, JSON.stringify({ jsonrpc: "2.0", id: nextId++, method, params }));
    return session.take();
  };
  const control = (route: string, body: Record<string, unknown> = {}) => OPERATIONS[route]!(sim, body);
  const states = () => sim.slots.slots(D, "tallowmere").map((s) => [s.slot_index, s.state, s.active, s.host_name]);
  const eventSlots = (messages: Record<string, unknown>[]) =>
    messages.filter((m) => m["method"] === "device.slots.event").map((m) => (m["params"] as { slots: SlotView[] }).slots.map((s) => s.state));
  return { sim, session, call, control, states, eventSlots };
}

describe("slot state machine", () => {
  it("opens a pairing window that a bond turns into a connected host, answering before the event", async () => {
    const { call, control, states, eventSlots } = setUp();
    await call("device.slots.subscribe", { device_id: D });
    const out = await call("device.slots.pair", { device_id: D, slot_index: 2 });
    expect(out[0]).toEqual({ jsonrpc: "2.0", id: 2, result: { slot_index: 2 } });
    expect(eventSlots(out)).toEqual([["connected", "empty", "pairing-in-progress", "empty"]]);
    await control("POST /slots/pairing/end", { device_id: D, slot_index: 2, end: "bonded", host: { host_name: "studio-mac", os_profile: "macos", peer_addr: "AA:BB:CC:00:11:22" } });
    expect(states()[2]).toEqual([2, "connected", false, "studio-mac"]);
    expect(standIn!.sim.slots.slots(D, "tallowmere")[2]).toMatchObject({ os_profile: "macos", peer_addr: "AA:BB:CC:00:11:22", last_seen_ms: NOW, signal_dbm: -60 });
  });

  it.each([
    ["failed", "failed"],
    ["closed", "empty"],
  ])("a window that ends %s leaves the slot %s", async (end, state) => {
    const { call, control, states } = setUp();
    await call("device.slots.pair", { device_id: D, slot_index: 1 });
    await control("POST /slots/pairing/end", { device_id: D, slot_index: 1, end });
    expect(states()[1]).toEqual([1, state, false, null]);
    expect(() => control("POST /slots/pairing/end", { device_id: D, slot_index: 1, end: "bonded" })).toThrow("slot 1 has no pairing window open");
  });

  it("closes the window by itself when its time runs out, on a clock the control channel shortens", async () => {
    vi.useFakeTimers();
    const { call, control, session, states, eventSlots } = setUp();
    expect(await control("POST /slots/pairing-window", { ms: 500 })).toEqual({ ms: 500 });
    await call("device.slots.subscribe", { device_id: D });
    await call("device.slots.pair", { device_id: D, slot_index: 3 });
    vi.advanceTimersByTime(499);
    expect(states()[3]).toEqual([3, "pairing-in-progress", false, null]);
    vi.advanceTimersByTime(1);
    expect(states()[3]).toEqual([3, "empty", false, null]);
    expect(eventSlots(session.take())).toEqual([["connected", "empty", "empty", "empty"]]);
  });

  it("keeps a bonded slot once its window's timer would have run out", async () => {
    vi.useFakeTimers();
    const { call, control, states } = setUp();
    await call("device.slots.pair", { device_id: D, slot_index: 1 });
    await control("POST /slots/pairing/end", { device_id: D, slot_index: 1, end: "bonded" });
    vi.advanceTimersByTime(60_000);
    expect(states()[1]).toEqual([1, "connected", false, "Paired host"]);
  });

  it("switches, renames, re-profiles and forgets a seeded slot", async () => {
    const { call, control, states, sim } = setUp();
    await control("POST /slots", {
      device_id: D,
      slot_index: 1,
      changes: { state: "paired-but-not-connected", host_name: "desk", os_profile: "windows", signal_dbm: -71, last_seen_ms: NOW - 5400_000, peer_addr: "11:22:33:44:55:66", likely_forgotten: true },
    });
    expect((await call("device.slots.activate", { device_id: D, slot_index: 1 }))[0]?.["result"]).toEqual({ slot_index: 1 });
    expect(states().map((s) => s[2])).toEqual([false, true, false, false]);
    expect((await call("device.slots.rename", { device_id: D, slot_index: 1, host_name: "<b>desk</b>" }))[0]?.["result"]).toEqual({ slot_index: 1, host_name: "<b>desk</b>" });
    await call("device.slots.setProfile", { device_id: D, slot_index: 1, os_profile: "linux" });
    expect(sim.slots.slots(D, "tallowmere")[1]).toMatchObject({ host_name: "<b>desk</b>", os_profile: "linux", likely_forgotten: true, signal_dbm: -71 });
    await call("device.slots.unpair", { device_id: D, slot_index: 1 });
    expect(sim.slots.slots(D, "tallowmere")[1]).toEqual({
      slot_index: 1, kind: "ble", state: "empty", active: false, likely_forgotten: false, host_name: null, os_profile: "unset", signal_dbm: null, last_seen_ms: null, peer_addr: null,
    });
  });

  it.each([
    ["device.slots.pair", { slot_index: 4 }, "slot_index must be 0 to 3 on a Tallowmere"],
    ["device.slots.pair", { slot_index: -1 }, "slot_index must be 0 to 3 on a Tallowmere"],
    ["device.slots.pair", { slot_index: 0 }, "slot 0 is the USB slot and pairs by cable"],
    ["device.slots.pair", { slot_index: 2, seeded: true }, "slot 2 is not empty; forget it before pairing again"],
    ["device.slots.activate", { slot_index: 3 }, "slot 3 has no host to switch to"],
    ["device.slots.activate", { slot_index: "1" }, "slot_index must be 0 to 3 on a Tallowmere"],
    ["device.slots.unpair", { slot_index: 0 }, "slot 0 is the USB slot and holds no bond"],
    ["device.slots.rename", { slot_index: 2, host_name: "" }, "host_name must be a non-empty string"],
    ["device.slots.rename", { slot_index: 9, host_name: "x" }, "slot_index must be 0 to 3 on a Tallowmere"],
  ])("%s %j is refused and changes nothing", async (method, extra, message) => {
    const { call, control, states } = setUp();
    if ("seeded" in extra) await control("POST /slots", { device_id: D, slot_index: 2, changes: { state: "paired-but-not-connected", host_name: "desk" } });
    const before = states();
    const { seeded: _, ...params } = extra as Record<string, unknown>;
    expect((await call(method, { device_id: D, ...params }))[0]?.["error"]).toEqual({ code: -32602, message: `invalid params: ${message}` });
    expect(states()).toEqual(before);
  });

  it("refuses slot methods on a device without slots", async () => {
    const { call, control } = setUp();
    await control("POST /devices/attach", { device: { device_id: "nimbo-7", family: "nimbo" } });
    for (const method of ["device.slots.pair", "device.slots.unpair", "device.forget"]) {
      expect((await call(method, { device_id: "nimbo-7", slot_index: 1 }))[0]?.["error"]).toEqual({ code: -32602, message: "invalid params: nimbo-7 has no host slots" });
    }
  });
});

describe("forgetting the keyboard", () => {
  it.each([
    ["over USB only", { transport: "usb", transports: [{ kind: "usb" }], ble_slot: null }, { needs_os_bond_removal: false, cleared_slots: [] }, "paired-but-not-connected"],
    ["over Bluetooth in slot 2", { transport: "ble", transports: [{ kind: "ble" }], ble_slot: 2 }, { needs_os_bond_removal: true, cleared_slots: [2] }, "empty"],
    ["over both, naming no slot", { transport: "usb", transports: [{ kind: "usb" }, { kind: "ble" }], ble_slot: null }, { needs_os_bond_removal: true, cleared_slots: [] }, "paired-but-not-connected"],
  ])("%s", async (_name, record, answer, slot2) => {
    const { call, control, states } = setUp();
    await control("POST /slots", { device_id: D, slot_index: 2, changes: { state: "paired-but-not-connected", host_name: "this-pc" } });
    await control("POST /devices/update", { device_id: D, changes: record });
    expect((await call("device.forget", { device_id: D }))[0]?.["result"]).toEqual(answer);
    expect(states()[2]?.[1]).toEqual(slot2);
  });

  it("answers a refusal set through the faults", async () => {
    const { call, control, states } = setUp();
    await control("POST /slots", { device_id: D, slot_index: 1, changes: { state: "connected", host_name: "desk" } });
    await control("POST /faults", { method: "device.slots.unpair", error: { code: -32000, message: "the keyboard is busy" } });
    expect((await call("device.slots.unpair", { device_id: D, slot_index: 1 }))[0]?.["error"]).toMatchObject({ message: "the keyboard is busy" });
    expect(states()[1]).toEqual([1, "connected", false, "desk"]);
  });
});
