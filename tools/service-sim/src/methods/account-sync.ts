// The service's account sync over a small model. Each scope keeps this machine's values, the other
// machine's values and the base of the last sync (key -> JSON text). A sync takes every key
// changed on one side only to the other side and raises a conflict for the keys changed on both
// to different values. The "account" scope is the sync of "sendrel.sync.*"; the "device" scope
// is the replica of "sendrel.replica.*", whose conflict ids begin with "replica:".
import { RpcFault, invalidParams, paramsObject } from "../jsonrpc.js";
import type { MethodTable, Service } from "../service.js";

export type Side = "local" | "remote";
export type Pick = "local" | "remote";
export type ScopeName = "account" | "device";
type Values = Map<string, string>;

export interface ConflictItem {
  key: string;
  label: string;
  local_json?: string;
  remote_json?: string;
}

export interface Conflict {
  id: string;
  scope: ScopeName;
  label: string;
  items: ConflictItem[];
  changed_again: boolean;
  resolve_error: string | null;
  resolving: boolean;
}

interface Scope {
  name: ScopeName;
  conflictId: string;
  label: string;
  local: Values;
  remote: Values;
  base: Values;
  conflict: Conflict | null;
  /** picks given while the other machine was offline, applied at the next sync */
  pending: Map<string, Pick> | null;
}

export interface ResolveAnswer {
  pending: boolean;
  reconflicted: boolean;
}

/** Thrown by a sync that a fault cut off midway; the caller drops the connection. */
export class SyncCutOff extends Error {}

function newScope(name: ScopeName, conflictId: string, label: string): Scope {
  return { name, conflictId, label, local: new Map(), remote: new Map(), base: new Map(), conflict: null, pending: null };
}

function setValue(values: Values, key: string, value: string | undefined): void {
  if (value === undefined) values.delete(key);
  else values.set(key, value);
}

function itemOf(scope: Scope, labels: Map<string, string>, key: string): ConflictItem {
  const item: ConflictItem = { key, label: labels.get(key) ?? key };
  const local = scope.local.get(key);
  const remote = scope.remote.get(key);
  if (local !== undefined) item.local_json = local;
  if (remote !== undefined) item.remote_json = remote;
  return item;
}

const sameItem = (a: ConflictItem, b: ConflictItem) => a.local_json === b.local_json && a.remote_json === b.remote_json;

export class AccountSync {
  private readonly scopes: Record<ScopeName, Scope> = {
    account: newScope("account", "account", "Account settings"),
    device: newScope("device", "replica:device", "Device settings"),
  };
  /** Display names of the keys; a key without one is shown by its name. */
  readonly labels = new Map<string, string>();
  /** Whether the other machine is reachable; while it is not, resolving only records the picks. */
  otherOnline = true;
  /** How many coming syncs a fault cuts off midway. */
  cutSyncs = 0;
  private lastSyncAt: number | null = null;

  constructor(
    private readonly service: () => Service,
    private readonly now: () => number = Date.now,
  ) {}

  syncStatus() {
    return { state: "idle", last_sync_at: this.lastSyncAt, conflicts: this.conflictsOf("account") };
  }

  conflictsOf(name: ScopeName): Conflict[] {
    const conflict = this.scopes[name].conflict;
    return conflict ? [structuredClone(conflict)] : [];
  }

