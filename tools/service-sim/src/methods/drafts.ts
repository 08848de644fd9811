// The drafts stored on each writing device: listed in pages, read whole (long bodies first
// streamed as progress events cut on character boundaries), read by head, archived, shredded,
// opened on the device and written back. Every change moves the draft's revision and the
// device's `drafts_generation`, which the record's update announces.
import { invalidParams, paramsObject, RpcFault } from "../jsonrpc.js";
import type { MethodTable, Service } from "../service.js";
import type { DeviceRecord, DeviceRoster } from "./devices.js";
import { namedDevice } from "./device-params.js";
import { UNSUPPORTED } from "./writing-devices.js";

export const DRAFT_REFUSED = -32031;
export const DRAFT_CHANGED = -32033;

export const SYNC_STATES = ["live", "synced", "unsynced", "unknown"] as const;
export type SyncState = (typeof SYNC_STATES)[number];

export const REFUSALS = ["wire_locked", "device_locked", "open_in_editor", "not_found", "busy", "unreadable", "failed"] as const;
export type Refusal = (typeof REFUSALS)[number];

export const DRAFT_METHODS = {
  list: "device.drafts.list",
  get: "device.drafts.get",
  head: "device.drafts.head",
  archive: "device.drafts.archive",
  shred: "device.drafts.shred",
  open: "device.drafts.open",
  put: "device.drafts.put",
} as const;

export interface StoredDraft {
  slug: string;
  title: string;
  /** a single letter on devices with folders, else null */
  folder: string | null;
  body: string;
  revision: string;
  body_updated_at: string | null;
  sync_state: SyncState;
  last_synced_at: string | null;
}

export interface ScriptedRefusal {
  method: string;
  /** null: any draft */
  slug: string | null;
  refusal: Refusal;
  /** how many calls it refuses; unlimited when absent */
  times?: number;
}

/** How the device answers, as a test sets it. */
export interface DraftsScript {
  page_size: number;
  include_total: boolean;
  /** bodies of more UTF-8 bytes than this are streamed before the answer */
  stream_threshold: number;
  chunk_bytes: number;
  /** pause between two chunks */
  pace_ms: number;
  /** the next chunk's `bytes_received` does not add up */
  break_next_chunk: boolean;
  /** a device-side edit of this draft lands during its next read, which then fails with -32033 */
  edit_during_read: string | null;
  refusals: ScriptedRefusal[];
}

export function defaultDraftsScript(): DraftsScript {
  return {
    page_size: 50,
    include_total: true,
    stream_threshold: 16 * 1024,
    chunk_bytes: 4096,
    pace_ms: 10,
    break_next_chunk: false,
    edit_during_read: null,
    refusals: [],
  };
}

interface DeviceDrafts {
  drafts: StoredDraft[];
  script: DraftsScript;
  nextRevision: number;
  nextSlug: number;
}

const DAY_MS = 86_400_000;
const iso = (ms: number) => new Date(ms).toISOString();

const PARAGRAPH =
  "The lamp was still warm when she sat down again. Outside, the street had gone quiet, and the only sound was the keys under her fingers, one word and then the next.";

function longBody(paragraphs: number, first: string): string {
  return [first, ...Array.from({ length: paragraphs }, (_, i) => `${i + 1}. ${PARAGRAPH}`)].join("\n\n");
}

type Seed = Omit<StoredDraft, "revision">;

