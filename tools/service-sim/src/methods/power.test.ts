import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { OPERATIONS } from "../control.js";
import { RecordingSession, tempStandIn, type TempStandIn } from "../testing.js";
import { bucketed, type StreamPoint } from "./power.js";

const BATTERY = "JS220-000415";
const USB = "/dev/joulescope/js110/002187";

let standIn: TempStandIn | null = null;
beforeEach(() => {
  vi.useFakeTimers({ now: Date.parse("2026-12-19T10:00:00Z") });
});
afterEach(async () => {
  await standIn?.cleanup();
  standIn = null;
  vi.useRealTimers();
});

function setUp() {
  standIn = tempStandIn();
  const sim = standIn.sim;
  const session = new RecordingSession();
  sim.service.attach(session);
  let nextId = 1;
  const notes: Array<{ method: string; params: Record<string, unknown> }> = [];
  const call = async (method: string, params: unknown = null) => {
    await sim.service.receive(session, JSON.stringify({ jsonrpc: "2.0", id: nextId++, method, params }));
    const sent = session.take();
    for (const m of sent) if (m["id"] === undefined) notes.push(m as never);
    const answer = sent.find((m) => m["id"] !== undefined);
    return answer?.["error"] !== undefined ? { error: answer["error"] as { message: string } } : (answer?.["result"] as any);
  };
  const pushed = (method: string) => {
    for (const m of session.take()) notes.push(m as never);
    return notes.filter((n) => n.method === method).map((n) => n.params);
  };
  const control = (route: string, body: Record<string, unknown> = {}) => OPERATIONS[route]!(sim, body);
  return { sim, call, pushed, control };
}

const point = (tMs: number, mean: number): StreamPoint => ({ tMs, pMeanMw: mean, pMinMw: mean - 1, pMaxMw: mean + 1, vMeanV: 3.8, iMeanA: mean / 3800 });

