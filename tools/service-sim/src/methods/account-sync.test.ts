// The account sync model through the service's methods and the control channel.
import { afterEach, describe, expect, it } from "vitest";
import { OPERATIONS } from "../control.js";
import { RecordingSession, tempStandIn, type TempStandIn } from "../testing.js";

let standIn: TempStandIn | null = null;
afterEach(async () => {
  await standIn?.cleanup();
  standIn = null;
});

function setUp() {
  standIn = tempStandIn({ attachTallowmere: false });
  const sim = standIn.sim;
  let session = new RecordingSession();
  sim.service.attach(session);
  let nextId = 1;
  const call = async (method: string, params?: unknown) => {
    await sim.service.receive(session, JSON.stringify({ jsonrpc: "2.0", id: nextId++, method, params }));
    const sent = session.take();
    const answer = sent.find((m) => "id" in m);
    return {
      result: answer?.["result"] as Record<string, unknown> | null | undefined,
      error: answer?.["error"] as { code: number; message: string } | undefined,
      answered: answer !== undefined,
      closed: session.closed,
      events: sent.filter((m) => !("id" in m)).map((m) => [m["method"], (m["params"] as { status: unknown })["status"]]),
    };
  };
  const reconnect = () => {
    session = new RecordingSession();
    sim.service.attach(session);
  };
  const control = (route: string, body: Record<string, unknown> = {}) => OPERATIONS[route]!(sim, body);
  const values = (scope = "account") => {
    const { local, remote, base } = (sim.accountSync.state().scopes as Record<string, { local: object; remote: object; base: object }>)[scope]!;
    return { local, remote, base };
  };
  return { sim, call, control, values, reconnect };
}

/** Three keys edited on both machines since the last sync; "keys.layout" removed here. */
async function threeItemConflict(s: ReturnType<typeof setUp>, scope = "account") {
  await s.control("POST /sendrel/sync", { labels: { theme: "Theme", "keys.layout": "Key layout", font: "Font" } });
  await s.control("POST /sendrel/sync/values", { scope, side: "base", values: { theme: '"light"', "keys.layout": '"qwerty"', font: '"serif"', stays: "1" } });
  await s.control("POST /sendrel/sync/values", { scope, side: "local", values: { theme: '"dark"', "keys.layout": null, font: '"mono"', mine: "2" } });
  await s.control("POST /sendrel/sync/values", { scope, side: "remote", values: { theme: '"sepia"', "keys.layout": '"dvorak"', font: '"sans"', theirs: "3" } });
  await s.call("sendrel.sync.subscribe");
  await s.call("sendrel.replica.subscribe");
  return s.call("sendrel.sync.now");
}

const picks = [
  { key: "font", pick: "local" },
  { key: "keys.layout", pick: "local" },
  { key: "theme", pick: "remote" },
];
const decided = { font: '"mono"', mine: "2", stays: "1", theirs: "3", theme: '"sepia"' };

