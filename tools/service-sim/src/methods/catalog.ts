// The writer-action catalog: the keystroke each application gets for Undo, Find and the rest.
// A default mapping for every application, a few shipped entries known by WM_CLASS, and the
// entries the user adds (group "default"). Each entry keeps its shipped keystrokes apart from the
// user's changes so that a reset brings the shipped one back.
import { invalidParams, paramsObject } from "../jsonrpc.js";
import type { MethodTable } from "../service.js";

export const MODIFIERS = ["cmd", "ctrl", "alt", "shift", "meta"] as const;
export type Modifier = (typeof MODIFIERS)[number];
export interface Keystroke {
  modifiers: Modifier[];
  key: string;
}

export interface CatalogEntry {
  bundle_id: string;
  name: string;
  group: string;
  platforms: string[];
  actions: Record<string, Keystroke>;
  overridden: Record<string, boolean>;
  unbound: string[];
  hidden: boolean;
}

interface StoredEntry {
  bundle_id: string;
  name: string;
  group: string;
  shipped: Record<string, Keystroke>;
  overrides: Record<string, Keystroke>;
  unbound: string[];
  hidden: boolean;
}

const PLATFORMS = ["linux"];
const ks = (key: string, ...modifiers: Modifier[]): Keystroke => ({ modifiers, key });

/** The writer actions of the chain editor, on the keystrokes most Linux programs use. */
export const DEFAULT_ACTIONS: Readonly<Record<string, Keystroke>> = {
  "writer.undo": ks("Z", "ctrl"),
  "writer.redo": ks("Z", "ctrl", "shift"),
  "writer.find": ks("F", "ctrl"),
  "writer.replace": ks("H", "ctrl"),
  "writer.reload": ks("R", "ctrl"),
  "writer.navigateBack": ks("Left", "alt"),
  "writer.navigateForward": ks("Right", "alt"),
  "writer.documentTop": ks("Home", "ctrl"),
  "writer.documentBottom": ks("End", "ctrl"),
  "writer.paragraphUp": ks("Up", "ctrl"),
  "writer.paragraphDown": ks("Down", "ctrl"),
  "writer.bold": ks("B", "ctrl"),
  "writer.italic": ks("I", "ctrl"),
  "writer.underline": ks("U", "ctrl"),
  "writer.cut": ks("X", "ctrl"),
  "writer.copy": ks("C", "ctrl"),
  "writer.paste": ks("V", "ctrl"),
  "writer.save": ks("S", "ctrl"),
  "writer.open": ks("O", "ctrl"),
  "writer.escape": ks("Escape"),
  "writer.print": ks("P", "ctrl"),
};

/** Shipped entries, by the class part of their windows' WM_CLASS. */
const SHIPPED: readonly Omit<StoredEntry, "overrides" | "unbound" | "hidden">[] = [
  { bundle_id: "inkwell", name: "Inkwell Notes", group: "editors", shipped: { "writer.redo": ks("Y", "ctrl"), "writer.replace": ks("R", "ctrl", "shift") } },
  { bundle_id: "folio-writer", name: "Folio Writer", group: "editors", shipped: { "writer.reload": ks("F5") } },
  { bundle_id: "lanternterm", name: "Lantern Terminal", group: "terminals", shipped: { "writer.find": ks("F", "ctrl", "shift"), "writer.copy": ks("C", "ctrl", "shift"), "writer.paste": ks("V", "ctrl", "shift") } },
];

/** Identities the service knows another way: the answer names the entry they belong to. */
const ALIASES: Readonly<Record<string, string>> = {
  "Inkwell": "inkwell",
  "inkwell-notes": "inkwell",
  "org.example.FolioWriter": "folio-writer",
};

export class Catalog {
  private readonly entries = new Map<string, StoredEntry>();
  private readonly defaults: StoredEntry = {
    bundle_id: "_default",
    name: "All apps (default)",
    group: "system",
    shipped: { ...DEFAULT_ACTIONS },
    overrides: {},
    unbound: [],
    hidden: false,
  };

  constructor() {
    for (const s of SHIPPED) this.entries.set(s.bundle_id, { ...s, shipped: { ...s.shipped }, overrides: {}, unbound: [], hidden: false });
  }

