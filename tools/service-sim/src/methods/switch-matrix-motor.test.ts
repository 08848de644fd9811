import { afterEach, describe, expect, it } from "vitest";
import { OPERATIONS } from "../control.js";
import { typingSuspended } from "./keyswitch.js";
import { RecordingSession, tempStandIn, type TempStandIn } from "../testing.js";

const D = "tallowmere-sim-1";
const START = 1_700_000_000_000;

let standIn: TempStandIn | null = null;
afterEach(async () => {
  await standIn?.cleanup();
  standIn = null;
});

function setUp() {
  let now = START;
  standIn = tempStandIn({ now: () => now });
  const sim = standIn.sim;
  const session = new RecordingSession();
  sim.service.attach(session);
  let nextId = 1;
  const call = async (method: string, params: unknown = null) => {
    await sim.service.receive(session, JSON.stringify({ jsonrpc: "2.0", id: nextId++, method, params }));
    const answer = session.take().find((m) => m["id"] !== undefined);
    return answer?.["error"] !== undefined ? { error: answer["error"] } : answer?.["result"];
  };
  const control = (route: string, body: Record<string, unknown> = {}) => OPERATIONS[route]!(sim, body);
  const state = () => ({ typing_suspended: typingSuspended(sim.service) }) as Record<string, unknown>;
  return { sim, session, call, control, state, advance: (ms: number) => (now += ms) };
}

describe("key-switch test support", () => {
  it("suspends typing while a key-switch feed is open, until it is closed or its connection ends", async () => {
    const { sim, session, call, state } = setUp();
    const { subscription_id } = (await call("device.keyswitch.subscribe", { device_id: D })) as { subscription_id: string };
    expect(state()["typing_suspended"]).toEqual([D]);
    await call("device.keyswitch.unsubscribe", { subscription_id });
    expect(state()["typing_suspended"]).toEqual([]);
    await call("device.keyswitch.subscribe", { device_id: D });
    sim.service.detach(session);
    expect(state()["typing_suspended"]).toEqual([]);
  });

  it("presses and releases the named switches, or all 91 drum buttons first", async () => {
    const { session, call, control } = setUp();
    await call("device.keyswitch.subscribe", { device_id: D });
    expect(await control("POST /keyswitch", { device_id: D, switches: [{ row: 5, col: 12 }] })).toEqual({ delivered: 2 });
    expect(session.take().map((m) => m["params"])).toEqual([
      { device_id: D, row: 5, col: 12, pressed: true },
      { device_id: D, row: 5, col: 12, pressed: false },
    ]);
    expect(await control("POST /keyswitch", { device_id: D, switches: "all" })).toEqual({ delivered: 182 });
    const presses = session.take().map((m) => m["params"] as { row: number; col: number; pressed: boolean }).filter((p) => p.pressed);
    expect(presses.slice(0, 4).map((p) => [p.row, p.col])).toEqual([[3, 13], [3, 14], [3, 15], [0, 0]]);
    expect(presses.at(-1)).toMatchObject({ row: 5, col: 10 });
    expect(() => control("POST /keyswitch", { device_id: D, switches: [{ row: -1, col: 0 }] })).toThrow('switches must be "all" or a list of {row, col}');
  });

  it("lights every key with one command, and black turns them all dark", async () => {
    const { call, sim } = setUp();
    const keyLeds = () => (sim.tallowmere.all()[D] as { key_leds: Record<string, unknown> }).key_leds;
    await call("device.led.setAll", { device_id: D, h: 13, s: 207, v: 179 });
    expect(Object.keys(keyLeds())).toHaveLength(88);
    expect(keyLeds()["5,10"]).toEqual({ h: 13, s: 207, v: 179 });
    await call("device.led.setAll", { device_id: D, h: 0, s: 0, v: 0 });
    expect(keyLeds()).toEqual({});
  });
});

describe("drum motor", () => {
  it("jogs a drum, which reads as not adopted for a while, and moves the timer's encoder", async () => {
    const { call, advance } = setUp();
    expect(await call("device.drumMotor.health", { device_id: D })).toMatchObject({ timer_displaying: 0, timer_adopted: true });
    expect(await call("device.drumMotor.jog", { device_id: D, drum: "timer", ticks: 10 })).toEqual({ stalled: false, achieved_ticks: 10 });
    expect(await call("device.drumMotor.health", { device_id: D })).toMatchObject({ timer_displaying: 10, timer_adopted: false });
    expect(await call("device.drumMotor.encoder", { device_id: D })).toEqual({ sector: 1 });
    advance(1500);
    expect(await call("device.drumMotor.health", { device_id: D })).toMatchObject({ timer_adopted: true });
    await call("device.drumMotor.jog", { device_id: D, drum: "wordometer", ticks: -1 });
    expect(await call("device.drumMotor.health", { device_id: D })).toMatchObject({ timer_displaying: 10 });
  });

  it.each([
    [{ drum: "dial", ticks: 1 }, 'invalid params: drum must be "timer" or "wordometer"'],
    [{ drum: "timer", ticks: 0 }, "invalid params: ticks must be a whole number of ticks, 1..1000000 either way"],
    [{ drum: "timer", ticks: 1.5 }, "invalid params: ticks must be a whole number of ticks, 1..1000000 either way"],
    [{ drum: "wordometer", ticks: 1_000_001 }, "invalid params: ticks must be a whole number of ticks, 1..1000000 either way"],
  ])("refuses the jog %j", async (params, message) => {
    const { call } = setUp();
    expect(await call("device.drumMotor.jog", { device_id: D, ...params })).toMatchObject({ error: { message } });
  });

  it("keeps the motor busy on the device record through a re-home, until the control ends it", async () => {
    const { call, control, sim } = setUp();
    control("POST /drum-motor", { device_id: D, rehome_ms: null });
    expect(await call("timer.rehome", { device_id: D })).toBeNull();
    const record = () => sim.devices.list().find((d) => d.device_id === D)!;
    expect(record()["motor_busy"]).toBe(true);
    expect(control("POST /drum-motor", { device_id: D, busy: false })).toMatchObject({ motor: { motor_busy: false, rehomes: 1 } });
    expect(record()["motor_busy"]).toBe(false);
  });
});

