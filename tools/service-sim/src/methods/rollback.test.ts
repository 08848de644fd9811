import { afterEach, describe, expect, it } from "vitest";
import { RecordingSession, tempStandIn, type TempStandIn } from "../testing.js";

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
  const call = async (method: string, params: unknown) => {
    await sim.service.receive(session, JSON.stringify({ jsonrpc: "2.0", id: nextId++, method, params }));
    return session.take()[0]!;
  };
  const device = sim.devices.list()[0]!.device_id;
  return { call, device };
}

describe("rollback snapshots", () => {
  it("seeds every kind, an unknown one and one at 0 ms", async () => {
    const { call, device } = setUp();
    const { snapshots } = (await call("device.rollback.list", { device_id: device }))["result"] as { snapshots: { kind: string; timestamp_ms: number }[] };
    expect(new Set(snapshots.map((s) => s.kind))).toEqual(new Set(["manual", "pre-restore", "pre-update", "factory-reset"]));
    expect(snapshots.some((s) => s.timestamp_ms === 0)).toBe(true);
  });

  it("saves a pre-restore snapshot before it restores, and refuses unknown times and devices", async () => {
    const { call, device } = setUp();
    const before = ((await call("device.rollback.list", { device_id: device }))["result"] as { snapshots: unknown[] }).snapshots;
    expect((await call("device.rollback.restore", { device_id: device, timestamp_ms: 0 }))["result"]).toEqual({ restored_timestamp_ms: 0 });
    const after = ((await call("device.rollback.list", { device_id: device }))["result"] as { snapshots: { kind: string }[] }).snapshots;
    expect(after).toHaveLength(before.length + 1);
    expect(after[0]!.kind).toBe("pre-restore");
    for (const params of [{ device_id: device, timestamp_ms: 5 }, { device_id: "nope", timestamp_ms: 0 }, { device_id: device }]) {
      expect((await call("device.rollback.restore", params))["error"]).toMatchObject({ code: -32602 });
    }
  });
});