/** The drafts a device of the family starts with: folders on the Marrowin, undated and badly dated ones, each sync state. */
export function seedDrafts(family: string, now: number): Seed[] {
  const at = (days: number) => iso(now - days * DAY_MS);
  if (family === "marrowin") {
    return [
      { slug: "morning-pages", title: "Morning pages", folder: "a", body: longBody(3, "Woke before the alarm."), body_updated_at: at(0.1), sync_state: "synced", last_synced_at: at(0.1) },
      { slug: "the-quick-fox", title: "The quick fox", folder: "a", body: "A fox crossed the orchard at first light.", body_updated_at: at(1), sync_state: "live", last_synced_at: at(1) },
      { slug: "letter-to-june", title: "Letter to June", folder: "b", body: "Dear June,\n\nThe brown fox came back to the garden today.", body_updated_at: at(2), sync_state: "unsynced", last_synced_at: null },
      { slug: "chapter-three", title: "Chapter three", folder: "c", body: longBody(160, "Chapter three"), body_updated_at: at(45), sync_state: "synced", last_synced_at: at(44) },
      { slug: "loose-ideas", title: "Loose ideas", folder: "b", body: "Bridges, tides, a fox by the lighthouse.", body_updated_at: null, sync_state: "unknown", last_synced_at: null },
      { slug: "grocery-list", title: "Grocery list", folder: "a", body: "Bread, eggs, lemons.", body_updated_at: "2026-02-30T10:00:00Z", sync_state: "unknown", last_synced_at: null },
      { slug: "before-the-store", title: "Before the store", folder: "c", body: "An entry older than the store itself.", body_updated_at: "2015-12-31T23:59:59Z", sync_state: "synced", last_synced_at: "2016-01-02T08:00:00Z" },
    ];
  }
  if (family === "nimbo") {
    return [
      { slug: "travel-journal", title: "Travel journal", folder: null, body: longBody(2, "Day one. The train left on time."), body_updated_at: at(0.05), sync_state: "synced", last_synced_at: at(0.05) },
      { slug: "fox-and-hound", title: "Fox and hound", folder: null, body: "The hound slept through it all.", body_updated_at: at(5), sync_state: "unsynced", last_synced_at: null },
      { slug: "untitled", title: "", folder: null, body: "Something without a date.", body_updated_at: null, sync_state: "unknown", last_synced_at: null },
    ];
  }
  return [
    { slug: "field-notes", title: "Field notes", folder: null, body: "Wind from the west, rain by noon.", body_updated_at: at(0.5), sync_state: "synced", last_synced_at: at(0.5) },
    { slug: "first-try", title: "First try", folder: null, body: "Hello from the Hearthdeck.", body_updated_at: at(9), sync_state: "unsynced", last_synced_at: null },
  ];
}

const utf8Length = (text: string) => Buffer.byteLength(text, "utf8");

/** The body cut into pieces of at most `maxBytes` UTF-8 bytes, never inside a character. */
export function chunksOf(body: string, maxBytes: number): string[] {
  const chunks: string[] = [];
  let current = "";
  let bytes = 0;
  for (const ch of body) {
    const size = utf8Length(ch);
    if (bytes + size > maxBytes && current !== "") {
      chunks.push(current);
      current = "";
      bytes = 0;
    }
    current += ch;
    bytes += size;
  }
  if (current !== "") chunks.push(current);
  return chunks;
}

/** A draft's title when the device makes one: its first line, shortened. */
function titleOf(body: string): string {
  const first = body.split("\n").find((l) => l.trim() !== "")?.trim() ?? "";
  return [...first].slice(0, 48).join("");
}

