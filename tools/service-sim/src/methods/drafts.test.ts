import { afterEach, describe, expect, it } from "vitest";
import { OPERATIONS } from "../control.js";
import { RecordingSession, tempStandIn, type TempStandIn } from "../testing.js";
import { chunksOf } from "./drafts.js";

const N = "nimbo-sim-1";
const M = "marrowin-sim-1";

let standIn: TempStandIn | null = null;
afterEach(async () => {
  await standIn?.cleanup();
  standIn = null;
});

function setUp() {
  standIn = tempStandIn({ writingDevices: ["nimbo", "marrowin"] });
  const sim = standIn.sim;
  const session = new RecordingSession();
  sim.service.attach(session);
  let nextId = 1;
  const send = async (method: string, params: unknown) => {
    await sim.service.receive(session, JSON.stringify({ jsonrpc: "2.0", id: nextId++, method, params }));
    return session.take();
  };
  const answer = async (method: string, params: unknown) => (await send(method, params)).find((m) => m["id"] !== undefined)!;
  const call = async (method: string, params: unknown) => {
    const a = await answer(method, params);
    if (a["error"]) throw new Error(JSON.stringify(a["error"]));
    return a["result"] as Record<string, any>;
  };
  const error = async (method: string, params: unknown) => (await answer(method, params))["error"] as { code: number; message: string; data?: any };
  const control = (route: string, body: Record<string, unknown>) => OPERATIONS[route]!(sim, body) as any;
  const generation = (id: string) => sim.devices.list().find((d) => d.device_id === id)!["drafts_generation"];
  return { sim, session, send, call, error, control, generation };
}

