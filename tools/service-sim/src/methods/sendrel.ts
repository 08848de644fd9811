// The service's side of the Sendrel account: browser sign-in grants kept by `state`, the
// session's tokens (never shown to a client), the authenticated transport that adds the bearer
// token and refreshes an expired one, account creation, and "host.account.set". The cloud is
// the cloud stand-in of tools/standins, reached over HTTPS with the test CA it was given.
import { randomBytes } from "node:crypto";
import * as https from "node:https";
import { RpcFault, invalidParams, paramsObject } from "../jsonrpc.js";
import type { MethodTable, Service } from "../service.js";

export const SendrelCode = {
  notSignedIn: -32020,
  upstreamFailed: -32021,
  credentialUnavailable: -32022,
  badCredentials: -32023,
  refused: -32024,
  unreachable: -32025,
  badResponse: -32026,
  notStored: -32027,
} as const;

export interface CloudOptions {
  /** the cloud's origin as the program knows it ("https://api.sendrel.com") */
  origin: string;
  /** where that origin really listens ("127.0.0.1:PORT"); the origin's own host when absent */
  connect?: string;
  /** the CA that signed the stand-in's certificate */
  ca?: Buffer;
  /** how long one cloud request may take */
  timeoutMs?: number;
}

export interface CloudAnswer {
  status: number;
  headers: { name: string; value: string }[];
  body: Buffer;
}

/** One HTTPS request to the cloud; rejects with {timedOut} or the socket's error. */
export function cloudFetch(
  cloud: CloudOptions,
  request: { method: string; path: string; headers: [string, string][]; body: Buffer | null },
): Promise<CloudAnswer> {
  const origin = new URL(cloud.origin);
  const [host, port] = (cloud.connect ?? `${origin.hostname}:${origin.port || 443}`).split(":");
  return new Promise((resolve, reject) => {
    const headers: Record<string, string | string[]> = { host: origin.host };
    for (const [name, value] of request.headers) headers[name.toLowerCase()] = value;
    if (request.body) headers["content-length"] = String(request.body.length);
    const req = https.request(
      { host, port: Number(port), method: request.method, path: request.path, headers, servername: origin.hostname, ca: cloud.ca, timeout: cloud.timeoutMs ?? 30_000 },
      (res) => {
        const chunks: Buffer[] = [];
        res.on("data", (c: Buffer) => chunks.push(c));
        res.on("end", () => {
          const list: { name: string; value: string }[] = [];
          for (let i = 0; i < res.rawHeaders.length; i += 2) list.push({ name: res.rawHeaders[i]!.toLowerCase(), value: res.rawHeaders[i + 1]! });
          resolve({ status: res.statusCode ?? 0, headers: list, body: Buffer.concat(chunks) });
        });
        res.on("error", reject);
      },
    );
    req.on("timeout", () => req.destroy(Object.assign(new Error("timed out"), { timedOut: true })));
    req.on("error", reject);
    req.end(request.body ?? undefined);
  });
}

