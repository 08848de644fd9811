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
  standIn = tempStandIn();
  const sim = standIn.sim;
  const session = new RecordingSession();
  sim.service.attach(session);
  let nextId = 1;
  const call = async (method: string, params: unknown = null) => {
    await sim.service.receive(session, JSON.stringify({ jsonrpc: "2.0", id: nextId++, method, params }));
    return session.take();
  };
  const result = async (method: string, params: unknown = null) => (await call(method, params))[0]?.["result"];
  const control = (route: string, body: Record<string, unknown>) => OPERATIONS[route]!(sim, body) as Record<string, unknown>;
  return { sim, session, call, result, control };
}

describe("accessibility permission", () => {
  it("is unknown and not needed at first; a change reaches followers and the next status", async () => {
    const { call, result, control, session } = setUp();
    expect(await result("system.accessibility.status")).toEqual({ status: "unknown", needed: false, repair_url: null });
    const [answer] = await call("system.accessibility.subscribe");
    const sub = (answer?.["result"] as { subscription_id: string }).subscription_id;
    expect(control("POST /accessibility", { status: "denied", needed: true, repair_url: "x-settings:a11y" })).toMatchObject({ delivered: 1 });
    expect(session.take()).toEqual([
      {
        jsonrpc: "2.0",
        method: "system.accessibility.event",
        params: { status: "denied", needed: true, repair_url: "x-settings:a11y" },
        subscription: sub,
      },
    ]);
    control("POST /accessibility", { repair_url: null });
    session.take();
    expect(await result("system.accessibility.status")).toEqual({ status: "denied", needed: true, repair_url: null });
  });

  it.each([
    [{ status: "off" }, "bad value for status"],
    [{ needed: "yes" }, "bad value for needed"],
    [{ colour: "red" }, "unknown member colour"],
  ])("refuses %j", (body, message) => {
    const { control } = setUp();
    expect(() => control("POST /accessibility", body)).toThrow(message);
  });
});

describe("frame documents", () => {
  it.each([
    ["devices.outdated", "POST /documents/outdated", { units: [{ kind: "nimbo" }] }, { units: [] }],
    ["devices.usbAccess", "POST /documents/usb-access", { refused: [{ path: "/dev/bus/usb/001/004" }] }, { refused: [] }],
    ["devices.activeKeyboard", "POST /documents/active-keyboard", { chosen: null, active: D }, { chosen: null, active: null }],
  ])("%s: sent on subscribe, then at every change with a higher version", async (area, route, value, initial) => {
    const { call, control, session } = setUp();
    const [answer, first] = await call(`${area}.subscribe`);
    const sub = (answer?.["result"] as { subscription_id: string }).subscription_id;
    expect(first).toMatchObject({ method: `${area}.event`, params: { version: 1, value: initial }, subscription: sub });
    expect(control(route, { value })).toMatchObject({ delivered: 1, document: { version: 2 } });
    expect(session.take()).toMatchObject([{ method: `${area}.event`, params: { version: 2, value }, subscription: sub }]);
    expect((await call(`${area}.get`))[0]?.["result"]).toMatchObject({ version: 2, value });
  });

  it("USB access keeps its setup command unless one is given", () => {
    const { control, sim } = setUp();
    const command = sim.frame.usbAccess.get().value.setup_command;
    expect(command).toContain("udevadm");
    control("POST /documents/usb-access", { value: { refused: ["a"] } });
    expect(sim.frame.usbAccess.get().value).toEqual({ refused: ["a"], setup_command: command });
    expect(() => control("POST /documents/usb-access", { value: {} })).toThrow("value must be {refused");
  });

  it("choosing the active keyboard names an attached Tallowmere", async () => {
    const { call, result } = setUp();
    expect(await result("devices.activeKeyboard.set", { device_id: D })).toEqual({ version: 2, value: { chosen: D, active: null } });
    expect((await call("devices.activeKeyboard.set", { device_id: "nope" }))[0]?.["error"]).toMatchObject({
      code: -32602,
      message: "invalid params: no attached device nope",
    });
  });
});

describe("firmware.checkForUpdate", () => {
  it("answers per device what the control channel set", async () => {
    const { call, result, control } = setUp();
    expect(await result("firmware.checkForUpdate", { device_id: D })).toEqual({ update_available: false });
    control("POST /firmware/update-available", { device_id: D, update_available: true });
    expect(await result("firmware.checkForUpdate", { device_id: D })).toEqual({ update_available: true });
    expect((await call("firmware.checkForUpdate", { device_id: "gone" }))[0]?.["error"]).toMatchObject({ code: -32602 });
  });
});
