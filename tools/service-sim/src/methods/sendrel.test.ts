// The account methods against the cloud stand-in over HTTPS with a CA made for this run.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import * as os from "node:os";
import * as path from "node:path";
import { pathToFileURL } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { OPERATIONS } from "../control.js";
import { RecordingSession, tempStandIn, type TempStandIn } from "../testing.js";

const standins = path.resolve(import.meta.dirname, "../../../standins");
const ORIGIN = "https://api.sendrel.test";
let dir: string;
let cloud: { port: number; controlPort: number; close(): Promise<void> };
let standIn: TempStandIn;

async function cloudControl(method: string, route: string, body?: unknown, headers: Record<string, string> = {}) {
  const res = await fetch(`http://127.0.0.1:${cloud.controlPort}${route}`, {
    method,
    headers: { "content-type": "application/json", ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, body: (await res.json()) as Record<string, unknown> };
}

beforeAll(async () => {
  dir = mkdtempSync(path.join(os.tmpdir(), "sendrel-test-"));
  execFileSync("bash", [path.join(standins, "make-test-ca.sh"), dir, "api.sendrel.test"]);
  const { startCloudStandIn } = (await import(pathToFileURL(path.join(standins, "cloud-standin.mjs")).href)) as {
    startCloudStandIn(o: { cert: Buffer; key: Buffer }): Promise<typeof cloud>;
  };
  cloud = await startCloudStandIn({ cert: readFileSync(path.join(dir, "server.pem")), key: readFileSync(path.join(dir, "server.key")) });
});

afterAll(async () => {
  await standIn?.cleanup();
  await cloud?.close();
  rmSync(dir, { recursive: true, force: true });
});

function setUp() {
  standIn = tempStandIn({ cloud: { origin: ORIGIN, connect: `127.0.0.1:${cloud.port}`, ca: readFileSync(path.join(dir, "ca.pem")) } });
  const sim = standIn.sim;
  const session = new RecordingSession();
  sim.service.attach(session);
  let nextId = 1;
  const call = async (method: string, params?: unknown) => {
    await sim.service.receive(session, JSON.stringify({ jsonrpc: "2.0", id: nextId++, method, params }));
    const sent = session.take();
    const answer = sent.find((m) => "id" in m)!;
    return { result: answer["result"] as Record<string, unknown>, error: answer["error"] as { code: number; data?: unknown } | undefined, events: sent.filter((m) => !("id" in m)).map((m) => m["params"]) };
  };
  return { sim, call };
}

async function browserSignIn(call: ReturnType<typeof setUp>["call"]) {
  const started = await call("sendrel.auth.signIn", { mode: "browser", redirect: "auto" });
  const url = new URL(started.result["authorization_url"] as string);
  const approved = await cloudControl("POST", "/grants/approve", { state: url.searchParams.get("state") });
  return { url, callback: approved.body["redirect_to"] as string };
}

describe("sendrel account methods", () => {
  it("a browser grant completes once, by its state; a stale or unknown one answers ok false", async () => {
    const { call } = setUp();
    await call("sendrel.auth.subscribe");
    expect((await call("sendrel.auth.status")).result).toEqual({ signed_in: false, sign_in_again: false, session_kept: "keyring" });
    const { url, callback } = await browserSignIn(call);
    expect(`${url.origin}${url.pathname}`).toBe(`${ORIGIN}/oauth/authorize`);
    expect(url.searchParams.get("redirect_uri")).toBe("quillmoor-corvane://auth/callback");
    expect(callback).toMatch(/^quillmoor-corvane:\/\/auth\/callback\?code=code_[\w-]+&state=[\w-]+$/);
    const other = await browserSignIn(call);
    // The first grant was replaced by the second.
    expect((await call("sendrel.auth.signIn.complete", { redirect_url: callback })).result).toEqual({ ok: false });
    const done = await call("sendrel.auth.signIn.complete", { redirect_url: other.callback });
    expect(done.result).toEqual({ ok: true });
    expect(done.events).toEqual([{ state: "signed_in" }]);
    expect((await call("sendrel.auth.signIn.complete", { redirect_url: other.callback })).result).toEqual({ ok: false });
    expect((await call("sendrel.auth.status")).result["signed_in"]).toBe(true);
  });

  it("the transport adds the token, rotates an expired one and ends a revoked session", async () => {
    const { call } = setUp();
    await call("sendrel.auth.subscribe");
    expect((await call("sendrel.http.request", { method: "GET", path: "/api/v1/me", query: null, headers: [], body_base64: null })).error?.code).toBe(-32020);
    const { callback } = await browserSignIn(call);
    await call("sendrel.auth.signIn.complete", { redirect_url: callback });
    const me = { method: "GET", path: "/api/v1/me", query: null, headers: [{ name: "Accept", value: "application/json" }, { name: "Cookie", value: "sid=x" }], body_base64: null };
    const first = (await call("sendrel.http.request", me)).result;
    expect([first["status"], first["refresh"], JSON.parse(Buffer.from(first["body_base64"] as string, "base64").toString())]).toEqual([
      200,
      "none",
      { id: "acct-ada", email: "ada@sendrel.test", name: "Ada Inkwell" },
    ]);
    await cloudControl("POST", "/tokens/expire");
    const rotated = (await call("sendrel.http.request", me)).result;
    expect([rotated["status"], rotated["refresh"]]).toEqual([200, "rotated"]);
    await cloudControl("POST", "/sessions/revoke");
    const ended = await call("sendrel.http.request", me);
    expect([ended.result["status"], ended.result["refresh"]]).toEqual([401, "ended"]);
    expect(ended.result["headers"]).toContainEqual({ name: "www-authenticate", value: 'Bearer realm="sendrel", error="invalid_token"' });
    expect(ended.events).toEqual([{ state: "signed_out" }]);
    expect((await call("sendrel.auth.status")).result["signed_in"]).toBe(false);
  });

  it("account creation signs in, or refuses with the cloud's status and fields", async () => {
    const { call } = setUp();
    const taken = await call("sendrel.auth.createAccount", { email: "ada@sendrel.test" });
    expect(taken.error).toMatchObject({ code: -32024, data: { status: 409, fields: { error: ["email_taken"], email: ["An account with this email already exists."] } } });
    const made = await call("sendrel.auth.createAccount", { email: `new-${Date.now()}@sendrel.test` });
    expect(made.error).toBeUndefined();
    expect((await call("sendrel.auth.status")).result["signed_in"]).toBe(true);
  });

  it("keeps every host.account.set for the control channel, and its settings there", async () => {
    const { sim, call } = setUp();
    await call("host.account.set", { email: null });
    await call("host.account.set", { email: "ada@sendrel.test" });
    expect((await call("host.account.set", { email: 7 })).error?.code).toBe(-32602);
    OPERATIONS["POST /sendrel"]!(sim, { session_kept: "until-restart", browser: false });
    await sim.start(null);
    const state = OPERATIONS["GET /state"]!(sim, {}) as { sendrel: { account_sets: unknown[] } };
    expect(state.sendrel.account_sets).toEqual([null, "ada@sendrel.test"]);
    expect((await call("sendrel.auth.signIn.methods")).result).toEqual({ probe_failed: false, browser: false });
    expect((await call("sendrel.auth.status")).result["session_kept"]).toBe("until-restart");
  });

  it("the cloud's control channel refuses web pages", async () => {
    expect((await cloudControl("GET", "/state", undefined, { origin: "https://evil.example" })).status).toBe(403);
  });
});

describe("the cloud stand-in's account and device-family answers", () => {
  it("profile changes, the pending email, deletion, owned families and family settings", async () => {
    const { call } = setUp();
    await call("sendrel.auth.subscribe");
    const { callback } = await browserSignIn(call);
    await call("sendrel.auth.signIn.complete", { redirect_url: callback });
    await cloudControl("POST", "/reset");
    const { callback: again } = await browserSignIn(call);
    await call("sendrel.auth.signIn.complete", { redirect_url: again });
    const send = async (method: string, path: string, body?: unknown) => {
      const headers = body === undefined ? [] : [{ name: "Content-Type", value: "application/json" }];
      const bytes = body === undefined ? null : Buffer.from(JSON.stringify(body)).toString("base64");
      const r = (await call("sendrel.http.request", { method, path, query: null, headers, body_base64: bytes })).result;
      const text = typeof r["body_base64"] === "string" ? Buffer.from(r["body_base64"], "base64").toString() : "";
      return [r["status"], text === "" ? null : JSON.parse(text)];
    };
    expect(await send("PATCH", "/api/v2/account/profile", { timezone: "Europe/Lisbon" })).toMatchObject([200, { changed_fields: [] }]);
    expect(await send("PATCH", "/api/v2/account/profile", { timezone: "UTC" })).toMatchObject([200, { changed_fields: ["timezone"] }]);
    expect(await send("PATCH", "/api/v2/account/profile", { email: "new@sendrel.test", old_password: "wrong" })).toMatchObject([400, { code: "invalid_password" }]);
    expect(await send("PATCH", "/api/v2/account/profile", { email: "new@sendrel.test", old_password: "quill-demo-password" })).toMatchObject([
      200,
      { email: "ada@sendrel.test", pending_email: "new@sendrel.test" },
    ]);
    expect(await send("DELETE", "/api/v2/account/profile/pending-email")).toEqual([204, null]);
    expect(await send("DELETE", "/api/v2/account/profile/pending-email")).toMatchObject([404, { code: "not_found" }]);
    const [status, scheduled] = await send("POST", "/api/v2/account/deletion", { confirmation: "DELETE", password: "quill-demo-password" });
    expect(status).toBe(200);
    expect(Date.parse(scheduled.delete_at) - Date.now()).toBeGreaterThan(6.9 * 24 * 3600 * 1000);
    expect(await send("DELETE", "/api/v2/account/deletion")).toEqual([200, { ok: true }]);

    expect(await send("GET", "/api/v2/users/me/device-families/nimbo/settings")).toMatchObject([404, { code: "not_found" }]);
    await cloudControl("POST", "/devices", { devices: [{ family: "nimbo", last_seen_ago_s: 10 }] });
    expect(await send("PATCH", "/api/v2/users/me/owned-device-model-families", { families: ["marrowin"] })).toEqual([
      200,
      { families: [{ family: "nimbo", count: 1 }, { family: "marrowin", count: 1 }] },
    ]);
    await cloudControl("POST", "/settings/gate", { keys: ["languages"] });
    expect(await send("PATCH", "/api/v2/users/me/device-families/nimbo/settings", { languages: ["fr"] })).toMatchObject([403, { code: "feature_not_available" }]);
    expect(await send("PATCH", "/api/v2/users/me/device-families/nimbo/settings", { font_size: "small" })).toEqual([
      200,
      { values: { font_size: "small" }, superseded_overrides: [] },
    ]);
    const seen = (await cloudControl("GET", "/state")).body["seen"] as { body: Record<string, unknown> }[];
    expect(seen.some((s) => JSON.stringify(s).includes("quill-demo-password"))).toBe(false);
  });
});
