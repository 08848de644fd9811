// The keymap document as the service sends it. The service owns the shape: the page reads what it
// needs from whatever JSON arrives (an answer or a pasted file), never throws, and writes back the
// whole document with only the part it changed replaced, so fields and kinds it does not know
// survive a round trip untouched.
import type { AnyAction, BindingChain, ChainEntry } from '../devices/adapt';

export type { AnyAction, BindingChain, ChainEntry };

export type JsonObject = Record<string, unknown>;

export interface DeviceStep {
  keycode: string;
  modifiers: string[];
  delay_ms: number;
}

export interface MacroRecord {
  id: string;
  steps: DeviceStep[];
  /** absent when the macro is kept only in its device form */
  chain?: ChainEntry[];
}

export interface LayerView {
  index: number;
  name: string;
  bindings: { position: string; chain: BindingChain }[];
}

export function isObject(value: unknown): value is JsonObject {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function list(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

function wholeMs(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.round(value) : 0;
}

/** The document itself when the JSON is an object; anything else reads as an empty document. */
export function readKeymapDocument(json: unknown): JsonObject {
  return isObject(json) ? json : {};
}

export function documentVersion(doc: unknown): number | null {
  const v = isObject(doc) ? doc['version'] : undefined;
  return typeof v === 'number' && Number.isFinite(v) ? v : null;
}

export function readAction(value: unknown): AnyAction | null {
  return isObject(value) && typeof value['kind'] === 'string' ? (value as AnyAction) : null;
}

export function readEntries(value: unknown): ChainEntry[] {
  const out: ChainEntry[] = [];
  for (const raw of list(value)) {
    if (!isObject(raw)) continue;
    const action = readAction(raw['action']);
    if (action) out.push({ action, delay_ms: wholeMs(raw['delay_ms']) });
  }
  return out;
}

export function readChain(value: unknown): BindingChain {
  const chain = isObject(value) ? value : {};
  return { pre: readEntries(chain['pre']), primary: readAction(chain['primary']), post: readEntries(chain['post']) };
}

export function readLayers(doc: unknown): LayerView[] {
  const layers: LayerView[] = [];
  for (const raw of list(isObject(doc) ? doc['layers'] : undefined)) {
    if (!isObject(raw) || typeof raw['index'] !== 'number' || !Number.isInteger(raw['index'])) continue;
    const bindings: LayerView['bindings'] = [];
    for (const b of list(raw['bindings'])) {
      if (isObject(b) && typeof b['position'] === 'string') bindings.push({ position: b['position'], chain: readChain(b['chain']) });
    }
    layers.push({ index: raw['index'], name: typeof raw['name'] === 'string' ? raw['name'] : '', bindings });
  }
  return layers;
}

/** The Tallowmere's function layer: the one named "function" in any letter case. */
export function isFunctionLayer(layer: Pick<LayerView, 'name'>): boolean {
  return layer.name.toLowerCase() === 'function';
}

function readDeviceSteps(value: unknown): DeviceStep[] {
  const out: DeviceStep[] = [];
  for (const raw of list(value)) {
    if (!isObject(raw)) continue;
    out.push({
      keycode: typeof raw['keycode'] === 'string' ? raw['keycode'] : '',
      modifiers: list(raw['modifiers']).filter((m): m is string => typeof m === 'string'),
      delay_ms: wholeMs(raw['delay_ms']),
    });
  }
  return out;
}

/** The document's macros with a text id; `chain` only when the record has one. */
export function readMacros(doc: unknown): MacroRecord[] {
  const out: MacroRecord[] = [];
  for (const raw of list(isObject(doc) ? doc['macros'] : undefined)) {
    if (!isObject(raw) || typeof raw['id'] !== 'string') continue;
    const macro: MacroRecord = { id: raw['id'], steps: readDeviceSteps(raw['steps']) };
    if (Array.isArray(raw['chain'])) macro.chain = readEntries(raw['chain']);
    out.push(macro);
  }
  return out;
}

/** The document with its macros list replaced; every other field stays as it came. */
export function withMacros(doc: unknown, macros: readonly unknown[]): JsonObject {
  return { ...readKeymapDocument(doc), macros: [...macros] };
}

/**
 * The document with one binding set (or removed with null). Other layers, other bindings and any
 * member the page does not know are left exactly as they came.
 */
export function withBinding(doc: unknown, layerIndex: number, position: string, chain: BindingChain | null): JsonObject {
  const base = readKeymapDocument(doc);
  const layers = list(base['layers']);
  let found = false;
  const next = layers.map((layer) => {
    if (!isObject(layer) || layer['index'] !== layerIndex || found) return layer;
    found = true;
    const bindings = list(layer['bindings']);
    const at = bindings.findIndex((b) => isObject(b) && b['position'] === position);
    const binding = { position, chain };
    let edited: unknown[];
    if (at < 0) edited = chain === null ? bindings : [...bindings, binding];
    else edited = chain === null ? bindings.filter((_, i) => i !== at) : bindings.map((b, i) => (i === at ? binding : b));
    return { ...layer, bindings: edited };
  });
  if (!found && chain !== null) next.push({ index: layerIndex, name: '', bindings: [{ position, chain }] });
  return { ...base, layers: next };
}
