// "preferences." methods over the service's preferences document, which is also kept on disk as
// "preferences.json" in the host's settings folder (the host reads the crash-report consent there).
import { readFileSync } from "node:fs";
import { VersionedDocument } from "../documents.js";
import { writeFileAtomic } from "../files.js";
import { invalidParams, paramsObject } from "../jsonrpc.js";
import type { MethodTable } from "../service.js";

export type Theme = "system" | "light" | "dark";

export interface Preferences {
  typing_test: { duration_s: number; history: unknown[]; chime: boolean };
  typing_speed: { widget: boolean; menu_bar: boolean };
  theme: Theme;
  telemetry: { crash_reports: boolean; usage_telemetry: boolean } | null;
}

export const PREFERENCES_SCHEMA_VERSION = 1;

export function defaultPreferences(): Preferences {
  return {
    typing_test: { duration_s: 60, history: [], chime: true },
    typing_speed: { widget: false, menu_bar: true },
    theme: "system",
    telemetry: null,
  };
}

const THEMES = ["system", "light", "dark"];
const RESULT_FIELDS = [
  "finished_at_ms",
  "duration_s",
  "average_wpm",
  "peak_wpm",
  "accuracy_pct",
  "words",
  "misses",
  "corrections",
];
const U32_MAX = 0xffffffff;

function isUnsigned(v: unknown, max: number): boolean {
  return typeof v === "number" && Number.isInteger(v) && v >= 0 && v <= max;
}

function objectMember(patch: Record<string, unknown>, key: string, allowed: string[]): Record<string, unknown> | undefined {
  const v = patch[key];
  if (v === undefined) return undefined;
  if (typeof v !== "object" || v === null || Array.isArray(v)) throw invalidParams(`${key} must be an object`);
  for (const k of Object.keys(v)) if (!allowed.includes(k)) throw invalidParams(`unknown member ${key}.${k}`);
  return v as Record<string, unknown>;
}

function checkBoolean(obj: Record<string, unknown>, key: string, where: string): void {
  if (obj[key] !== undefined && typeof obj[key] !== "boolean") throw invalidParams(`${where}.${key} must be a boolean`);
}

/**
 * Applies a partial document: exactly the members present are replaced, every other stored value
 * stays. The whole patch is checked before anything changes.
 */
export function applyPatch(current: Preferences, params: unknown): Preferences {
  const patch = paramsObject(params);
  for (const k of Object.keys(patch)) {
    if (!["typing_test", "typing_speed", "theme", "telemetry"].includes(k)) throw invalidParams(`unknown member ${k}`);
  }
  const next = structuredClone(current);
  if (patch["theme"] !== undefined) {
    if (typeof patch["theme"] !== "string" || !THEMES.includes(patch["theme"])) {
      throw invalidParams(`theme must be one of ${THEMES.join(", ")}`);
    }
    next.theme = patch["theme"] as Theme;
  }
  const test = objectMember(patch, "typing_test", ["duration_s", "history", "chime"]);
  if (test) {
    if (test["duration_s"] !== undefined && !isUnsigned(test["duration_s"], U32_MAX)) {
      throw invalidParams("typing_test.duration_s must be an unsigned 32-bit integer");
    }
    if (test["history"] !== undefined) {
      const history = test["history"];
      if (!Array.isArray(history)) throw invalidParams("typing_test.history must be an array");
      history.forEach((r, i) => {
        if (typeof r !== "object" || r === null || Array.isArray(r)) throw invalidParams(`typing_test.history[${i}] must be an object`);
        for (const f of RESULT_FIELDS) {
          const max = f === "finished_at_ms" ? Number.MAX_SAFE_INTEGER : U32_MAX;
          if (!isUnsigned((r as Record<string, unknown>)[f], max)) throw invalidParams(`typing_test.history[${i}].${f} must be an unsigned integer`);
        }
      });
    }
    checkBoolean(test, "chime", "typing_test");
    next.typing_test = { ...next.typing_test, ...(test as Partial<Preferences["typing_test"]>) };
  }
  const speed = objectMember(patch, "typing_speed", ["widget", "menu_bar"]);
  if (speed) {
    checkBoolean(speed, "widget", "typing_speed");
    checkBoolean(speed, "menu_bar", "typing_speed");
    next.typing_speed = { ...next.typing_speed, ...(speed as Partial<Preferences["typing_speed"]>) };
  }
  if (patch["telemetry"] === null) {
    next.telemetry = null;
  } else {
    const telemetry = objectMember(patch, "telemetry", ["crash_reports", "usage_telemetry"]);
    if (telemetry) {
      checkBoolean(telemetry, "crash_reports", "telemetry");
      checkBoolean(telemetry, "usage_telemetry", "telemetry");
      next.telemetry = {
        ...(next.telemetry ?? { crash_reports: false, usage_telemetry: false }),
        ...(telemetry as Partial<NonNullable<Preferences["telemetry"]>>),
      };
    }
  }
  return next;
}

export function preferencesFileText(value: unknown): string {
  const body = typeof value === "object" && value !== null && !Array.isArray(value) ? value : {};
  return JSON.stringify({ schema_version: PREFERENCES_SCHEMA_VERSION, ...body }, null, 2) + "\n";
}

/** The stored preferences of an earlier run, or the defaults when there are none (or they are unreadable). */
export function loadPreferences(file: string, log: (line: string) => void): Preferences {
  let text: string;
  try {
    text = readFileSync(file, "utf8");
  } catch {
    return defaultPreferences();
  }
  try {
    const { schema_version: _v, ...rest } = JSON.parse(text) as Record<string, unknown>;
    return applyPatch(defaultPreferences(), rest);
  } catch (e) {
    log(`${file} is unreadable (${(e as Error).message}); starting from default preferences`);
    return defaultPreferences();
  }
}

export function persistPreferences(doc: VersionedDocument<unknown>, file: string, log: (line: string) => void): void {
  const write = (value: unknown) => {
    try {
      writeFileAtomic(file, preferencesFileText(value));
    } catch (e) {
      log(`could not write ${file}: ${(e as Error).message}`);
    }
  };
  write(doc.get().value);
  doc.onChange((d) => write(d.value));
}

export function registerPreferences(table: MethodTable, doc: VersionedDocument<unknown>): void {
  table.set("preferences.get", () => doc.get());
  table.set("preferences.set", ({ service, params, afterAnswer }) => {
    const next = doc.replace(applyPatch(doc.get().value as Preferences, params));
    afterAnswer(() => service.publish("preferences.event", next));
    return next;
  });
  table.set("preferences.subscribe", ({ service, session, method, params, afterAnswer }) => {
    const sub = service.subscribe(session, method, params);
    // The follower never calls get: the current document follows every subscribe answer.
    afterAnswer(() => service.notify(session, sub, doc.get()));
    return { subscription_id: sub.id };
  });
}
