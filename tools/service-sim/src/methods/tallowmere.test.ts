import { afterEach, describe, expect, it } from "vitest";
import { OPERATIONS } from "../control.js";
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
  const subscribe = async (method: string, params: unknown) => ((await call(method, params)) as { subscription_id: string }).subscription_id;
  const control = (route: string, body: Record<string, unknown> = {}) => OPERATIONS[route]!(sim, body);
  const advance = (ms: number) => (now += ms);
  const record = () => sim.devices.list().find((d) => d.device_id === D)!;
  return { sim, session, call, subscribe, control, advance, record };
}

describe("Tallowmere timer", () => {
  it("counts down from its configured minutes, and every change reaches the device record", async () => {
    const { call, advance, record } = setUp();
    expect(await call("timer.configure", { device_id: D, mode: "count-down", work_minutes: 0, break_minutes: 0, countdown_minutes: 2 })).toEqual({
      timer: { running: false, mode: "count-down", counts_down: true, total_seconds: 120, target_minutes: 2, work_minutes: 0, break_minutes: 0, countdown_minutes: 2 },
    });
    await call("timer.start", { device_id: D });
    advance(30_400);
    expect(await call("device.timer", { device_id: D })).toMatchObject({ state: { running: true, total_seconds: 90 } });
    expect(record()).toMatchObject({ timer_running: true, timer_base_seconds: 120, timer_captured_ms: START, timer_mode: "count-down" });
    expect(await call("timer.pause", { device_id: D })).toMatchObject({ timer: { running: false, total_seconds: 90 } });
    expect(record()).toMatchObject({ timer_running: false, timer_base_seconds: 90, timer_captured_ms: START + 30_400 });
    expect(await call("timer.reset", { device_id: D })).toMatchObject({ timer: { running: false, total_seconds: 120 } });
  });

  it("publishes each change as a devices.event", async () => {
    const { sim, call } = setUp();
    const session = new RecordingSession();
    sim.service.attach(session);
    await sim.service.receive(session, JSON.stringify({ jsonrpc: "2.0", id: 1, method: "devices.subscribe", params: null }));
    session.take();
    await call("timer.start", { device_id: D });
    expect(session.take()).toMatchObject([{ method: "devices.event", params: { kind: "updated", device_id: D, device: { timer_running: true, timer_mode: "count-up" } } }]);
  });

  it("counts up from zero in count-up", async () => {
    const { call, advance } = setUp();
    await call("timer.start", { device_id: D });
    advance(61_999);
    expect(await call("device.timer", { device_id: D })).toMatchObject({ state: { mode: "count-up", counts_down: false, total_seconds: 61, target_minutes: 0 } });
  });

  it.each([
    [{ mode: "pomodoro-break" }, "invalid params: mode must be one of pomodoro-work, count-down, count-up"],
    [{ mode: "count-down", countdown_minutes: 1000 }, "invalid params: countdown_minutes must be whole minutes 0..999"],
    [{ mode: "pomodoro-work", work_minutes: 2.5 }, "invalid params: work_minutes must be whole minutes 0..999"],
  ])("timer.configure refuses %j", async (settings, message) => {
    const { call } = setUp();
    expect(await call("timer.configure", { device_id: D, ...settings })).toEqual({ error: { code: -32602, message } });
  });
});