describe("bench power stand-in", () => {
  it("buckets a trace into at most the asked points with the extremes kept", () => {
    const trace = [point(0, 10), point(10, 20), point(20, 30), point(30, 5), point(40, 7)];
    const [a, b] = bucketed(trace, 2);
    expect(a).toMatchObject({ tMs: 0, pMeanMw: 20, pMinMw: 9, pMaxMw: 31 });
    expect(b).toMatchObject({ tMs: 30, pMeanMw: 6, pMinMw: 4, pMaxMw: 8 });
    expect(a!.iMeanA).toBeCloseTo(20 / 3800, 12);
    expect(bucketed(trace, 10)).toHaveLength(5);
  });

  it("gives each rail to one meter at a time and refuses other roles", async () => {
    const { call } = setUp();
    await call("power.instrument.setRole", { serial: BATTERY, role: "battery-rail" });
    const { instruments } = await call("power.instrument.setRole", { serial: USB, role: "battery-rail" });
    expect(instruments.map((i: { role: string | null }) => i.role)).toEqual([null, "battery-rail"]);
    expect((await call("power.instrument.setRole", { serial: USB, role: "vbus" })).error.message).toMatch(/role must be/);
  });

  it("streams a running monitor on its timer, bursts on demand, and draws more with the LEDs lit", async () => {
    const { call, pushed, control } = setUp();
    await call("device.led.setAll", { device_id: "tallowmere-sim-1", h: 0, s: 0, v: 0 });
    await call("power.instrument.setRole", { serial: BATTERY, role: "battery-rail" });
    await call("power.monitor.start", { serial: BATTERY });
    expect((await call("power.instruments.list")).instruments[0].open).toBe(true);
    vi.advanceTimersByTime(100);
    const [first] = pushed("power.stream") as Array<{ serial: string; points: StreamPoint[]; stats: { sampleCount: number; avgPowerMw: number } }>;
    expect(first?.serial).toBe(BATTERY);
    expect(first?.points).toHaveLength(10);
    expect(first?.stats.sampleCount).toBe(10);

    expect(control("POST /power/burst", { serial: BATTERY, count: 100 })).toEqual({ sent: 100 });
    expect((pushed("power.stream").at(-1) as { points: unknown[] }).points).toHaveLength(100);

    const before = first!.stats.avgPowerMw;
    await call("device.led.setAll", { device_id: "tallowmere-sim-1", h: 0, s: 0, v: 255 });
    vi.advanceTimersByTime(100);
    const lit = pushed("power.stream").at(-1) as { points: StreamPoint[] };
    expect(lit.points[0]!.pMeanMw).toBeGreaterThan(before + 50);

    await call("power.monitor.stop", { serial: null });
    const count = pushed("power.stream").length;
    vi.advanceTimersByTime(500);
    expect(pushed("power.stream")).toHaveLength(count);
  });

  it("runs a timed capture on the bench clock into a session and recomputes its battery life", async () => {
    const { call, pushed, control } = setUp();
    expect((await call("power.capture.start", { sessionId: null, label: "Idle 30s", dutSerial: "TM-1", conditions: {}, workload: { kind: "idle" }, durationS: 30 })).error.message).toMatch(
      /no instrument available/,
    );
    await call("power.instrument.setRole", { serial: BATTERY, role: "battery-rail" });
    await call("power.monitor.start", { serial: BATTERY });
    control("POST /power/clock", { scale: 100 });
    const { captureId } = await call("power.capture.start", { sessionId: null, label: "Idle 30s", dutSerial: "TM-1", conditions: { backlightPercent: 0 }, workload: { kind: "idle", durationS: 30 }, durationS: 30 });
    vi.advanceTimersByTime(299);
    expect(pushed("power.capture.complete")).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(pushed("power.capture.complete")).toEqual([{ captureId, error: null }]);

    const { sessions } = await call("power.session.list", { limit: 50 });
    const capture = sessions[0].captures[0];
    expect(capture).toMatchObject({ captureId, label: "Idle 30s", durationMs: 30000, stoppedEarly: false, batteryLife: null });
    expect(capture.channels[0]).toMatchObject({ serial: BATTERY, role: "battery-rail" });
    const stats = capture.channels[0].stats;
    expect(stats.energyMwh).toBeCloseTo((stats.avgPowerMw * 30) / 3600, 9);
    expect(capture.channels[0].envelope).toHaveLength(300);

    const { session } = await call("power.batteryLife.set", { sessionId: sessions[0].sessionId, inputs: { capacityMah: 1000, nominalV: 3.7, deratingFraction: 0.9 } });
    expect(session.captures[0].batteryLife.usableMwh).toBeCloseTo(3330, 9);
    expect(session.captures[0].batteryLife.lifeHours).toBeCloseTo(3330 / stats.avgPowerMw, 9);
    expect((await call("power.batteryLife.set", { sessionId: sessions[0].sessionId, inputs: { capacityMah: 1000, nominalV: 3.7, deratingFraction: 90 } })).error.message).toMatch(/deratingFraction/);

    const { points } = await call("power.review.window", { captureId, serial: BATTERY, tStartMs: 0, tEndMs: 30000, maxPoints: 2000 });
    expect(points.length).toBeLessThanOrEqual(2000);
    expect(points.length).toBeGreaterThan(1000);
  });

  it("ends an open capture at stop as stopped early, reports a scripted error without storing, and drops an emptied session", async () => {
    const { call, pushed, control } = setUp();
    await call("power.monitor.start", { serial: null });
    const open = await call("power.capture.start", { sessionId: null, label: "open", dutSerial: null, conditions: {}, workload: {}, durationS: null });
    vi.advanceTimersByTime(2000);
    await call("power.capture.stop", { captureId: open.captureId });
    const { sessions } = await call("power.session.list", { limit: 50 });
    expect(sessions[0].captures[0]).toMatchObject({ stoppedEarly: true, durationMs: 2000 });
    expect(sessions[0].captures[0].channels).toHaveLength(2);

    control("POST /power/capture-error", { error: "backend: jsdrv stream_start rc=5" });
    const failed = await call("power.capture.start", { sessionId: null, label: "bad", dutSerial: null, conditions: {}, workload: {}, durationS: 1 });
    vi.advanceTimersByTime(1000);
    expect(pushed("power.capture.complete").at(-1)).toEqual({ captureId: failed.captureId, error: "backend: jsdrv stream_start rc=5" });
    expect((await call("power.session.get", { sessionId: sessions[0].sessionId })).session.captures).toHaveLength(1);

    expect(await call("power.capture.delete", { sessionId: sessions[0].sessionId, captureId: open.captureId })).toEqual({ session: null });
    expect((await call("power.session.list", { limit: 50 })).sessions).toEqual([]);
  });
});
