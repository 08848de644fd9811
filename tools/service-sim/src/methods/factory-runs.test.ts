import { existsSync, readFileSync } from "node:fs";
import * as path from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { attachedSession, tempStandIn, type TempStandIn } from "../testing.js";

let standIn: TempStandIn | null = null;
afterEach(async () => {
  await standIn?.cleanup();
  standIn = null;
});

const HEALTHY = { motor_firmware_version: "2.4.1" };

function setUp(unit: Record<string, unknown> = HEALTHY) {
  let clock = Date.parse("2026-03-08T10:00:00Z");
  standIn = tempStandIn({ now: () => clock });
  const sim = standIn.sim;
  const device = sim.devices.list()[0]!.device_id;
  sim.devices.update(device, unit);
  const { call } = attachedSession(sim);
  const answer = async (method: string, params: unknown = null) => {
    const [reply] = await call(method, params);
    if (reply!["error"]) throw Object.assign(new Error((reply!["error"] as { message: string }).message), reply!["error"]);
    return reply!["result"] as Record<string, unknown>;
  };
  return { sim, device, answer, tick: (ms: number) => (clock += ms), root: standIn.root };
}

const step = (id: string, status: string, detail: string | null = null) => ({ id, kind: "K", status, attempts: 1, measurements: [], detail });
const HANDS_ON = ["hmi", "backlight", "motor-timer", "motor-wordometer"];

async function started(answer: (m: string, p?: unknown) => Promise<Record<string, unknown>>) {
  const start = await answer("factory.wizard.start", { serial: "bv25010001" });
  expect(start).toMatchObject({ accepted: true });
  return start["runId"] as string;
}