describe("Tallowmere wordometer", () => {
  it("tells its subscribers of added words, a restarted counter and a clearing, and only for its device", async () => {
    const { call, subscribe, control, session } = setUp();
    await control("POST /devices/attach", { device: { device_id: "t2" } });
    const sub = await subscribe("wordometer.subscribe", { device_id: D });
    expect(await control("POST /wordometer/words", { device_id: "t2", count: 4 })).toMatchObject({ snapshot: { device_id: "t2", word_count: 4 } });
    await control("POST /wordometer/words", { device_id: D, count: 130 });
    await control("POST /wordometer/restart", { device_id: D });
    await control("POST /wordometer/clear", { device_id: D });
    expect(session.take()).toEqual([
      { jsonrpc: "2.0", method: "wordometer.event", subscription: sub, params: { kind: "snapshot", device_id: D, snapshot: { device_id: D, word_count: 130, target: 0, running: true } } },
      { jsonrpc: "2.0", method: "wordometer.event", subscription: sub, params: { kind: "snapshot", device_id: D, snapshot: { device_id: D, word_count: 0, target: 0, running: true } } },
      { jsonrpc: "2.0", method: "wordometer.event", subscription: sub, params: { kind: "cleared", device_id: D } },
    ]);
    expect(await call("wordometer.setEnabled", { device_id: D, enabled: false })).toEqual({ device_id: D, word_count: 0, running: false });
    expect(await call("wordometer.get", { device_id: D })).toEqual({ snapshot: { device_id: D, word_count: 0, target: 0, running: false } });
  });

  it.each([
    ["POST /wordometer/words", { device_id: D, count: 0 }, "count must be a positive count"],
    ["POST /wordometer/words", { device_id: "ghost", count: 1 }, "device_id must name an attached Tallowmere"],
    ["POST /aux", { device_id: D, kind: "knob-spin" }, "kind must be one of timer-toggle, timer-reset, wordometer-toggle, joystick-click, joystick-tilt, joystick-rotate, power-button"],
    ["POST /backlight", { device_id: D, backlight: { h: 1536, s: 0, v: 0 } }, "backlight must be {h 0..1535, s 0..255, v 0..255}"],
    ["POST /focused-app", { focused_app: { name: "Notes" } }, "focused_app must be null or {bundle_id, name} texts"],
  ])("%s refuses %j", async (route, body, message) => {
    const { control } = setUp();
    expect(() => control(route, body)).toThrow(message);
  });
});

describe("Tallowmere drum palette, backlight and idle timeouts", () => {
  it("answers the default palette by wire key and stores a colour by state name", async () => {
    const { call } = setUp();
    const defaults = {
      pomodoro_work: { h: 648, s: 226, v: 209 },
      pomodoro_break: { h: 39, s: 195, v: 255 },
      countdown: { h: 165, s: 223, v: 255 },
      countup: { h: 894, s: 225, v: 255 },
      wordometer: { h: 169, s: 41, v: 255 },
    };
    expect(await call("device.drumColors.get", { device_id: D })).toEqual(defaults);
    expect(await call("device.drumColors.set", { device_id: D, state: "count-down", color: { h: 1, s: 2, v: 3 } })).toEqual({ ...defaults, countdown: { h: 1, s: 2, v: 3 } });
  });

  it.each([
    ["device.drumColors.set", { state: "countdown", color: { h: 1, s: 2, v: 3 } }, "invalid params: state must be one of pomodoro-work, pomodoro-break, count-down, count-up, wordometer"],
    ["device.drumColors.set", { state: "wordometer", color: { h: 1, s: 256, v: 3 } }, "invalid params: color must be {h 0..1535, s 0..255, v 0..255} in whole numbers"],
    ["device.drumLed.setAll", { drum: "both", h: 0, s: 0, v: 0 }, 'invalid params: drum must be "timer" or "wordometer"'],
    ["device.led.set", { row: 32, col: 0, h: 0, s: 0, v: 0 }, "invalid params: row must be a matrix index 0..31"],
    ["device.led.set", { row: 0, col: 1, h: 0, s: 256, v: 0 }, "invalid params: h, s, v must be {h 0..1535, s 0..255, v 0..255} in whole numbers"],
    ["device.led.setAll", { h: -1, s: 0, v: 0 }, "invalid params: h, s, v must be {h 0..1535, s 0..255, v 0..255} in whole numbers"],
    ["device.powerConfig.set", { config: { dim_secs: 65536, sleep_secs: 600 } }, "invalid params: dim_secs must be whole seconds 0..65535"],
    ["device.powerConfig.set", { config: { dim_secs: 60, sleep_secs: -1 } }, "invalid params: sleep_secs must be whole seconds 0..65535"],
    ["device.powerConfig.set", { config: { dim_secs: 60 } }, "invalid params: sleep_secs must be whole seconds 0..65535"],
  ])("%s refuses %j", async (method, params, message) => {
    const { call } = setUp();
    expect(await call(method, { device_id: D, ...params })).toEqual({ error: { code: -32602, message } });
  });

  it("stores the backlight on the device record with a new capture time, and the idle timeouts", async () => {
    const { call, control, advance, record } = setUp();
    advance(5);
    expect(await call("device.led.setAll", { device_id: D, h: 10, s: 20, v: 179 })).toBeNull();
    expect(record()).toMatchObject({ backlight: { h: 10, s: 20, v: 179 }, backlight_captured_ms: START + 5 });
    advance(5);
    await control("POST /backlight", { device_id: D, backlight: { h: 0, s: 0, v: 0 } });
    expect(record()).toMatchObject({ backlight: { h: 0, s: 0, v: 0 }, backlight_captured_ms: START + 10 });
    expect(await call("device.powerConfig.get", { device_id: D })).toEqual({ config: { dim_secs: 60, sleep_secs: 600 } });
    expect(await call("device.powerConfig.set", { device_id: D, config: { dim_secs: 0, sleep_secs: 65535 } })).toEqual({ config: { dim_secs: 0, sleep_secs: 65535 } });
    expect(await call("device.powerConfig.get", { device_id: D })).toEqual({ config: { dim_secs: 0, sleep_secs: 65535 } });
  });
});

