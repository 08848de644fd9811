import { afterEach, describe, expect, it } from "vitest";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import * as os from "node:os";
import * as path from "node:path";
import { RecordingSession, tempStandIn, type TempStandIn } from "../testing.js";
import { installedApps } from "./apps.js";
import { focusedAppOf } from "./active-document.js";

let standIn: TempStandIn | null = null;
const folders: string[] = [];
afterEach(async () => {
  await standIn?.cleanup();
  standIn = null;
  for (const f of folders.splice(0)) rmSync(f, { recursive: true, force: true });
});

function setUp() {
  standIn = tempStandIn();
  const sim = standIn.sim;
  const session = new RecordingSession();
  sim.service.attach(session);
  let nextId = 1;
  const call = async (method: string, params: unknown = {}) => {
    await sim.service.receive(session, JSON.stringify({ jsonrpc: "2.0", id: nextId++, method, params }));
    return session.take();
  };
  const result = async (method: string, params: unknown = {}) => (await call(method, params))[0]!["result"] as Record<string, any>;
  return { sim, call, result };
}

describe("catalog", () => {
  it("keeps the user's changes apart from shipped keystrokes, so a reset brings the shipped one back", async () => {
    const { result } = setUp();
    const list = await result("catalog.list");
    expect(list["os"]).toBe("linux");
    expect(list["default"].bundle_id).toBe("_default");
    expect(list["default"].actions["writer.undo"]).toEqual({ modifiers: ["ctrl"], key: "Z" });
    const inkwell = list["apps"].find((a: any) => a.bundle_id === "inkwell");
    expect(inkwell.actions["writer.redo"]).toEqual({ modifiers: ["ctrl"], key: "Y" });
    expect(inkwell.actions["writer.undo"]).toEqual({ modifiers: ["ctrl"], key: "Z" });

    const changed = (
      await result("catalog.set", {
        bundle_id: "inkwell",
        overrides: { "writer.redo": { modifiers: ["shift", "ctrl", "shift"], key: "R" } },
        unbound: ["writer.print"],
      })
    )["entry"];
    expect(changed.actions["writer.redo"]).toEqual({ modifiers: ["ctrl", "shift"], key: "R" });
    expect(changed.overridden).toEqual({ "writer.redo": true, "writer.print": true });
    expect(changed.unbound).toEqual(["writer.print"]);

    const reset = (await result("catalog.set", { bundle_id: "inkwell", overrides: {} }))["entry"];
    expect(reset.actions["writer.redo"]).toEqual({ modifiers: ["ctrl"], key: "Y" });
    expect(reset.overridden).toEqual({});
    expect(reset.unbound).toEqual([]);
  });

  it("answers an alias under the entry it belongs to, and an unknown identity as a fresh user entry", async () => {
    const { result } = setUp();
    expect((await result("catalog.getApp", { bundle_id: "org.example.FolioWriter" }))["entry"]).toMatchObject({
      bundle_id: "folio-writer",
      name: "Folio Writer",
    });
    expect((await result("catalog.getApp", { bundle_id: "tessarin" }))["entry"]).toMatchObject({
      bundle_id: "tessarin",
      name: "tessarin",
      group: "default",
      hidden: false,
    });
  });

  it("lists a user entry once it has a change, drops it when it has none, and hides a shipped one", async () => {
    const { result } = setUp();
    const ids = async () => (await result("catalog.list"))["apps"].map((a: any) => `${a.bundle_id}${a.hidden ? " hidden" : ""}`);
    await result("catalog.set", { bundle_id: "tessarin", overrides: { "writer.undo": { modifiers: ["alt"], key: "U" } } });
    expect(await ids()).toEqual(["inkwell", "folio-writer", "lanternterm", "tessarin"]);
    await result("catalog.set", { bundle_id: "tessarin", overrides: {} });
    await result("catalog.set", { bundle_id: "lanternterm", overrides: {}, unbound: [], hidden: true });
    expect(await ids()).toEqual(["inkwell", "folio-writer", "lanternterm hidden"]);
  });

  it.each([
    [{ overrides: {} }, "invalid params: bundle_id must be a non-empty string"],
    [{ bundle_id: " ", overrides: {} }, "invalid params: bundle_id must be a non-empty string"],
    [{ bundle_id: "x", overrides: { "writer.undo": { modifiers: ["hyper"], key: "Z" } } }, "invalid params: overrides.writer.undo.modifiers must list cmd, ctrl, alt, shift, meta"],
    [{ bundle_id: "x", overrides: { "writer.undo": { modifiers: [], key: "" } } }, "invalid params: overrides.writer.undo.key must be a non-empty string"],
    [{ bundle_id: "x", overrides: {}, unbound: "writer.undo" }, "invalid params: unbound must be a list of action ids"],
    [{ bundle_id: "x", overrides: {}, hidden: "yes" }, "invalid params: hidden must be a boolean"],
  ])("refuses %j", async (params, message) => {
    const { call } = setUp();
    expect((await call("catalog.set", params))[0]!["error"]).toEqual({ code: -32602, message });
  });
});