describe("drafts store", () => {
  it("seeds folders on the Marrowin, undated and badly dated drafts and every sync state", async () => {
    const { call } = setUp();
    const { drafts, next_offset, total } = await call("device.drafts.list", { device_id: M });
    expect(next_offset).toBeNull();
    expect(total).toBe(drafts.length);
    expect(new Set(drafts.map((d: any) => d.folder))).toEqual(new Set(["a", "b", "c"]));
    expect(new Set(drafts.map((d: any) => d.sync_state))).toEqual(new Set(["live", "synced", "unsynced", "unknown"]));
    expect(drafts.map((d: any) => d.body_updated_at)).toEqual(expect.arrayContaining([null, "2026-02-30T10:00:00Z", "2015-12-31T23:59:59Z"]));
    expect(drafts[0]).not.toHaveProperty("body");
    const nimbo = await call("device.drafts.list", { device_id: N });
    expect(nimbo.drafts.every((d: any) => d.folder === null)).toBe(true);
  });

  it("lists in pages of the set size, with or without a total", async () => {
    const { call, control } = setUp();
    expect(control("POST /drafts/seed", { device_id: M, count: 250, size: 20 })).toEqual({ count: 250 });
    control("POST /drafts/script", { device_id: M, page_size: 100, include_total: false });
    const pages = [];
    let offset: number | null | undefined = undefined;
    do {
      const page: any = await call("device.drafts.list", { device_id: M, ...(offset === undefined ? {} : { offset }) });
      expect(page).not.toHaveProperty("total");
      pages.push(page.drafts.length);
      offset = page.next_offset;
    } while (offset !== null);
    expect(pages).toEqual([100, 100, 50]);
  });

  it("streams a long body in chunks cut on characters, then answers it; a broken chunk does not add up", async () => {
    const { call, send, session, control } = setUp();
    const body = "né🦊".repeat(3000); // 2 + 1 + 4 bytes of UTF-8 per repeat
    control("POST /drafts/add", { device_id: M, draft: { slug: "long", body } });
    control("POST /drafts/script", { device_id: M, chunk_bytes: 1000, pace_ms: 0, break_next_chunk: true });
    await call("device.drafts.progress.subscribe", { device_id: M });
    const messages = await send("device.drafts.get", { device_id: M, slug: "long" });
    const events = messages.filter((m) => m["method"] === "device.drafts.progress.event").map((m) => m["params"] as any);
    const answer = messages.find((m) => m["id"] !== undefined)!["result"] as any;
    expect(answer.draft.body).toBe(body);
    expect(events.map((e) => e.text).join("")).toBe(body);
    expect(events.every((e) => Buffer.byteLength(e.text) <= 1000 && e.bytes_total === 21000 && e.chunk_count === events.length)).toBe(true);
    expect(events[0].bytes_received).toBe(Buffer.byteLength(events[0].text) + 1);
    expect(events.at(-1).bytes_received).toBe(21000);
    session.take();
  });

  it("cuts chunks between characters, never inside one", () => {
    expect(chunksOf("ab🦊c", 4)).toEqual(["ab", "🦊", "c"]);
    expect(chunksOf("", 4)).toEqual([]);
  });

  it("moves revision and generation on every change, with a devices.event", async () => {
    const { call, send, control, generation, error } = setUp();
    const before = (await call("device.drafts.head", { device_id: M, slug: "the-quick-fox" })).head;
    control("POST /drafts/edit", { device_id: M, slug: "the-quick-fox", title: "The quicker fox" });
    const after = (await call("device.drafts.head", { device_id: M, slug: "the-quick-fox" })).head;
    expect(after.title).toBe("The quicker fox");
    expect(after.revision).not.toBe(before.revision);
    expect(generation(M)).toBe(1);
    await call("devices.subscribe", {});
    const put = await send("device.drafts.put", { device_id: M, draft: { slug: "the-quick-fox", folder: "a", body: "New text" } });
    expect(generation(M)).toBe(2);
    expect(put).toContainEqual(expect.objectContaining({ method: "devices.event", params: expect.objectContaining({ kind: "updated", device_id: M }) }));
    expect((await call("device.drafts.get", { device_id: M, slug: "the-quick-fox" })).draft.body).toBe("New text");
    const made = await call("device.drafts.put", { device_id: M, draft: { slug: null, folder: null, body: "Fresh start\nmore" } });
    expect(made.draft).toMatchObject({ slug: made.slug, title: "Fresh start" });
    // The Nimbo cannot replace a draft, only add one.
    expect((await error("device.drafts.put", { device_id: N, draft: { slug: "untitled", folder: null, body: "x" } })).code).toBe(-32032);
    control("POST /devices/live", { device_id: M, changes: { wire_unlocked: true } });
    await call("device.drafts.archive", { device_id: M, slug: made.slug });
    expect(await error("device.drafts.get", { device_id: M, slug: made.slug })).toMatchObject({ code: -32031, data: { refusal: "not_found" } });
  });

  it("refuses from the lock and account state, and as scripted by method and slug", async () => {
    const { call, control, error } = setUp();
    expect(await error("device.drafts.shred", { device_id: M, slug: "loose-ideas" })).toMatchObject({ code: -32031, data: { refusal: "wire_locked" } });
    control("POST /devices/live", { device_id: M, changes: { wire_unlocked: true } });
    control("POST /drafts/script", { device_id: M, refusals: [{ method: "device.drafts.archive", slug: "loose-ideas", refusal: "busy", times: 1 }] });
    expect((await error("device.drafts.archive", { device_id: M, slug: "loose-ideas" })).data).toEqual({ refusal: "busy" });
    await call("device.drafts.archive", { device_id: M, slug: "loose-ideas" });
    control("POST /devices/live", { device_id: M, changes: { locked: true, wire_unlocked: false } });
    expect((await error("device.drafts.list", { device_id: M })).data).toEqual({ refusal: "device_locked" });
  });

  it("answers -32033 when a device-side edit lands during the read, then the new body", async () => {
    const { call, control, error, generation } = setUp();
    control("POST /drafts/script", { device_id: M, edit_during_read: "the-quick-fox" });
    expect((await error("device.drafts.get", { device_id: M, slug: "the-quick-fox" })).code).toBe(-32033);
    expect(generation(M)).toBe(1);
    expect((await call("device.drafts.get", { device_id: M, slug: "the-quick-fox" })).draft.body).toMatch(/Added on the device\.$/);
  });

  it("keeps Developer Mode, turned on from the control channel", async () => {
    const { call, control } = setUp();
    expect(await call("system.developerMode.get", null)).toEqual({ enabled: false });
    control("POST /developer-mode", { enabled: true });
    expect(await call("system.developerMode.get", null)).toEqual({ enabled: true });
  });

  it("applies a fault only to requests whose parameters match", async () => {
    const { sim, call, error } = setUp();
    sim.faults.add({ method: "device.drafts.get", params: { slug: "letter-to-june" }, error: { code: -32000, message: "read failed" }, times: 3 });
    expect((await error("device.drafts.get", { device_id: M, slug: "letter-to-june" })).message).toBe("read failed");
    await call("device.drafts.get", { device_id: M, slug: "the-quick-fox" });
    expect(sim.faults.list()[0]?.times).toBe(2);
  });
});
