import { afterEach, describe, expect, it } from "vitest";
import { OPERATIONS } from "../control.js";
import { RecordingSession, tempStandIn, type TempStandIn } from "../testing.js";

const T = "tallowmere-sim-1";
const M = "marrowin-sim-1";

let standIn: TempStandIn | null = null;
afterEach(async () => {
  await standIn?.cleanup();
  standIn = null;
});

function setUp() {
  standIn = tempStandIn({ writingDevices: ["marrowin", "hearthdeck"], lifecycle: { mode: "accept-keep-running" } });
  const sim = standIn.sim;
  const session = new RecordingSession();
  const bystander = new RecordingSession();
  sim.service.attach(session);
  sim.service.attach(bystander);
  sim.service.subscribe(bystander, "devices.subscribe", {});
  let nextId = 1;
  const send = async (method: string, params: unknown) => {
    await sim.service.receive(session, JSON.stringify({ jsonrpc: "2.0", id: nextId++, method, params }));
    return session.take();
  };
  const call = async (method: string, params: unknown) => {
    const answer = (await send(method, params)).find((m) => "id" in m);
    if (answer?.["error"]) throw new Error(JSON.stringify(answer["error"]));
    return answer?.["result"] as Record<string, unknown>;
  };
  const control = (route: string, body: Record<string, unknown>) => OPERATIONS[route]!(sim, body) as Record<string, unknown>;
  const record = (id: string) => sim.devices.list().find((d) => d.device_id === id);
  return { sim, session, bystander, send, call, control, record };
}

/** Advances until the install ends; answers each notification and device event the bystander heard. */
function playInstall(ctx: ReturnType<typeof setUp>) {
  const heard: string[] = [];
  for (let i = 0; i < 40; i++) {
    const step = ctx.control("POST /firmware/advance", { device_id: T });
    for (const msg of ctx.bystander.take()) {
      const p = msg["params"] as Record<string, unknown>;
      if (msg["method"] === "firmware.event") heard.push([p["step"], p["mcu"], p["progress_percent"]].filter((x) => x !== undefined).join(":"));
      if (msg["method"] === "devices.event") heard.push(`device ${p["kind"]}`);
    }
    if (step["remaining"] === 0) break;
  }
  return heard;
}