describe("single key lights", () => {
  it("keeps each lit key by matrix position, and black turns one dark again", async () => {
    const { call, sim } = setUp();
    const keyLeds = () => (sim.tallowmere.all()[D] as { key_leds: unknown }).key_leds;
    expect(await call("device.led.set", { device_id: D, row: 2, col: 3, h: 0, s: 255, v: 191 })).toBeNull();
    await call("device.led.set", { device_id: D, row: 4, col: 1, h: 521, s: 230, v: 179 });
    await call("device.led.set", { device_id: D, row: 2, col: 3, h: 521, s: 230, v: 179 });
    expect(keyLeds()).toEqual({ "2,3": { h: 521, s: 230, v: 179 }, "4,1": { h: 521, s: 230, v: 179 } });
    await call("device.led.set", { device_id: D, row: 4, col: 1, h: 0, s: 0, v: 0 });
    expect(keyLeds()).toEqual({ "2,3": { h: 521, s: 230, v: 179 } });
  });
});

describe("aux controls and the focused application", () => {
  it.each([
    ["timer-toggle", { timer: { running: true } }],
    ["timer-reset", { timer: { running: false, total_seconds: 0 } }],
    ["wordometer-toggle", { wordometer: { running: false } }],
    ["joystick-click", { timer: { running: false }, wordometer: { running: true } }],
  ])("a press of %s is reported and takes effect", async (kind, effect) => {
    const { sim, subscribe, control, session } = setUp();
    const sub = await subscribe("device.auxButton.subscribe", { device_id: D });
    expect(await control("POST /aux", { device_id: D, kind })).toEqual({ delivered: 1 });
    expect(session.take()).toEqual([{ jsonrpc: "2.0", method: "device.auxButton.event", subscription: sub, params: { device_id: D, kind } }]);
    expect(sim.tallowmere.snapshot(D)).toMatchObject(effect);
  });

  it("answers and publishes the focused application", async () => {
    const { call, subscribe, control, session } = setUp();
    expect(await call("documents.activeDocument.get")).toEqual({ focused_app: null });
    const sub = await subscribe("documents.activeDocument.subscribe", null);
    expect(await control("POST /focused-app", { focused_app: { bundle_id: "org.notes", name: "Notes" } })).toEqual({ delivered: 1 });
    expect(session.take()).toEqual([{ jsonrpc: "2.0", method: "documents.activeDocument.event", subscription: sub, params: { focused_app: { bundle_id: "org.notes", name: "Notes" } } }]);
    expect(await call("documents.activeDocument.get")).toEqual({ focused_app: { bundle_id: "org.notes", name: "Notes" } });
  });
});

describe("call journal times", () => {
  it("keeps a call that was never answered without an answer time", async () => {
    const { sim, call, control, advance } = setUp();
    control("POST /faults", { method: "device.timer", drop: true });
    advance(7);
    await call("device.timer", { device_id: D });
    await call("device.powerConfig.get", { device_id: D });
    expect(sim.service.journal.list().filter((e) => e.event === "call")).toMatchObject([
      { method: "device.timer", started_ms: START + 7, answered_ms: null },
      { method: "device.powerConfig.get", started_ms: START + 7, answered_ms: START + 7 },
    ]);
  });
});
