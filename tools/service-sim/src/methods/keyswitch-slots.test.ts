import { afterEach, describe, expect, it } from "vitest";
import { OPERATIONS } from "../control.js";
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
  const control = (route: string, body: Record<string, unknown> = {}) => OPERATIONS[route]!(sim, body);
  return { sim, session, call, control };
}

describe("key-switch feed", () => {
  it("delivers presses of its own device until unsubscribed", async () => {
    const { call, control, session } = setUp();
    const [answer] = await call("device.keyswitch.subscribe", { device_id: D });
    const sub = (answer?.["result"] as { subscription_id: string }).subscription_id;
    expect(await control("POST /notify", { topic: "device.keyswitch.event", params: { device_id: D, row: 1 }, device_id: "other" })).toEqual({ delivered: 0 });
    expect(await control("POST /notify", { topic: "device.keyswitch.event", params: { device_id: D, row: 1 }, device_id: D })).toEqual({ delivered: 1 });
    expect(session.take()).toEqual([{ jsonrpc: "2.0", method: "device.keyswitch.event", params: { device_id: D, row: 1 }, subscription: sub }]);
    expect((await call("device.keyswitch.unsubscribe", { subscription_id: sub }))[0]?.["result"]).toBeNull();
    expect(await control("POST /notify", { topic: "device.keyswitch.event", params: {}, device_id: D })).toEqual({ delivered: 0 });
  });

  it.each([
    [{ device_id: "nobody" }, "invalid params: no attached device nobody"],
    [{ device_id: "nimbo-7" }, "invalid params: nimbo-7 has no key switches to follow"],
  ])("refuses %j", async (params, message) => {
    const { call, control } = setUp();
    await control("POST /devices/attach", { device: { device_id: "nimbo-7", family: "nimbo" } });
    const [answer] = await call("device.keyswitch.subscribe", params);
    expect(answer?.["error"]).toMatchObject({ code: -32602, message });
  });
});

describe("slot profiles", () => {
  it("answers the change, then tells the device's followers, and lists it", async () => {
    const { call } = setUp();
    await call("device.slots.subscribe", { device_id: D });
    const [answer, event] = await call("device.slots.setProfile", { device_id: D, slot_index: 2, os_profile: "ios" });
    expect(answer?.["result"]).toEqual({ slot_index: 2, os_profile: "ios" });
    expect(event).toMatchObject({ method: "device.slots.event", params: { device_id: D } });
    const [list] = await call("device.slots.list", { device_id: D });
    const slots = (list?.["result"] as { slots: { slot_index: number; os_profile: string }[] }).slots;
    expect(slots.map((s) => [s.slot_index, s.os_profile])).toEqual([
      [0, "linux"],
      [1, "unset"],
      [2, "ios"],
      [3, "unset"],
    ]);
  });

  it.each([
    [{ device_id: D, slot_index: 4, os_profile: "ios" }, "invalid params: slot_index must be 0 to 3 on a Tallowmere"],
    [{ device_id: D, slot_index: 1.5, os_profile: "ios" }, "invalid params: slot_index must be 0 to 3 on a Tallowmere"],
    [{ device_id: D, slot_index: 1, os_profile: "beos" }, "invalid params: os_profile must be one of macos, windows, linux, ios, android, unset"],
  ])("refuses %j", async (params, message) => {
    const { call } = setUp();
    const [answer, extra] = await call("device.slots.setProfile", params);
    expect(answer?.["error"]).toMatchObject({ code: -32602, message });
    expect(extra).toBeUndefined();
  });
});