describe("firmware", () => {
  it("keeps a channel per device and answers each channel's release, nothing published or feed error", async () => {
    const { call, control } = setUp();
    expect(await call("firmware.channel.get", { device_id: T })).toEqual({ channel: "release" });
    expect(await call("firmware.checkForUpdate", { device_id: T })).toEqual({ update_available: false });
    control("POST /firmware/release", { channel: "release", release: { kind: "release", latest_version: "2.5.0", release_notes: "Faster drums." } });
    control("POST /firmware/release", { channel: "beta", release: { kind: "nothing_published" } });
    expect(await call("firmware.checkForUpdate", { device_id: T })).toEqual({
      update_available: true,
      manifest: { latest_version: "2.5.0", channel: "release", release_notes: "Faster drums." },
    });
    expect(await call("firmware.channel.set", { device_id: T, channel: "beta" })).toEqual({ channel: "beta" });
    expect(await call("firmware.checkForUpdate", { device_id: T })).toEqual({ nothing_published_on: "beta", update_available: false });
    control("POST /firmware/release", { channel: "beta", release: { kind: "error", message: "firmware feed unreachable" } });
    await expect(call("firmware.checkForUpdate", { device_id: T })).rejects.toThrow(/-32011.*firmware feed unreachable/);
    await expect(call("firmware.channel.set", { device_id: T, channel: "alpha" })).rejects.toThrow(/-32602/);
    expect(() => control("POST /firmware/release", { channel: "beta", release: { kind: "release" } })).toThrow(/release must be/);
  });

  it("answers the five checks, or the list a test gives with failures and unknown names", async () => {
    const { call, control } = setUp();
    const { checks } = await call("firmware.preflightStatus", { device_id: T });
    expect(checks).toEqual(
      ["usb_connected", "battery_over_50", "exclusive_lock", "free_space", "settings_compatible"].map((name) => ({ name, status: { kind: "ok" } })),
    );
    const given = [
      { name: "battery_over_50", status: { kind: "failed", reason: "Battery at 31%" } },
      { name: "bridge_ready", status: { kind: "ok" } },
    ];
    control("POST /firmware/preflight", { device_id: T, checks: given });
    expect(await call("firmware.preflightStatus", { device_id: T })).toEqual({ checks: given });
  });

  it("plays a motor install to every connection, reboots the keyboard onto its new versions and refuses a second install and lifecycle operations meanwhile", async () => {
    const ctx = setUp();
    const { call, control, record } = ctx;
    control("POST /firmware/scenario", { device_id: T, motor: true, version: "2.5.0" });
    const { subscription_id } = await call("firmware.update", { device_id: T, bundle_base64: "", allow_active: true });
    expect(subscription_id).toMatch(/^fw-/);
    await expect(call("firmware.update", { device_id: T, bundle_base64: "", allow_active: true })).rejects.toThrow(/-32010/);
    expect(await call("system.prepareForLifecycle", { operation: "restart" })).toEqual({ accepted: false, activeFirmwareInstalls: 1, activeOfflineUpdates: 0 });
    control("POST /firmware/advance", { device_id: T });
    expect(await call("firmware.activeInstall", { device_id: T })).toEqual({
      event: { subscription_id, device_id: T, step: "verifying", message: "Verifying the signed bundle" },
    });
    ctx.bystander.take();
    expect(playInstall(ctx)).toEqual([
      "erasing:motor",
      "writing:motor:0",
      "writing:motor:50",
      "writing:motor:100",
      "activating:motor",
      "erasing:main",
      "writing:main:0",
      "writing:main:50",
      "writing:main:100",
      "activating:main",
      "device detached",
      "device attached",
      "done",
    ]);
    expect(record(T)).toMatchObject({ firmware_version: "2.5.0", motor_firmware_version: "1.4.0" });
    expect((await call("firmware.activeInstall", { device_id: T }))["event"]).toMatchObject({ step: "done", message: "Installed v2.5.0" });
    expect(await call("system.prepareForLifecycle", { operation: "restart" })).toMatchObject({ accepted: true });
    expect(() => control("POST /firmware/advance", { device_id: T })).toThrow(/no install running/);
  });

  it.each([
    ["a failure at writing", { fail_at: { step: "writing", message: "Flash write failed at 0x4000" } }, ["erasing:main", "failed:main"], true],
    ["an unplug with a failed event", { unplug: { with_failed: true } }, ["erasing:main", "writing:main:0", "device detached", "failed:main"], false],
    ["an unplug without a word", { unplug: { with_failed: false } }, ["erasing:main", "writing:main:0", "device detached"], false],
  ])("ends the install at %s", async (_, scenario, heard, attached) => {
    const ctx = setUp();
    ctx.control("POST /firmware/scenario", { device_id: T, ...scenario });
    await ctx.call("firmware.update", { device_id: T, bundle_base64: "", allow_active: true });
    ctx.control("POST /firmware/advance", { device_id: T });
    ctx.bystander.take();
    expect(playInstall(ctx)).toEqual(heard);
    expect(ctx.record(T) !== undefined).toBe(attached);
    const last = (await ctx.call("firmware.activeInstall", { device_id: T }))["event"] as Record<string, unknown> | null;
    expect(last?.["step"] ?? null).toBe(heard.at(-1) === "failed:main" ? "failed" : null);
    expect(ctx.sim.firmware.runningInstalls()).toBe(0);
  });
});

