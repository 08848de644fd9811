// The service's method list, read from the repository's single registry file at start-up.
import { readFileSync } from "node:fs";
import * as path from "node:path";
import { fileURLToPath } from "node:url";

export type MethodKind = "call" | "subscribe" | "unsubscribe";

export interface RegistryEntry {
  name: string;
  access: string;
  kind: MethodKind;
  unsubscribe?: string;
  bound_ms?: number;
}

export interface Registry {
  marginMs: number;
  methods: ReadonlyMap<string, RegistryEntry>;
}

export const DEFAULT_REGISTRY_PATH = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  "../../../data/method-registry.json",
);

export class RegistryError extends Error {}

export function parseRegistry(text: string): Registry {
  let doc: unknown;
  try {
    doc = JSON.parse(text);
  } catch (e) {
    throw new RegistryError(`method registry is not JSON: ${(e as Error).message}`);
  }
  const obj = doc as { margin_ms?: unknown; methods?: unknown };
  if (typeof obj !== "object" || obj === null || !Array.isArray(obj.methods) || typeof obj.margin_ms !== "number") {
    throw new RegistryError("method registry needs margin_ms and a methods array");
  }
  const methods = new Map<string, RegistryEntry>();
  for (const raw of obj.methods as unknown[]) {
    const e = raw as Partial<RegistryEntry>;
    if (typeof e?.name !== "string" || typeof e.access !== "string" || !["call", "subscribe", "unsubscribe"].includes(e.kind as string)) {
      throw new RegistryError(`method registry entry is malformed: ${JSON.stringify(raw)}`);
    }
    methods.set(e.name, e as RegistryEntry);
  }
  return { marginMs: obj.margin_ms, methods };
}

export function loadRegistry(file: string = DEFAULT_REGISTRY_PATH): Registry {
  let text: string;
  try {
    text = readFileSync(file, "utf8");
  } catch (e) {
    throw new RegistryError(`cannot read method registry ${file}: ${(e as Error).message}`);
  }
  return parseRegistry(text);
}

/** "<area>.subscribe" and "<area>.unsubscribe" notify as "<area>.event". */
export function eventTopic(method: string): string {
  return method.replace(/\.(un)?subscribe$/, "") + ".event";
}