function refused(refusal: Refusal): RpcFault {
  return new RpcFault(DRAFT_REFUSED, `draft refused: ${refusal}`, { refusal });
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export class DraftsStore {
  private readonly byDevice = new Map<string, DeviceDrafts>();
  developerMode = false;

  constructor(
    private readonly roster: DeviceRoster,
    private readonly service: () => Service | null,
    private readonly now: () => number = Date.now,
  ) {}

  private of(record: DeviceRecord): DeviceDrafts {
    let entry = this.byDevice.get(record.device_id);
    if (entry === undefined) {
      entry = { drafts: [], script: defaultDraftsScript(), nextRevision: 1, nextSlug: 1 };
      entry.drafts = seedDrafts(record.family, this.now()).map((d) => ({ ...d, revision: `r${entry!.nextRevision++}` }));
      this.byDevice.set(record.device_id, entry);
    }
    return entry;
  }

  private record(deviceId: string): DeviceRecord {
    const record = this.roster.list().find((d) => d.device_id === deviceId);
    if (record === undefined || !hasDrafts(record)) throw new Error(`no attached device with drafts ${deviceId}`);
    return record;
  }

  /** The device a drafts method names, when it keeps drafts. */
  serving(method: string, params: unknown): { record: DeviceRecord; store: DeviceDrafts } {
    const record = namedDevice(this.roster, params);
    if (!hasDrafts(record)) throw new RpcFault(UNSUPPORTED, `${record.device_id} does not support ${method}`);
    return { record, store: this.of(record) };
  }

  drafts(deviceId: string): readonly StoredDraft[] {
    return this.of(this.record(deviceId)).drafts;
  }

  script(deviceId: string, changes: Partial<DraftsScript>): DraftsScript {
    const store = this.of(this.record(deviceId));
    store.script = { ...store.script, ...changes };
    return store.script;
  }

  /** Moves the device's drafts generation on; the record's update is the "devices.event". */
  private changed(record: DeviceRecord): void {
    const current = this.roster.list().find((d) => d.device_id === record.device_id) ?? record;
    this.roster.update(record.device_id, { drafts_generation: Number(current["drafts_generation"] ?? 0) + 1 });
  }

  private touch(store: DeviceDrafts, draft: StoredDraft, changes: Partial<StoredDraft>): StoredDraft {
    Object.assign(draft, changes, { revision: `r${store.nextRevision++}` });
    return draft;
  }

  /** Replaces the device's drafts with `count` generated ones of `size` characters each. */
  seed(deviceId: string, count: number, size: number, text = "lorem ipsum dolor sit amet "): number {
    const record = this.record(deviceId);
    const store = this.of(record);
    const now = this.now();
    const fill = (i: number) => {
      const repeated = text.repeat(Math.ceil(size / Math.max(1, [...text].length)) + 1);
      return [...`Draft ${i + 1}. ${repeated}`].slice(0, size).join("");
    };
    const folders = record.family === "marrowin" ? ["a", "b", "c"] : [null];
    store.drafts = Array.from({ length: count }, (_, i) => ({
      slug: `draft-${String(i + 1).padStart(5, "0")}`,
      title: `Draft ${i + 1}`,
      folder: folders[i % folders.length]!,
      body: fill(i),
      revision: `r${store.nextRevision++}`,
      body_updated_at: iso(now - i * 60_000),
      sync_state: SYNC_STATES[i % SYNC_STATES.length]!,
      last_synced_at: i % 4 === 1 ? iso(now - i * 60_000) : null,
    }));
    this.changed(record);
    return store.drafts.length;
  }

  /** An edit made on the device: a new body and/or title (and a new edit time when the body changes). */
  edit(deviceId: string, slug: string, changes: { body?: string; title?: string; folder?: string | null }): StoredDraft {
    const record = this.record(deviceId);
    const store = this.of(record);
    const draft = store.drafts.find((d) => d.slug === slug);
    if (draft === undefined) throw new Error(`no draft ${slug} on ${deviceId}`);
    const body = changes.body !== undefined ? { body: changes.body, body_updated_at: iso(this.now()) } : {};
    this.touch(store, draft, { ...changes, ...body });
    this.changed(record);
    return draft;
  }

  /** Adds a draft as written on the device. */
  add(deviceId: string, draft: Partial<StoredDraft> & { body: string }): StoredDraft {
    const record = this.record(deviceId);
    const store = this.of(record);
    const stored: StoredDraft = {
      slug: draft.slug ?? `draft-${store.nextSlug++}`,
      title: draft.title ?? titleOf(draft.body),
      folder: draft.folder ?? null,
      body: draft.body,
      revision: `r${store.nextRevision++}`,
      body_updated_at: draft.body_updated_at === undefined ? iso(this.now()) : draft.body_updated_at,
      sync_state: draft.sync_state ?? "unsynced",
      last_synced_at: draft.last_synced_at ?? null,
    };
    if (store.drafts.some((d) => d.slug === stored.slug)) throw new Error(`draft ${stored.slug} exists on ${deviceId}`);
    store.drafts.unshift(stored);
    this.changed(record);
    return stored;
  }

  /** The refusal a call meets: a scripted one first, then the device's lock and account state. */
  private refusalFor(record: DeviceRecord, store: DeviceDrafts, method: string, slug: string | null): Refusal | null {
    const index = store.script.refusals.findIndex((r) => r.method === method && (r.slug === null || r.slug === slug));
    if (index >= 0) {
      const rule = store.script.refusals[index]!;
      if (rule.times !== undefined && --rule.times <= 0) store.script.refusals.splice(index, 1);
      return rule.refusal;
    }
    const live = liveOf(record);
    if (live?.locked === true && live.wire_unlocked !== true) return "device_locked";
    const changes = method === DRAFT_METHODS.archive || method === DRAFT_METHODS.shred;
    if (changes && live?.wire_unlocked === false) return "wire_locked";
    return null;
  }

  private find(store: DeviceDrafts, slug: string): StoredDraft {
    const draft = store.drafts.find((d) => d.slug === slug);
    if (draft === undefined) throw refused("not_found");
    return draft;
  }

  private check(record: DeviceRecord, store: DeviceDrafts, method: string, slug: string | null): void {
    const refusal = this.refusalFor(record, store, method, slug);
    if (refusal !== null) throw refused(refusal);
  }

  list(method: string, params: unknown): unknown {
    const { record, store } = this.serving(method, params);
    const p = paramsObject(params);
    const offset = p["offset"] ?? 0;
    if (typeof offset !== "number" || !Number.isInteger(offset) || offset < 0) throw invalidParams("offset must be a whole number");
    this.check(record, store, method, null);
    const page = store.drafts.slice(offset, offset + store.script.page_size).map(entryOf);
    const end = offset + page.length;
    return {
      drafts: page,
      next_offset: end < store.drafts.length ? end : null,
      ...(store.script.include_total ? { total: store.drafts.length } : {}),
    };
  }

  async get(method: string, params: unknown): Promise<unknown> {
    const { record, store } = this.serving(method, params);
    const slug = slugParam(params);
    this.check(record, store, method, slug);
    const draft = this.find(store, slug);
    const snapshot = { ...draft };
    if (utf8Length(snapshot.body) > store.script.stream_threshold) await this.stream(record, store, snapshot);
    if (store.script.edit_during_read === slug) {
      store.script.edit_during_read = null;
      this.edit(record.device_id, slug, { body: `${draft.body}\n\nAdded on the device.` });
      throw new RpcFault(DRAFT_CHANGED, "the draft changed while it was read");
    }
    return { draft: { ...entryOf(snapshot), body: snapshot.body } };
  }

  private async stream(record: DeviceRecord, store: DeviceDrafts, draft: StoredDraft): Promise<void> {
    const chunks = chunksOf(draft.body, store.script.chunk_bytes);
    const total = utf8Length(draft.body);
    let received = 0;
    for (const [index, text] of chunks.entries()) {
      if (index > 0 && store.script.pace_ms > 0) await sleep(store.script.pace_ms);
      received += utf8Length(text);
      const broken = store.script.break_next_chunk;
      store.script.break_next_chunk = false;
      this.service()?.publish(
        "device.drafts.progress.event",
        {
          device_id: record.device_id,
          slug: draft.slug,
          title: draft.title,
          folder: draft.folder,
          text,
          bytes_received: broken ? received + 1 : received,
          bytes_total: total,
          chunk_index: index + 1,
          chunk_count: chunks.length,
        },
        (sub) => sub.params["device_id"] === record.device_id,
      );
    }
  }

  head(method: string, params: unknown): unknown {
    const { record, store } = this.serving(method, params);
    const slug = slugParam(params);
    this.check(record, store, method, slug);
    const draft = this.find(store, slug);
    return { head: { title: draft.title, folder: draft.folder, revision: draft.revision } };
  }

  remove(method: string, params: unknown): null {
    const { record, store } = this.serving(method, params);
    const slug = slugParam(params);
    this.check(record, store, method, slug);
    this.find(store, slug);
    store.drafts = store.drafts.filter((d) => d.slug !== slug);
    this.changed(record);
    return null;
  }

  open(method: string, params: unknown): null {
    const { record, store } = this.serving(method, params);
    const slug = slugParam(params);
    this.check(record, store, method, slug);
    this.find(store, slug);
    return null;
  }

  put(method: string, params: unknown): unknown {
    const { record, store } = this.serving(method, params);
    const sent = paramsObject(params)["draft"];
    if (typeof sent !== "object" || sent === null || Array.isArray(sent)) throw invalidParams("draft must be an object");
    const { slug, folder, body } = sent as Record<string, unknown>;
    if (slug !== null && typeof slug !== "string") throw invalidParams("draft.slug must be a string or null");
    if (folder !== null && folder !== undefined && typeof folder !== "string") throw invalidParams("draft.folder must be a string or null");
    if (typeof body !== "string") throw invalidParams("draft.body must be a string");
    this.check(record, store, method, slug);
    if (slug === null) {
      const made = this.add(record.device_id, { body, folder: (folder as string | null | undefined) ?? null });
      return { slug: made.slug, draft: entryOf(made) };
    }
    const replaces = Array.isArray(record.capabilities) && record.capabilities.includes("draft-replace");
    if (!replaces) throw new RpcFault(UNSUPPORTED, `${record.device_id} does not support replacing drafts`);
    const draft = this.find(store, slug);
    this.touch(store, draft, { body, body_updated_at: iso(this.now()), sync_state: "unsynced", ...(folder !== undefined ? { folder } : {}) });
    this.changed(record);
    return { slug, draft: entryOf(draft) };
  }
}

function slugParam(params: unknown): string {
  const slug = paramsObject(params)["slug"];
  if (typeof slug !== "string" || slug === "") throw invalidParams("slug must be a non-empty string");
  return slug;
}

function entryOf(d: StoredDraft) {
  return {
    slug: d.slug,
    title: d.title,
    folder: d.folder,
    body_updated_at: d.body_updated_at,
    sync_state: d.sync_state,
    last_synced_at: d.last_synced_at,
    revision: d.revision,
  };
}

function liveOf(record: DeviceRecord): { locked?: unknown; wire_unlocked?: unknown } | null {
  const live = record["drafting_live"];
  return live !== null && typeof live === "object" ? (live as Record<string, unknown>) : null;
}

function hasDrafts(record: DeviceRecord): boolean {
  const names = record["capability_names"];
  if (Array.isArray(names)) return names.includes("drafts");
  const flags = record["firmware_capabilities"];
  return Array.isArray(flags) && flags.includes("drafts");
}

export function registerDrafts(table: MethodTable, store: DraftsStore): void {
  table.set(DRAFT_METHODS.list, ({ method, params }) => store.list(method, params));
  table.set(DRAFT_METHODS.get, ({ method, params }) => store.get(method, params));
  table.set(DRAFT_METHODS.head, ({ method, params }) => store.head(method, params));
  table.set(DRAFT_METHODS.archive, ({ method, params }) => store.remove(method, params));
  table.set(DRAFT_METHODS.shred, ({ method, params }) => store.remove(method, params));
  table.set(DRAFT_METHODS.open, ({ method, params }) => store.open(method, params));
  table.set(DRAFT_METHODS.put, ({ method, params }) => store.put(method, params));
  table.set("system.developerMode.get", () => ({ enabled: store.developerMode }));
  table.set("system.developerMode.set", ({ params }) => {
    const enabled = paramsObject(params)["enabled"];
    if (typeof enabled !== "boolean") throw invalidParams("enabled must be a boolean");
    store.developerMode = enabled;
    return { enabled };
  });
}