describe("offline updates", () => {
  const advance = (ctx: ReturnType<typeof setUp>) => ctx.control("POST /offline-update/advance", { device_id: M });
  const phases = (ctx: ReturnType<typeof setUp>) =>
    ctx.session.sent
      .splice(0)
      .filter((m) => m["method"] === "device.offlineUpdate.event")
      .map((m) => {
        const p = m["params"] as Record<string, unknown>;
        return [p["phase"], p["bytes_done"], p["reason"]].filter((x) => x !== null && x !== 0).join(":");
      });

  it("downloads and sends 25.6 MB, survives an unplug, resumes and ends on the new version, refusing lifecycle operations while it runs", async () => {
    const ctx = setUp();
    const { call, control } = ctx;
    expect(await call("device.offlineUpdate.status", { device_id: M })).toMatchObject({ supported: true, running: false, device_state: "idle", from_version: "3.1.0" });
    expect(await call("device.offlineUpdate.status", { device_id: T })).toMatchObject({ supported: false });
    control("POST /offline-update/check", { device_id: M, answer: { upgrade_available: true, to_version: "3.2.0", from_version: "3.1.0", reason: null } });
    control("POST /offline-update/scenario", { device_id: M, unplug_mid_send: true });
    await call("device.offlineUpdate.subscribe", { device_id: M });
    await call("device.offlineUpdate.subscribe", { device_id: "hearthdeck-sim-1" });
    await call("device.offlineUpdate.start", { device_id: M });
    expect(await call("system.prepareForLifecycle", { operation: "update" })).toEqual({ accepted: false, activeFirmwareInstalls: 0, activeOfflineUpdates: 1 });
    for (let i = 0; i < 7; i++) advance(ctx);
    expect(phases(ctx)).toEqual(["preparing", "downloading", "downloading:12800000", "downloading:25600000", "sending", "sending:12800000", "sending:12800000:device_disconnected"]);
    expect((await call("device.offlineUpdate.status", { device_id: M }))["active"]).toMatchObject({ reason: "device_disconnected", bytes_total: 25_600_000 });
    advance(ctx);
    expect(await call("device.offlineUpdate.status", { device_id: M })).toMatchObject({ running: false, resumable: true, cancellable: true, active: null });
    await call("device.offlineUpdate.start", { device_id: M });
    while ((advance(ctx)["remaining"] as number) > 0);
    expect(phases(ctx)).toEqual(["preparing", "sending:25600000", "verifying", "staging", "installing", "done"]);
    expect(await call("device.offlineUpdate.status", { device_id: M })).toMatchObject({ running: false, from_version: "3.2.0", last_result: { result: "succeeded", version: "3.2.0" } });
    expect(ctx.record(M)?.["firmware_version"]).toBe("3.2.0");
  });

  it.each([
    ["unplugged", { unplug_mid_send: true }, 7, { cancelled: true, reason: "device_disconnected" }],
    ["refused while the device is busy", { cancel: { cancelled: false, reason: "busy" } }, 2, { cancelled: false, reason: "busy" }],
    ["plainly", {}, 2, { cancelled: true, reason: null }],
  ])("answers a cancel %s", async (_, scenario, steps, outcome) => {
    const ctx = setUp();
    ctx.control("POST /offline-update/scenario", { device_id: M, ...scenario });
    await ctx.call("device.offlineUpdate.start", { device_id: M });
    for (let i = 0; i < steps; i++) advance(ctx);
    expect(await ctx.call("device.offlineUpdate.cancel", { device_id: M })).toEqual(outcome);
    expect((await ctx.call("device.offlineUpdate.status", { device_id: M }))["running"]).toBe(!outcome.cancelled);
  });

  it("fails with the reason and needed bytes, and leaves a declined update staged", async () => {
    const ctx = setUp();
    await ctx.call("device.offlineUpdate.subscribe", { device_id: M });
    ctx.control("POST /offline-update/scenario", { device_id: M, fail_at: { phase: "sending", reason: "no_space", needed_bytes: 2_000_000 } });
    await ctx.call("device.offlineUpdate.start", { device_id: M });
    while ((advance(ctx)["remaining"] as number) > 0);
    const failed = ctx.session.take().at(-1)!["params"];
    expect(failed).toMatchObject({ phase: "failed", reason: "no_space", needed_bytes: 2_000_000 });

    ctx.control("POST /offline-update/scenario", { device_id: M, confirm: "decline" });
    await ctx.call("device.offlineUpdate.start", { device_id: M });
    while ((advance(ctx)["remaining"] as number) > 0);
    expect(phases(ctx).slice(-2)).toEqual(["awaiting_confirmation", "ready_on_device:user_declined"]);
    expect(await ctx.call("device.offlineUpdate.status", { device_id: M })).toMatchObject({ device_state: "staged", device_reason: "user_declined", running: false });

    ctx.control("POST /offline-update/scenario", { device_id: M, start_error: "device.offlineUpdate.start refused: attest_unavailable" });
    await expect(ctx.call("device.offlineUpdate.start", { device_id: M })).rejects.toThrow(/attest_unavailable/);
    ctx.control("POST /offline-update/status", { device_id: M, status: { gate_reason: "locked", last_result: { result: "rolled_back", version: "3.2.0" } } });
    expect(await ctx.call("device.offlineUpdate.status", { device_id: M })).toMatchObject({ gate_reason: "locked", last_result: { result: "rolled_back" } });
  });
});