describe("focus", () => {
  it("publishes doc-changed after every write, in order after its answer", async () => {
    const { sim, call, result } = setUp();
    const followerSession = new RecordingSession();
    sim.service.attach(followerSession);
    await sim.service.receive(followerSession, JSON.stringify({ jsonrpc: "2.0", id: 1, method: "focus.subscribe", params: {} }));
    followerSession.take();

    expect(await result("focus.list")).toEqual({ profiles: [], active_id: null });
    const restored = await result("focus.restoreDefaults");
    expect(restored["profiles"].map((p: any) => p.name)).toEqual(["Quick Sprint", "Deep Work", "Pomodoro"]);
    expect(restored["active_id"]).toBe("quick-sprint");
    const created = (await result("focus.create", { name: "  Morning pages ", effects: { dnd: "toggle", app_launches: [] } }))["profile"];
    expect(created.name).toBe("Morning pages");
    await result("focus.update", { id: created.id, profile: { ...created, name: "Evening" } });
    await result("focus.activate", { id: created.id });
    expect(await result("focus.toggle")).toEqual({ active: true });
    expect(await result("focus.toggleProfile")).toEqual({ active: false });
    await call("focus.delete", { id: "pomodoro" });

    const events = followerSession.take().map((m) => m["params"] as Record<string, any>);
    expect(events.map((e) => [e["result"]?.kind ?? e["kind"], e["result"]?.profiles?.length ?? e["profiles"]?.length])).toEqual([
      ["doc-changed", 3],
      ["doc-changed", 4],
      ["doc-changed", 4],
      ["doc-changed", 4],
      ["doc-changed", 4],
      ["doc-changed", 4],
      ["doc-changed", 3],
    ]);
    expect((await result("focus.list"))["profiles"].map((p: any) => p.name)).toEqual(["Quick Sprint", "Deep Work", "Evening"]);
  });

  it.each([
    ["", "invalid params: name must be 1 to 60 characters"],
    ["   ", "invalid params: name must be 1 to 60 characters"],
    ["x".repeat(61), "invalid params: name must be 1 to 60 characters"],
  ])("refuses the name %j with -32602 and publishes nothing", async (name, message) => {
    const { call, result } = setUp();
    expect((await call("focus.create", { name, effects: {} }))[0]!["error"]).toEqual({ code: -32602, message });
    expect(await result("focus.list")).toEqual({ profiles: [], active_id: null });
  });

  it("accepts a name of 60 characters", async () => {
    const { result } = setUp();
    expect((await result("focus.create", { name: "x".repeat(60), effects: {} }))["profile"].name).toBe("x".repeat(60));
  });
});

describe("apps.list", () => {
  function tree(files: Record<string, string>): string {
    const root = mkdtempSync(path.join(os.tmpdir(), "sim-apps-"));
    folders.push(root);
    for (const [rel, text] of Object.entries(files)) {
      mkdirSync(path.dirname(path.join(root, rel)), { recursive: true });
      writeFileSync(path.join(root, rel), text);
    }
    return root;
  }
  const entry = (lines: string) => `[Desktop Entry]\n${lines}\n[Desktop Action new]\nName=New window\n`;

  it("reads the user's folder before the system's, and keeps only shown applications", () => {
    const root = tree({
      "home/applications/tessarin.desktop": entry("Type=Application\nName=Tessarin\nStartupWMClass=tessarin"),
      "home/applications/hidden.desktop": entry("Type=Application\nName=Gone\nHidden=true"),
      "sys/applications/hidden.desktop": entry("Type=Application\nName=System copy"),
      "sys/applications/inkwell.desktop": entry("Type=Application\nName=Inkwell Notes"),
      "sys/applications/hidden-tool.desktop": entry("Type=Application\nName=Tool\nNoDisplay=true"),
      "sys/applications/link.desktop": entry("Type=Link\nName=A link\nURL=https://example.com"),
      "sys/applications/kde/writer.desktop": entry("Type=Application\nName=KWriter\nStartupWMClass=KWriterMain"),
      "sys/applications/notes.txt": entry("Type=Application\nName=Not an entry"),
    });
    const apps = installedApps({ HOME: root, XDG_DATA_HOME: path.join(root, "home"), XDG_DATA_DIRS: `${path.join(root, "sys")}:relative/ignored` });
    expect(apps).toEqual([
      { id: "inkwell.desktop", app_id: "inkwell", name: "Inkwell Notes" },
      { id: "kde-writer.desktop", app_id: "KWriterMain", name: "KWriter" },
      { id: "tessarin.desktop", app_id: "tessarin", name: "Tessarin" },
    ]);
  });
});

describe("the focused application of the active window", () => {
  const entries = [
    { name: "Tessarin", wmClass: "Tessarin" },
    { name: "No class", wmClass: null },
  ];
  const programOf = (pid: number) => (pid === 42 ? "inkwell-bin" : null);
  it.each([
    [{ window: true, class: "tessarin", pid: 7, shell: false }, { bundle_id: "tessarin", name: "Tessarin" }],
    [{ window: true, class: "Lanternterm", pid: 7, shell: false }, { bundle_id: "Lanternterm", name: "Lanternterm" }],
    [{ window: true, class: null, pid: 42, shell: false }, { bundle_id: "inkwell-bin", name: "inkwell-bin" }],
    [{ window: true, class: null, pid: 9, shell: false }, null],
    [{ window: true, class: null, pid: null, shell: false }, null],
    [{ window: true, class: "Xfdesktop", pid: 7, shell: true }, null],
    [{ window: false }, null],
  ])("%j is %j", (active, app) => {
    expect(focusedAppOf(active, entries, programOf)).toEqual(app);
  });
});