describe("factory runs", () => {
  it("keeps members it does not know and refuses bad known ones", async () => {
    const { answer } = setUp();
    const { settings } = await answer("factory.settings.get");
    const stored = await answer("factory.settings.set", { settings: { ...(settings as object), batteryMinPercent: 55, lineName: "L2" } });
    expect(stored["settings"]).toMatchObject({ batteryMinPercent: 55, lineName: "L2", stationId: "bench-1" });
    expect((await answer("factory.settings.get"))["settings"]).toEqual(stored["settings"]);
    for (const bad of [{ timerTestJogs: [60, 0] }, { expectedGitSha: "ABC" }, { batteryMinPercent: 101 }, null]) {
      await expect(answer("factory.settings.set", { settings: bad })).rejects.toMatchObject({ code: -32602 });
    }
  });

  it.each([
    ["an unknown serial", { serial: "BV99999999" }, {}, [["serial-match", "no attached unit reports serial BV99999999"]]],
    ["a low battery", { serial: "BV25010001" }, { battery: { percent: 12 } }, [["battery-level", "12% (≥30%)"]]],
    ["no burned-in IDs", { serial: "BV25010001" }, { ble_mac: null }, [["hardware-id", "BLE MAC or nRF device ID not reported"]]],
    ["a radio with no RSSI", { serial: "BV25010001" }, { transport: "ble" }, [["rssi", "no connected slot reported an RSSI"]]],
  ])("refuses a start on %s and records the refusal", async (_name, params, unit, failing) => {
    const { answer } = setUp({ ...HEALTHY, ...unit });
    const start = await answer("factory.wizard.start", params);
    expect(start["accepted"]).toBe(false);
    expect(start["runId"]).toBeNull();
    const gates = start["gates"] as { id: string; status: string; detail: string }[];
    expect(gates.filter((g) => g.status === "fail").map((g) => [g.id, g.detail])).toEqual(failing);
    const { records } = await answer("factory.records.list", { limit: 1000, serial: null, disposition: null, from: null, to: null });
    expect(records).toEqual([expect.objectContaining({ disposition: "rework", failSummary: `start refused — ${failing[0]![0]}: ${failing[0]![1]}` })]);
  });

  it.each([
    ["every step passed and the ship acknowledged", HANDS_ON.map((id) => step(id, "pass")), null, true, "pass", null],
    ["a skipped page", [step("hmi", "skip"), ...HANDS_ON.slice(1).map((id) => step(id, "pass"))], null, true, "incomplete", null],
    ["a failed page and no ship", [step("hmi", "pass"), step("backlight", "fail", "operator failed backlight test — none")], null, false, "rework", "backlight: operator failed backlight test — none"],
    ["a Bluetooth ship confirmed by the operator", HANDS_ON.map((id) => step(id, "pass")), true, true, "pass", null],
    ["a Bluetooth ship the operator says is still on", HANDS_ON.map((id) => step(id, "pass")), false, true, "rework", "ship-state: operator reports the unit still on after the ship command"],
  ])("finishes a run with %s", async (_name, steps, confirmed, ships, disposition, failSummary) => {
    const { answer, tick } = setUp(confirmed === null ? HEALTHY : { ...HEALTHY, transport: "ble" });
    if (confirmed !== null) standIn!.sim.diagnostics.setReadings(standIn!.sim.devices.list()[0]!.device_id, { ble_radio: { slots: [{ connected: true, rssi_dbm: -50 }] } });
    const runId = await started(answer);
    for (const s of steps) await answer("factory.wizard.step", { runId, step: s });
    if (ships) {
      const ship = await answer("factory.wizard.ship", { runId });
      expect(ship["acked"]).toBe(confirmed === null);
      if (confirmed !== null) expect(String(ship["detail"]).toLowerCase()).toContain("confirm");
    }
    tick(95_400);
    const { record } = await answer("factory.wizard.finish", { runId, shipOperatorConfirmed: confirmed });
    expect(record).toMatchObject({ runId, serial: "BV25010001", disposition, pdWaived: false, failSummary, durationMs: 95_400, bleMac: "F4:12:9A:3C:07:B1" });
    expect((record as { steps: { id: string }[] }).steps.map((s) => s.id).slice(0, 7)).toEqual(["pd-negotiation", "serial-match", "firmware-version", "battery-level", "rssi", "self-test", "hardware-id"]);
    // A retried save gets the same record, and the finished run takes no more steps.
    expect((await answer("factory.wizard.finish", { runId, shipOperatorConfirmed: confirmed }))["record"]).toEqual(record);
    await expect(answer("factory.wizard.step", { runId, step: step("hmi", "pass") })).rejects.toMatchObject({ message: `run ${runId} is already finished` });
  });

  it.each([
    [{ ...step("hmi", "pass"), id: "" }, "invalid params: step.id must be a text"],
    [{ ...step("hmi", "pass"), status: "ok" }, 'invalid params: step.status must be "pass", "fail" or "skip"'],
    [{ ...step("hmi", "pass"), attempts: 0 }, "invalid params: step.attempts must be a positive integer"],
    [{ ...step("hmi", "pass"), measurements: null }, "invalid params: step.measurements must be a list"],
    [{ ...step("hmi", "pass"), detail: 3 }, "invalid params: step.detail must be a text or null"],
  ])("refuses the step %j", async (bad, message) => {
    const { answer } = setUp();
    const runId = await started(answer);
    await expect(answer("factory.wizard.step", { runId, step: bad })).rejects.toMatchObject({ code: -32602, message });
  });

  it("refuses the steps, ship and finish of a run it does not know", async () => {
    const { answer } = setUp();
    for (const [method, params] of [
      ["factory.wizard.step", { runId: "nope", step: step("hmi", "pass") }],
      ["factory.wizard.ship", { runId: "nope" }],
      ["factory.wizard.finish", { runId: "nope", shipOperatorConfirmed: null }],
    ] as const) {
      await expect(answer(method, params)).rejects.toMatchObject({ code: -32010, message: "unknown run nope" });
    }
  });

  it("waives USB-PD on a bench station, in the verify answer and the record", async () => {
    const { answer } = setUp();
    await answer("factory.settings.set", { settings: { benchWaivePd: true } });
    expect((await answer("factory.verify", { serial: "BV25010001", expectedVersion: null, expectedGitSha: null }))["pdGate"]).toMatchObject({ status: "skip" });
    const runId = await started(answer);
    for (const id of HANDS_ON) await answer("factory.wizard.step", { runId, step: step(id, "pass") });
    await answer("factory.wizard.ship", { runId });
    expect((await answer("factory.wizard.finish", { runId, shipOperatorConfirmed: null }))["record"]).toMatchObject({ disposition: "pass", pdWaived: true });
  });

  it("filters the records, writes the summary and counts the upload", async () => {
    const { answer, tick, root, sim } = setUp();
    await answer("factory.wizard.start", { serial: "BV00000000" });
    tick(86_400_000);
    const runId = await started(answer);
    await answer("factory.wizard.finish", { runId, shipOperatorConfirmed: null });
    const list = async (filter: Record<string, unknown>) =>
      ((await answer("factory.records.list", { limit: 1000, serial: null, disposition: null, from: null, to: null, ...filter }))["records"] as { serial: string }[]).map((r) => r.serial);
    expect(await list({})).toEqual(["BV25010001", "BV00000000"]);
    expect(await list({ serial: "2501" })).toEqual(["BV25010001"]);
    expect(await list({ disposition: "rework" })).toEqual(["BV00000000"]);
    expect(await list({ from: "2026-03-09T00:00:00.000Z" })).toEqual(["BV25010001"]);
    expect(await list({ to: "2026-03-08T23:59:59.999Z" })).toEqual(["BV00000000"]);
    expect(await list({ limit: 1 })).toEqual(["BV25010001"]);
    await expect(list({ from: "yesterday" })).rejects.toMatchObject({ code: -32602 });

    await answer("factory.settings.set", { settings: { exportDir: path.join(root, "out") } });
    const written = await answer("factory.records.exportSummary", { serial: null, disposition: "incomplete", from: null, to: null });
    expect(written["rows"]).toBe(1);
    expect(readFileSync(String(written["path"]), "utf8").split("\r\n")[1]).toMatch(/^[0-9a-f-]{36},BV25010001,incomplete,false,/);

    expect(await answer("factory.sync.status")).toEqual({ configured: false, lastError: null, pending: 2, ackedThisSession: 0 });
    sim.factory.set({ sync: { configured: true, lastError: null, pending: null } });
    await answer("factory.wizard.start", { serial: "BV00000000" });
    expect(await answer("factory.sync.status")).toMatchObject({ pending: 2, ackedThisSession: 1 });
    expect(existsSync(path.join(root, "Desktop"))).toBe(false);
  });
});