function json(answer: CloudAnswer): Record<string, unknown> | null {
  try {
    const value: unknown = JSON.parse(answer.body.toString("utf8"));
    return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

interface Tokens {
  access: string;
  refresh: string;
  email: string | null;
}

interface Grant {
  state: string;
  redirect: string;
}

export interface AuthSettings {
  sign_in_again: boolean;
  session_kept: string;
  probe_failed: boolean;
  browser: boolean;
}

const CALLBACK = "quillmoor-corvane://auth/callback";
const FORWARDED = ["accept", "accept-language", "content-type", "if-match", "if-none-match"];

const REPLICA_OFF = {
  enabled: false,
  signed_in: false,
  availability: "disabled",
  state: "stale",
  label: "Cloud sync off",
  detail: "",
  transport: "none",
  head_age_ms: null,
  pending_count: 0,
  last_error: null,
  devices: [],
  never_connected: [],
  jobs: [],
  conflicts: [],
};

export class SendrelAccount {
  readonly settings: AuthSettings = { sign_in_again: false, session_kept: "keyring", probe_failed: false, browser: true };
  /** Every "host.account.set" in order. */
  readonly accountSets: (string | null)[] = [];
  /** The account sync (replica) status, as the control channel sets it. */
  replica: Record<string, unknown> = { ...REPLICA_OFF };
  private tokens: Tokens | null = null;
  private grant: Grant | null = null;
  /** Bumped by every sign-in and sign-out, so a slower one learns it was replaced. */
  private generation = 0;

  constructor(
    private readonly service: () => Service,
    readonly cloud: CloudOptions | null,
  ) {}

  signedIn(): boolean {
    return this.tokens !== null;
  }

  state() {
    return {
      signed_in: this.signedIn(),
      email: this.tokens?.email ?? null,
      pending_grant: this.grant !== null,
      settings: this.settings,
      account_sets: this.accountSets,
    };
  }

  /** The conflicts of the replica status, from the account sync's model. */
  replicaConflicts: () => unknown[] = () => [];

  replicaStatus(): Record<string, unknown> {
    return { ...this.replica, conflicts: this.replicaConflicts() };
  }

  /** Lays the given fields over the replica status and tells the subscribers. */
  setReplica(fields: Record<string, unknown>): Record<string, unknown> {
    const { conflicts: _conflicts, ...rest } = fields;
    this.replica = { ...this.replica, ...rest };
    this.service().publish("sendrel.replica.event", { status: this.replicaStatus() });
    return this.replicaStatus();
  }

  event(state: string, message?: string): void {
    this.service().publish("sendrel.auth.event", message === undefined ? { state } : { state, message });
  }

  private requireCloud(): CloudOptions {
    if (!this.cloud) throw new RpcFault(SendrelCode.unreachable, "no cloud is configured for the service stand-in", { timed_out: false });
    return this.cloud;
  }

  private async call(method: string, path: string, body: unknown, headers: [string, string][] = []): Promise<CloudAnswer> {
    try {
      return await cloudFetch(this.requireCloud(), {
        method,
        path,
        headers: [["content-type", "application/json"], ["accept", "application/json"], ...headers],
        body: body === undefined ? null : Buffer.from(JSON.stringify(body)),
      });
    } catch (e) {
      if (e instanceof RpcFault) throw e;
      const timedOut = (e as { timedOut?: boolean }).timedOut === true;
      throw new RpcFault(SendrelCode.unreachable, timedOut ? "Sendrel did not answer in time" : "could not reach Sendrel", { timed_out: timedOut });
    }
  }

  private take(answer: CloudAnswer): Tokens {
    const body = json(answer);
    const access = body?.["access_token"];
    const refresh = body?.["refresh_token"];
    if (typeof access !== "string" || typeof refresh !== "string") throw new RpcFault(SendrelCode.badResponse, "the sign-in answer had no token");
    const user = body?.["user"] as { email?: unknown } | undefined;
    return { access, refresh, email: typeof user?.email === "string" ? user.email : null };
  }

  startBrowser(redirect: string): { authorization_url: string } {
    const origin = this.requireCloud().origin;
    const state = randomBytes(16).toString("base64url");
    // One grant at a time: a new start makes the previous one stale.
    this.grant = { state, redirect };
    const url = new URL("/oauth/authorize", origin);
    url.searchParams.set("client_id", "corvane");
    url.searchParams.set("response_type", "code");
    url.searchParams.set("redirect_uri", CALLBACK);
    url.searchParams.set("state", state);
    return { authorization_url: url.href };
  }

  async complete(redirectUrl: string): Promise<{ ok: boolean }> {
    let link: URL;
    try {
      link = new URL(redirectUrl);
    } catch {
      return { ok: false };
    }
    const state = link.searchParams.get("state");
    const code = link.searchParams.get("code");
    if (!this.grant || state !== this.grant.state || !code) return { ok: false };
    this.grant = null;
    const generation = ++this.generation;
    const answer = await this.call("POST", "/api/v1/auth/token", { grant_type: "authorization_code", code });
    if (answer.status === 400 || answer.status === 401) {
      this.event("error", "Sendrel did not accept the sign-in code.");
      throw new RpcFault(SendrelCode.badCredentials, "the sign-in code was refused", { status: answer.status });
    }
    if (answer.status !== 200) throw new RpcFault(SendrelCode.upstreamFailed, `Sendrel answered ${answer.status}`);
    const tokens = this.take(answer);
    if (generation !== this.generation) throw new RpcFault(SendrelCode.notStored, "another sign-in or sign-out came first", { superseded: true });
    this.tokens = tokens;
    this.event("signed_in");
    return { ok: true };
  }

  cancel(state: string | undefined): null {
    if (this.grant && (state === undefined || state === this.grant.state)) this.grant = null;
    return null;
  }

  async signOut(): Promise<null> {
    const tokens = this.tokens;
    this.tokens = null;
    this.grant = null;
    this.generation++;
    if (tokens) {
      await this.call("POST", "/api/v1/auth/revoke", { refresh_token: tokens.refresh }).catch(() => undefined);
      this.event("signed_out");
    }
    return null;
  }

  async createAccount(email: string): Promise<null> {
    const generation = ++this.generation;
    const answer = await this.call("POST", "/api/v1/auth/register", { email });
    const body = json(answer);
    if (answer.status === 403 && typeof body?.["reason"] === "string") {
      throw new RpcFault(SendrelCode.refused, "Sendrel refused the account", { reason: body["reason"] });
    }
    if (answer.status !== 200 && answer.status !== 201) {
      const fields: Record<string, unknown[]> = {};
      for (const [key, value] of Object.entries(body ?? {})) fields[key] = Array.isArray(value) ? value : [value];
      throw new RpcFault(SendrelCode.refused, "Sendrel refused the account", { status: answer.status, fields });
    }
    const tokens = this.take(answer);
    if (generation !== this.generation) throw new RpcFault(SendrelCode.notStored, "another sign-in or sign-out came first", { superseded: true });
    this.tokens = tokens;
    this.event("signed_in");
    return null;
  }

  private async send(record: Record<string, unknown>, tokens: Tokens): Promise<CloudAnswer> {
    const query = typeof record["query"] === "string" && record["query"] !== "" ? `?${record["query"]}` : "";
    const headers: [string, string][] = [];
    for (const h of Array.isArray(record["headers"]) ? record["headers"] : []) {
      const { name, value } = (h ?? {}) as { name?: unknown; value?: unknown };
      if (typeof name === "string" && typeof value === "string" && FORWARDED.includes(name.toLowerCase())) headers.push([name, value]);
    }
    headers.push(["authorization", `Bearer ${tokens.access}`]);
    const body = typeof record["body_base64"] === "string" ? Buffer.from(record["body_base64"], "base64") : null;
    try {
      return await cloudFetch(this.requireCloud(), { method: String(record["method"] ?? "GET"), path: `${String(record["path"])}${query}`, headers, body });
    } catch (e) {
      if (e instanceof RpcFault) throw e;
      throw new RpcFault(SendrelCode.upstreamFailed, (e as { timedOut?: boolean }).timedOut ? "Sendrel did not answer in time" : "could not reach Sendrel");
    }
  }

  async httpRequest(record: Record<string, unknown>): Promise<unknown> {
    if (typeof record["path"] !== "string" || !record["path"].startsWith("/")) throw invalidParams("path must be an absolute path");
    const tokens = this.tokens;
    if (!tokens) throw new RpcFault(SendrelCode.notSignedIn, "not signed in to Sendrel");
    let answer = await this.send(record, tokens);
    let refresh = "none";
    const challenge = answer.headers.find((h) => h.name === "www-authenticate")?.value ?? "";
    if (answer.status === 401 && /error="?invalid_token/i.test(challenge)) {
      const renewed = await this.call("POST", "/api/v1/auth/token", { grant_type: "refresh_token", refresh_token: tokens.refresh }).catch(() => null);
      if (renewed && renewed.status === 200 && this.tokens === tokens) {
        this.tokens = { ...this.take(renewed), email: tokens.email };
        answer = await this.send(record, this.tokens);
        refresh = "rotated";
      } else if (this.tokens === tokens) {
        this.tokens = null;
        refresh = "ended";
        this.event("signed_out");
      }
    }
    return {
      status: answer.status,
      headers: answer.headers,
      body_base64: answer.body.length === 0 ? null : answer.body.toString("base64"),
      refresh,
    };
  }
}

export function registerSendrel(table: MethodTable, account: SendrelAccount): void {
  table.set("sendrel.auth.status", () => ({
    signed_in: account.signedIn(),
    sign_in_again: account.settings.sign_in_again,
    session_kept: account.settings.session_kept,
  }));
  table.set("sendrel.auth.signIn.methods", () => ({ probe_failed: account.settings.probe_failed, browser: account.settings.browser }));
  table.set("sendrel.auth.signIn", ({ params }) => {
    const p = paramsObject(params);
    if (p["mode"] !== "browser") throw invalidParams('mode must be "browser"');
    const redirect = p["redirect"] ?? "auto";
    if (redirect !== "auto" && redirect !== "deep-link") throw invalidParams('redirect must be "auto" or "deep-link"');
    return account.startBrowser(redirect);
  });
  table.set("sendrel.auth.signIn.complete", ({ params }) => {
    const url = paramsObject(params)["redirect_url"];
    if (typeof url !== "string") throw invalidParams("redirect_url must be a string");
    return account.complete(url);
  });
  table.set("sendrel.auth.signIn.cancel", ({ params }) => {
    const state = paramsObject(params)["state"];
    if (state !== undefined && typeof state !== "string") throw invalidParams("state must be a string");
    return account.cancel(state);
  });
  table.set("sendrel.auth.signOut", () => account.signOut());
  table.set("sendrel.auth.createAccount", ({ params }) => {
    const email = paramsObject(params)["email"];
    if (typeof email !== "string") throw invalidParams("email must be a string");
    return account.createAccount(email);
  });
  table.set("sendrel.http.request", ({ params }) => account.httpRequest(paramsObject(params)));
  table.set("sendrel.replica.status", () => account.replicaStatus());
  table.set("host.account.set", ({ params }) => {
    const email = paramsObject(params)["email"];
    if (email !== null && typeof email !== "string") throw invalidParams("email must be a string or null");
    account.accountSets.push(email);
    return null;
  });
}
