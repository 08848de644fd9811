// "keymap.reviewImport": the security review of a pasted keymap before it is written. Links whose
// scheme is outside http, https and mailto are denied; launch targets that carry shell syntax are
// flagged for the user to look at. The counts describe what the import holds.
import { invalidParams, paramsObject } from "../jsonrpc.js";

export type ReviewLocation = { kind: "macro"; macro_id: string } | { kind: "binding"; layer_index: number; position: string };

export interface ReviewFlag {
  location: ReviewLocation;
  severity: "suspicious" | "notice";
  kind: { kind: string; denied: boolean };
  summary: string;
  evidence: string;
}

export interface ImportReview {
  flags: ReviewFlag[];
  layer_count: number;
  macro_count: number;
  bound_key_count: number;
}

const ALLOWED_SCHEMES = new Set(["https", "http", "mailto"]);
const SHELL_SYNTAX = /[;&|`$<>]|\$\(|\n/;

type Json = Record<string, unknown>;
const isObject = (v: unknown): v is Json => typeof v === "object" && v !== null && !Array.isArray(v);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

function schemeOf(url: string): string {
  const m = /^([A-Za-z][A-Za-z0-9+.-]*):/.exec(url.trim());
  return m ? m[1]!.toLowerCase() : "";
}

function actionFlags(action: unknown, location: ReviewLocation): ReviewFlag[] {
  if (!isObject(action)) return [];
  if (action["kind"] === "launcher-url" && typeof action["url"] === "string") {
    const scheme = schemeOf(action["url"]);
    if (ALLOWED_SCHEMES.has(scheme)) return [];
    return [{
      location,
      severity: "suspicious",
      kind: { kind: "url-scheme-outside-allowlist", denied: true },
      summary: scheme === "" ? "Opens a link without a scheme" : `Opens a ${scheme}: link`,
      evidence: action["url"],
    }];
  }
  if (action["kind"] === "launcher-app" && typeof action["target"] === "string" && SHELL_SYNTAX.test(action["target"])) {
    return [{
      location,
      severity: "suspicious",
      kind: { kind: "launch-target-shell-syntax", denied: false },
      summary: "Launches a target that contains shell syntax",
      evidence: action["target"],
    }];
  }
  return [];
}

function entryActions(entries: unknown): unknown[] {
  return list(entries).map((e) => (isObject(e) ? e["action"] : undefined));
}

export function reviewImport(params: unknown): ImportReview {
  const doc = paramsObject(params)["keymap"];
  if (!isObject(doc)) throw invalidParams("keymap must be an object");
  const flags: ReviewFlag[] = [];
  let bound = 0;
  const layers = list(doc["layers"]);
  for (const layer of layers) {
    if (!isObject(layer)) continue;
    const layerIndex = typeof layer["index"] === "number" ? layer["index"] : 0;
    for (const binding of list(layer["bindings"])) {
      if (!isObject(binding) || typeof binding["position"] !== "string") continue;
      const chain = isObject(binding["chain"]) ? binding["chain"] : {};
      if (isObject(chain["primary"])) bound += 1;
      const location: ReviewLocation = { kind: "binding", layer_index: layerIndex, position: binding["position"] };
      for (const action of [...entryActions(chain["pre"]), chain["primary"], ...entryActions(chain["post"])]) flags.push(...actionFlags(action, location));
    }
  }
  const macros = list(doc["macros"]);
  for (const macro of macros) {
    if (!isObject(macro) || typeof macro["id"] !== "string") continue;
    const location: ReviewLocation = { kind: "macro", macro_id: macro["id"] };
    for (const action of entryActions(macro["chain"])) flags.push(...actionFlags(action, location));
  }
  return { flags, layer_count: layers.length, macro_count: macros.length, bound_key_count: bound };
}
