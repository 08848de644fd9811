// Sync conflicts as the service reports them, and the user's choices while reviewing them. The
// choices outlive collapsing, new statuses and a lost connection: an item's choice goes only when
// the values it was made for change, and a conflict's choices only when a status received while
// connected no longer lists that conflict.
import { isRecord } from '../../cloud/errors';

export const CHANGED_AGAIN = 'These settings changed again on the other machine — review the updated values.';
export const APPLY_FAILED = 'Couldn’t apply. Retries on the next sync.';

export type Side = 'local' | 'remote';
export type ConflictSource = 'sync' | 'replica';

export interface ConflictItem {
  key: string;
  label: string;
  local_json?: string;
  remote_json?: string;
}

export interface Conflict {
  id: string;
  scope: string;
  label: string;
  items: ConflictItem[];
  changed_again: boolean;
  resolve_error: string | null;
  resolving: boolean;
}

const text = (v: unknown) => (typeof v === 'string' ? v : '');

function itemOf(value: unknown): ConflictItem | null {
  if (!isRecord(value) || typeof value['key'] !== 'string') return null;
  const item: ConflictItem = { key: value['key'], label: text(value['label']) || value['key'] };
  if (typeof value['local_json'] === 'string') item.local_json = value['local_json'];
  if (typeof value['remote_json'] === 'string') item.remote_json = value['remote_json'];
  return item;
}

export function conflictOf(value: unknown): Conflict | null {
  if (!isRecord(value) || typeof value['id'] !== 'string' || value['id'] === '') return null;
  const items = Array.isArray(value['items']) ? value['items'].map(itemOf).filter((i): i is ConflictItem => i !== null) : [];
  return {
    id: value['id'],
    scope: text(value['scope']),
    label: text(value['label']),
    items,
    changed_again: value['changed_again'] === true,
    resolve_error: typeof value['resolve_error'] === 'string' && value['resolve_error'] !== '' ? value['resolve_error'] : null,
    resolving: value['resolving'] === true,
  };
}

export function conflictsOf(list: unknown): Conflict[] {
  return Array.isArray(list) ? list.map(conflictOf).filter((c): c is Conflict => c !== null) : [];
}

/** The sync status of "sendrel.sync.event" (with or without its `status` wrapper) or of the status answer. */
export interface SyncStatus {
  conflicts: Conflict[];
}

export function syncStatusOf(value: unknown): SyncStatus | null {
  const source = isRecord(value) && isRecord(value['status']) ? value['status'] : value;
  if (!isRecord(source)) return null;
  return { conflicts: conflictsOf(source['conflicts']) };
}

export const sourceOf = (id: string): ConflictSource => (id.startsWith('replica:') ? 'replica' : 'sync');

/** A choice with the values it was made for. */
export interface Decision {
  pick: Side;
  local_json: string | undefined;
  remote_json: string | undefined;
}

/** Conflict id -> item key -> decision. */
export type Decisions = ReadonlyMap<string, ReadonlyMap<string, Decision>>;

const madeFor = (decision: Decision, item: ConflictItem) => decision.local_json === item.local_json && decision.remote_json === item.remote_json;

/** The item's choice, when it was made for the values the item shows now. */
export function pickOf(decisions: Decisions, conflictId: string, item: ConflictItem): Side | null {
  const decision = decisions.get(conflictId)?.get(item.key);
  return decision && madeFor(decision, item) ? decision.pick : null;
}

export function decide(decisions: Decisions, conflictId: string, item: ConflictItem, pick: Side): Decisions {
  const next = new Map(decisions);
  const items = new Map(next.get(conflictId) ?? []);
  items.set(item.key, { pick, local_json: item.local_json, remote_json: item.remote_json });
  next.set(conflictId, items);
  return next;
}

/**
 * The decisions after a status of one source: null (no status while disconnected) changes
 * nothing; otherwise a conflict of that source it does not list loses its choices, and a listed
 * one loses the choices of items whose values changed.
 */
export function reconcile(decisions: Decisions, source: ConflictSource, conflicts: readonly Conflict[] | null): Decisions {
  if (conflicts === null) return decisions;
  let changed = false;
  const next = new Map<string, ReadonlyMap<string, Decision>>();
  for (const [id, items] of decisions) {
    if (sourceOf(id) !== source) {
      next.set(id, items);
      continue;
    }
    const conflict = conflicts.find((c) => c.id === id);
    if (!conflict) {
      changed = true;
      continue;
    }
    const kept = new Map<string, Decision>();
    for (const [key, decision] of items) {
      const item = conflict.items.find((i) => i.key === key);
      if (item && !madeFor(decision, item)) changed = true;
      else kept.set(key, decision);
    }
    next.set(id, kept);
  }
  return changed ? next : decisions;
}

/** Every item's pick, or null while any item is undecided. */
export function choicesFor(decisions: Decisions, conflict: Conflict): { key: string; pick: Side }[] | null {
  const choices: { key: string; pick: Side }[] = [];
  for (const item of conflict.items) {
    const pick = pickOf(decisions, conflict.id, item);
    if (pick === null) return null;
    choices.push({ key: item.key, pick });
  }
  return choices;
}