  list(): { os: string; default: CatalogEntry; apps: CatalogEntry[] } {
    return { os: "linux", default: this.view(this.defaults), apps: [...this.entries.values()].map((e) => this.view(e)) };
  }

  /** The service's entry for an identity: its own, the one it is an alias of, or a fresh one. */
  getApp(bundleId: string): CatalogEntry {
    const known = this.entries.get(bundleId) ?? this.entries.get(ALIASES[bundleId] ?? "");
    if (known) return this.view(known);
    if (bundleId === "_default") return this.view(this.defaults);
    return this.view(fresh(bundleId));
  }

  set(bundleId: string, overrides: Record<string, Keystroke>, unbound: string[], hidden: boolean | undefined): CatalogEntry {
    const entry = bundleId === "_default" ? this.defaults : (this.entries.get(bundleId) ?? fresh(bundleId));
    entry.overrides = { ...overrides };
    entry.unbound = [...new Set(unbound)];
    if (hidden !== undefined) entry.hidden = hidden;
    if (entry !== this.defaults) {
      // A user entry without changes is the default mapping again: nothing is kept for it.
      const empty = Object.keys(entry.overrides).length === 0 && entry.unbound.length === 0;
      if (entry.group === "default" && empty) this.entries.delete(bundleId);
      else this.entries.set(bundleId, entry);
    }
    return this.view(entry);
  }

  private view(e: StoredEntry): CatalogEntry {
    const base = e === this.defaults ? {} : this.view(this.defaults).actions;
    const actions: Record<string, Keystroke> = { ...base, ...e.shipped, ...e.overrides };
    const overridden: Record<string, boolean> = {};
    for (const id of [...Object.keys(e.overrides), ...e.unbound]) overridden[id] = true;
    return {
      bundle_id: e.bundle_id,
      name: e.name,
      group: e.group,
      platforms: [...PLATFORMS],
      actions: structuredClone(actions),
      overridden,
      unbound: [...e.unbound],
      hidden: e.hidden,
    };
  }
}

function fresh(bundleId: string): StoredEntry {
  return { bundle_id: bundleId, name: bundleId, group: "default", shipped: {}, overrides: {}, unbound: [], hidden: false };
}

function bundleIdOf(params: Record<string, unknown>): string {
  const id = params["bundle_id"];
  if (typeof id !== "string" || id.trim() === "") throw invalidParams("bundle_id must be a non-empty string");
  return id;
}

export function readKeystroke(value: unknown, where: string): Keystroke {
  const v = value as Record<string, unknown> | null;
  if (v === null || typeof v !== "object" || Array.isArray(v)) throw invalidParams(`${where} must be a keystroke`);
  const { key, modifiers } = v;
  if (typeof key !== "string" || key === "") throw invalidParams(`${where}.key must be a non-empty string`);
  if (!Array.isArray(modifiers) || !modifiers.every((m) => (MODIFIERS as readonly unknown[]).includes(m)))
    throw invalidParams(`${where}.modifiers must list ${MODIFIERS.join(", ")}`);
  return { key, modifiers: MODIFIERS.filter((m) => modifiers.includes(m)) };
}

export function registerCatalog(table: MethodTable, catalog: Catalog): void {
  table.set("catalog.list", () => catalog.list());
  table.set("catalog.getApp", ({ params }) => ({ entry: catalog.getApp(bundleIdOf(paramsObject(params))) }));
  table.set("catalog.set", ({ params }) => {
    const p = paramsObject(params);
    const bundleId = bundleIdOf(p);
    const rawOverrides = p["overrides"] ?? {};
    if (rawOverrides === null || typeof rawOverrides !== "object" || Array.isArray(rawOverrides))
      throw invalidParams("overrides must be an object of keystrokes");
    const overrides: Record<string, Keystroke> = {};
    for (const [id, k] of Object.entries(rawOverrides)) overrides[id] = readKeystroke(k, `overrides.${id}`);
    const unbound = p["unbound"] ?? [];
    if (!Array.isArray(unbound) || !unbound.every((u) => typeof u === "string"))
      throw invalidParams("unbound must be a list of action ids");
    const hidden = p["hidden"];
    if (hidden !== undefined && typeof hidden !== "boolean") throw invalidParams("hidden must be a boolean");
    return { entry: catalog.set(bundleId, overrides, unbound, hidden) };
  });
}