  state() {
    const dump = (values: Values) => Object.fromEntries([...values].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));
    const scopes = Object.fromEntries(
      Object.values(this.scopes).map((s) => [
        s.name,
        { local: dump(s.local), remote: dump(s.remote), base: dump(s.base), conflict: s.conflict, pending: s.pending ? Object.fromEntries(s.pending) : null },
      ]),
    );
    return { other_online: this.otherOnline, cut_syncs: this.cutSyncs, last_sync_at: this.lastSyncAt, scopes };
  }

  private scope(name: unknown): Scope {
    if (name !== "account" && name !== "device") throw invalidParams('scope must be "account" or "device"');
    return this.scopes[name];
  }

  /** Sets values of one side (null removes a key); `base` too sets both sides and the base. */
  edit(name: unknown, side: Side | "base", values: Record<string, string | null>): void {
    const scope = this.scope(name);
    for (const [key, value] of Object.entries(values)) {
      const v = value ?? undefined;
      if (side === "base") for (const m of [scope.local, scope.remote, scope.base]) setValue(m, key, v);
      else setValue(side === "local" ? scope.local : scope.remote, key, v);
    }
  }

  private publish(name: ScopeName, replicaStatus: () => unknown): void {
    if (name === "account") this.service().publish("sendrel.sync.event", { status: this.syncStatus() });
    else this.service().publish("sendrel.replica.event", { status: replicaStatus() });
  }

  /** The conflict of a scope as the current values make it, keeping its id and what it knew. */
  private refreshConflict(scope: Scope, keys: string[]): void {
    const items = keys.map((k) => itemOf(scope, this.labels, k));
    if (items.length === 0) {
      scope.conflict = null;
      scope.pending = null;
      return;
    }
    const before = scope.conflict;
    const changedAgain =
      before !== null && (before.changed_again || items.some((i) => before.items.some((b) => b.key === i.key && !sameItem(b, i))));
    scope.conflict = { id: scope.conflictId, scope: scope.name, label: scope.label, items, changed_again: changedAgain, resolve_error: null, resolving: scope.pending !== null };
  }

  /** Whether the values still are the ones the conflict shows. */
  private stillShown(scope: Scope): boolean {
    const conflict = scope.conflict;
    return conflict !== null && conflict.items.every((i) => sameItem(i, itemOf(scope, this.labels, i.key)));
  }

  private apply(scope: Scope, picks: Map<string, Pick>): void {
    for (const [key, pick] of picks) {
      const value = (pick === "local" ? scope.local : scope.remote).get(key);
      for (const m of [scope.local, scope.remote, scope.base]) setValue(m, key, value);
    }
    scope.conflict = null;
    scope.pending = null;
  }

  /** One scope's sync on copies of its values; answers the copies and the conflicting keys. */
  private merge(scope: Scope) {
    const local = new Map(scope.local);
    const remote = new Map(scope.remote);
    const base = new Map(scope.base);
    const keys = [...new Set([...local.keys(), ...remote.keys(), ...base.keys()])].sort();
    const conflicting: string[] = [];
    for (const key of keys) {
      const l = local.get(key);
      const r = remote.get(key);
      const b = base.get(key);
      if (l === r) setValue(base, key, l);
      else if (r === b) {
        setValue(remote, key, l);
        setValue(base, key, l);
      } else if (l === b) {
        setValue(local, key, r);
        setValue(base, key, r);
      } else conflicting.push(key);
    }
    return { local, remote, base, conflicting };
  }

  /**
   * One sync of every scope. Picks recorded while the other machine was offline are applied first
   * (unless the values changed again). A sync cut off midway publishes what it found so far and
   * changes no value of either side.
   */
  syncNow(replicaStatus: () => unknown): null {
    const cut = this.cutSyncs > 0;
    if (cut) this.cutSyncs--;
    const scopes = Object.values(this.scopes);
    for (const [index, scope] of scopes.entries()) {
      if (cut && index === Math.ceil(scopes.length / 2)) {
        this.service().publish("sendrel.sync.event", { status: this.syncStatus() });
        throw new SyncCutOff("the sync was cut off");
      }
      const before = JSON.stringify(scope.conflict);
      if (!cut && scope.pending && this.otherOnline) {
        if (this.stillShown(scope)) this.apply(scope, scope.pending);
        else scope.pending = null;
      }
      const merged = this.merge(scope);
      // A cut-off sync reports the conflicts it found but keeps the values as they were.
      if (!cut) Object.assign(scope, { local: merged.local, remote: merged.remote, base: merged.base });
      this.refreshConflict(scope, merged.conflicting);
      if (scope.name === "device" && before !== JSON.stringify(scope.conflict)) this.publish("device", replicaStatus);
    }
    this.lastSyncAt = this.now();
    this.publish("account", replicaStatus);
    return null;
  }

  resolve(params: unknown, replicaOnly: boolean, replicaStatus: () => unknown): ResolveAnswer {
    const p = paramsObject(params);
    const id = p["conflict_id"];
    if (typeof id !== "string") throw invalidParams("conflict_id must be a string");
    const scope = Object.values(this.scopes).find((s) => s.conflictId === id && s.conflict !== null);
    if (!scope || (scope.name === "device") !== replicaOnly) throw new RpcFault(-32602, `invalid params: no conflict ${id}`);
    const conflict = scope.conflict!;
    const choices = p["choices"];
    if (!Array.isArray(choices)) throw invalidParams("choices must be a list");
    const picks = new Map<string, Pick>();
    for (const choice of choices) {
      const { key, pick } = (choice ?? {}) as { key?: unknown; pick?: unknown };
      if (typeof key !== "string" || !conflict.items.some((i) => i.key === key)) throw invalidParams(`no item ${String(key)} in conflict ${id}`);
      if (pick !== "local" && pick !== "remote") throw invalidParams('pick must be "local" or "remote"');
      picks.set(key, pick);
    }
    const undecided = conflict.items.find((i) => !picks.has(i.key));
    if (undecided) throw invalidParams(`no choice for ${undecided.key}`);
    if (!this.stillShown(scope)) {
      this.refreshConflict(scope, this.merge(scope).conflicting);
      if (scope.conflict) scope.conflict.changed_again = true;
      this.publish(scope.name, replicaStatus);
      return { pending: false, reconflicted: true };
    }
    if (!this.otherOnline) {
      scope.pending = picks;
      conflict.resolving = true;
      this.publish(scope.name, replicaStatus);
      return { pending: true, reconflicted: false };
    }
    this.apply(scope, picks);
    this.publish(scope.name, replicaStatus);
    return { pending: false, reconflicted: false };
  }

  setLocal(name: unknown, key: unknown, valueJson: unknown): null {
    if (typeof key !== "string" || key === "") throw invalidParams("key must be a text");
    if (valueJson !== null && typeof valueJson !== "string") throw invalidParams("value_json must be a text or null");
    this.edit(name, "local", { [key]: valueJson });
    return null;
  }
}