describe("account sync", () => {
  it("a sync carries one-sided changes across and raises one conflict for the keys changed on both", async () => {
    const s = setUp();
    const synced = await threeItemConflict(s);
    expect(synced.result).toBeNull();
    const conflict = {
      id: "account",
      scope: "account",
      label: "Account settings",
      items: [
        { key: "font", label: "Font", local_json: '"mono"', remote_json: '"sans"' },
        { key: "keys.layout", label: "Key layout", remote_json: '"dvorak"' },
        { key: "theme", label: "Theme", local_json: '"dark"', remote_json: '"sepia"' },
      ],
      changed_again: false,
      resolve_error: null,
      resolving: false,
    };
    expect(synced.events).toEqual([["sendrel.sync.event", expect.objectContaining({ conflicts: [conflict] })]]);
    expect((await s.call("sendrel.sync.status")).result).toMatchObject({ conflicts: [conflict] });
    expect((await s.call("sendrel.replica.status")).result).toMatchObject({ conflicts: [] });
    expect(s.values()).toEqual({
      local: { font: '"mono"', mine: "2", stays: "1", theirs: "3", theme: '"dark"' },
      remote: { font: '"sans"', "keys.layout": '"dvorak"', mine: "2", stays: "1", theirs: "3", theme: '"sepia"' },
      base: { font: '"serif"', "keys.layout": '"qwerty"', mine: "2", stays: "1", theirs: "3", theme: '"light"' },
    });
  });

  it("resolving applies the picks to both sides; an incomplete or unknown choice is refused", async () => {
    const s = setUp();
    await threeItemConflict(s);
    expect((await s.call("sendrel.sync.resolve", { conflict_id: "account", choices: picks.slice(1) })).error?.message).toBe("invalid params: no choice for font");
    expect((await s.call("sendrel.replica.resolve", { conflict_id: "account", choices: picks })).error?.code).toBe(-32602);
    const done = await s.call("sendrel.sync.resolve", { conflict_id: "account", choices: picks });
    expect(done.result).toEqual({ pending: false, reconflicted: false });
    expect(done.events).toEqual([["sendrel.sync.event", expect.objectContaining({ conflicts: [] })]]);
    expect(s.values()).toEqual({ local: decided, remote: decided, base: decided });
  });

  it("while the other machine is offline the picks wait for the next sync", async () => {
    const s = setUp();
    await threeItemConflict(s);
    await s.control("POST /sendrel/sync", { other_online: false });
    const answer = await s.call("sendrel.sync.resolve", { conflict_id: "account", choices: picks });
    expect(answer.result).toEqual({ pending: true, reconflicted: false });
    expect(answer.events).toEqual([["sendrel.sync.event", expect.objectContaining({ conflicts: [expect.objectContaining({ resolving: true })] })]]);
    await s.call("sendrel.sync.now");
    expect(s.values().local).not.toEqual(decided);
    await s.control("POST /sendrel/sync", { other_online: true });
    expect((await s.call("sendrel.sync.now")).events).toEqual([["sendrel.sync.event", expect.objectContaining({ conflicts: [] })]]);
    expect(s.values()).toEqual({ local: decided, remote: decided, base: decided });
  });

  it("a value changed again on the other machine reconflicts and changes nothing", async () => {
    const s = setUp();
    await threeItemConflict(s);
    await s.control("POST /sendrel/sync/values", { scope: "account", side: "remote", values: { theme: '"contrast"' } });
    const before = structuredClone(s.values());
    const answer = await s.call("sendrel.sync.resolve", { conflict_id: "account", choices: picks });
    expect(answer.result).toEqual({ pending: false, reconflicted: true });
    const [[, status]] = answer.events as [[string, { conflicts: { changed_again: boolean; items: { key: string; remote_json?: string }[] }[] }]];
    expect(status.conflicts[0]!.changed_again).toBe(true);
    expect(status.conflicts[0]!.items.map((i) => [i.key, i.remote_json])).toEqual([
      ["font", '"sans"'],
      ["keys.layout", '"dvorak"'],
      ["theme", '"contrast"'],
    ]);
    expect(s.values()).toEqual(before);
  });

  it.each([
    ["before applying", { close: true }, false],
    ["after applying", { close_after: true }, true],
  ])("a connection dropped %s", async (_name, fault, applied) => {
    const s = setUp();
    await threeItemConflict(s);
    await s.control("POST /faults", { method: "sendrel.sync.resolve", times: 1, ...fault });
    const answer = await s.call("sendrel.sync.resolve", { conflict_id: "account", choices: picks });
    expect([answer.answered, answer.closed]).toEqual([false, true]);
    s.reconnect();
    const status = (await s.call("sendrel.sync.status")).result as { conflicts: unknown[] };
    expect(status.conflicts.length).toBe(applied ? 0 : 1);
    expect(s.values().local).toEqual(applied ? decided : expect.objectContaining({ theme: '"dark"' }));
  });

  it("a sync cut off midway reports what it found, drops the connection and changes neither side", async () => {
    const s = setUp();
    await s.control("POST /sendrel/sync", { cut_syncs: 1 });
    await s.control("POST /sendrel/sync/values", { scope: "device", side: "remote", values: { backlight: "40" } });
    const deviceBefore = structuredClone(s.values("device"));
    const cut = await threeItemConflict(s);
    expect([cut.answered, cut.closed]).toEqual([false, true]);
    expect(s.values("device")).toEqual(deviceBefore);
    expect(s.values().base).toEqual({ font: '"serif"', "keys.layout": '"qwerty"', stays: "1", theme: '"light"' });
    s.reconnect();
    await s.call("sendrel.sync.now");
    expect(s.values("device")).toEqual({ local: { backlight: "40" }, remote: { backlight: "40" }, base: { backlight: "40" } });
    expect(((await s.call("sendrel.sync.status")).result as { conflicts: unknown[] }).conflicts.length).toBe(1);
  });

  it("the device scope is the replica's: its conflict id begins with replica: and it is resolved there", async () => {
    const s = setUp();
    await s.control("POST /sendrel/replica", { enabled: true, signed_in: true, availability: "active", state: "conflict", label: "Needs review" });
    const synced = await threeItemConflict(s, "device");
    expect(synced.events.map(([topic]) => topic)).toEqual(["sendrel.replica.event", "sendrel.sync.event"]);
    const replica = (await s.call("sendrel.replica.status")).result as { label: string; conflicts: { id: string; scope: string }[] };
    expect([replica.label, replica.conflicts.map((c) => [c.id, c.scope])]).toEqual(["Needs review", [["replica:device", "device"]]]);
    expect((await s.call("sendrel.sync.resolve", { conflict_id: "replica:device", choices: picks })).error?.code).toBe(-32602);
    expect((await s.call("sendrel.replica.resolve", { conflict_id: "replica:device", choices: picks })).result).toEqual({ pending: false, reconflicted: false });
    expect(s.values("device")).toEqual({ local: decided, remote: decided, base: decided });
  });
});