describe("drum motion", () => {
  const health = async (call: (m: string, p: unknown) => Promise<unknown>) => {
    const h = (await call("device.drumMotor.health", { device_id: D })) as Record<string, unknown>;
    return [h["timer_moving"], h["wordometer_moving"], h["wordometer_pending_ticks"], h["timer_stalls"], h["wordometer_stalls"]];
  };

  it("turns queued jogs in time, each drum at its rate, and keeps the record busy meanwhile", async () => {
    const { call, advance, sim } = setUp();
    const busy = () => sim.devices.list().find((d) => d.device_id === D)!["motor_busy"];
    await call("device.drumMotor.jog", { device_id: D, drum: "timer", ticks: 60 });
    await call("device.drumMotor.jog", { device_id: D, drum: "timer", ticks: -60 });
    await call("device.drumMotor.jog", { device_id: D, drum: "wordometer", ticks: 100000 });
    await call("device.drumMotor.jog", { device_id: D, drum: "wordometer", ticks: -100001 });
    expect([await health(call), busy()]).toEqual([[true, true, 200001, 0, 0], true]);
    advance(1000);
    expect(await health(call)).toEqual([true, true, 100001, 0, 0]);
    advance(1000);
    expect(await health(call)).toEqual([false, true, 1, 0, 0]);
    advance(1);
    expect([await health(call), busy()]).toEqual([[false, false, 0, 0, 0], false]);
  });

  it("stalls and loses ticks when told, and halts or settles at once", async () => {
    const { call, control } = setUp();
    control("POST /drum-motor", { device_id: D, stall: { drum: "wordometer", achieved: 40 }, lost_ticks: { timer: 2 } });
    expect(await call("device.drumMotor.jog", { device_id: D, drum: "wordometer", ticks: -100 })).toEqual({ stalled: true, achieved_ticks: -40 });
    expect(await call("device.drumMotor.jog", { device_id: D, drum: "timer", ticks: 5 })).toEqual({ stalled: false, achieved_ticks: 5 });
    expect(await health(call)).toEqual([true, true, 40, 2, 60]);
    expect(await call("device.drumMotor.halt", { device_id: D })).toBeNull();
    expect(await health(call)).toEqual([false, false, 0, 2, 60]);
    await call("device.drumMotor.jog", { device_id: D, drum: "timer", ticks: 5 });
    expect(control("POST /drum-motor", { device_id: D, settle: true })).toMatchObject({ motor: { moving: { timer: false, wordometer: false }, halts: 1 } });
  });

  it("homes the timer drum from the display command, and answers no health on old firmware", async () => {
    const { call, control } = setUp();
    await call("device.drumMotor.jog", { device_id: D, drum: "timer", ticks: 7 });
    expect(await call("device.drumMotor.display", { device_id: D, command: { kind: "home" } })).toBeNull();
    expect(await call("device.drumMotor.health", { device_id: D })).toMatchObject({ timer_displaying: 0 });
    expect(await call("device.drumMotor.display", { device_id: D, command: { kind: "spin" } })).toMatchObject({ error: { code: -32602 } });
    control("POST /drum-motor", { device_id: D, health_fails: true });
    expect(await call("device.drumMotor.health", { device_id: D })).toMatchObject({ error: { code: -32601, message: "motor firmware reports no motion telemetry" } });
  });

  it.each([
    [{ stall: { drum: "dial", achieved: 1 } }, 'stall must be {drum ("timer"/"wordometer"), achieved (whole ticks)}'],
    [{ ms_per_tick: { timer: 0 } }, "ms_per_tick must be {timer?, wordometer?} with positive numbers"],
    [{ settle: false }, "settle can only be true"],
  ])("refuses the motor control %j", (body, message) => {
    const { control } = setUp();
    expect(() => control("POST /drum-motor", { device_id: D, ...body })).toThrow(message);
  });
});

describe("joystick events", () => {
  it("carry the tilt's direction, the turn's sense and press or release", async () => {
    const { call, control, session } = setUp();
    await call("device.auxButton.subscribe", { device_id: D });
    control("POST /aux", { device_id: D, kind: "joystick-tilt", direction: "left" });
    control("POST /aux", { device_id: D, kind: "joystick-rotate", dir: -1 });
    control("POST /aux", { device_id: D, kind: "joystick-click", pressed: false });
    control("POST /aux", { device_id: D, kind: "power-button" });
    expect(session.take().map((m) => m["params"])).toEqual([
      { device_id: D, kind: "joystick-tilt", direction: "left" },
      { device_id: D, kind: "joystick-rotate", dir: -1 },
      { device_id: D, kind: "joystick-click", pressed: false },
      { device_id: D, kind: "power-button" },
    ]);
    expect(() => control("POST /aux", { device_id: D, kind: "joystick-rotate", dir: 0 })).toThrow("dir must be a whole number other than 0");
  });
});