export function registerAccountSync(table: MethodTable, sync: AccountSync, replicaStatus: () => unknown): void {
  const syncNow: Parameters<MethodTable["set"]>[1] = ({ session }) => {
    try {
      return sync.syncNow(replicaStatus);
    } catch (e) {
      if (!(e instanceof SyncCutOff)) throw e;
      session.close();
      return null;
    }
  };
  table.set("sendrel.sync.status", () => sync.syncStatus());
  table.set("sendrel.sync.now", syncNow);
  table.set("sendrel.sync.resolve", ({ params }) => sync.resolve(params, false, replicaStatus));
  table.set("sendrel.sync.subscribe", ({ service, session, method, params, afterAnswer }) => {
    const sub = service.subscribe(session, method, params);
    afterAnswer(() => service.notify(session, sub, { status: sync.syncStatus() }));
    return { subscription_id: sub.id };
  });
  table.set("sendrel.replica.resolve", ({ params }) => sync.resolve(params, true, replicaStatus));
  table.set("sendrel.replica.set", ({ params }) => {
    const p = paramsObject(params);
    return sync.setLocal(p["scope"], p["key"], p["value_json"]);
  });
  table.set("sendrel.replica.subscribe", ({ service, session, method, params, afterAnswer }) => {
    const sub = service.subscribe(session, method, params);
    afterAnswer(() => service.notify(session, sub, { status: replicaStatus() }));
    return { subscription_id: sub.id };
  });
}
