// Importing a pasted keymap: the local checks before the service's security review, the review's
// record read from whatever it answers, its flags grouped by what they point at, the dialog's
// texts, and the document that goes to the device once the user has skipped items. Exporting is
// the reverse: the device's document without what ties it to one keyboard.
import { layerLabel } from '../devices/adapt';
import { genericKeyLabel } from './generic-key-labels';
import { isObject, readKeymapDocument, type JsonObject } from './document';

export type ImportCheck = { ok: true; doc: JsonObject } | { ok: false; error: string };

export const NOT_JSON = 'That isn’t valid JSON.';
export const NOT_AN_EXPORT = 'That JSON isn’t a keymap export (missing schema_version / layers).';
export const REVIEWING = 'Checking the import for suspicious patterns…';
export const FAILED_REVIEW_FOLLOW_UP = 'Nothing was imported. Review the import again.';

/** What the pasted text is: a keymap export, or the reason it is not one. */
export function checkImport(text: string): ImportCheck {
  let json: unknown;
  try {
    json = JSON.parse(text);
  } catch {
    return { ok: false, error: NOT_JSON };
  }
  if (!isObject(json) || typeof json['schema_version'] !== 'number' || !Number.isFinite(json['schema_version']) || !Array.isArray(json['layers'])) {
    return { ok: false, error: NOT_AN_EXPORT };
  }
  return { ok: true, doc: json };
}

/** The text the clipboard gets: the document bound to no device and at no version. */
export function exportText(doc: unknown): string {
  return JSON.stringify({ ...readKeymapDocument(doc), device_id: '', version: 0 }, null, 2);
}

export type ReviewLocation = { kind: 'macro'; macroId: string } | { kind: 'binding'; layerIndex: number; position: string };

export interface ReviewFlag {
  location: ReviewLocation;
  suspicious: boolean;
  blocks: boolean;
  summary: string;
  evidence: string;
}

export interface ImportReview {
  flags: ReviewFlag[];
  layers: number;
  macros: number;
  boundKeys: number;
}

const text = (v: unknown) => (typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v));
const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? Math.floor(v) : 0);

function readLocation(value: unknown): ReviewLocation | null {
  if (!isObject(value)) return null;
  if (value['kind'] === 'macro' && typeof value['macro_id'] === 'string') return { kind: 'macro', macroId: value['macro_id'] };
  if (value['kind'] === 'binding' && typeof value['position'] === 'string' && typeof value['layer_index'] === 'number') {
    return { kind: 'binding', layerIndex: value['layer_index'], position: value['position'] };
  }
  return null;
}

/** The service's review record; flags that point nowhere readable are dropped. */
export function readReview(answer: unknown): ImportReview {
  const a = isObject(answer) ? answer : {};
  const flags: ReviewFlag[] = [];
  for (const raw of Array.isArray(a['flags']) ? a['flags'] : []) {
    if (!isObject(raw)) continue;
    const location = readLocation(raw['location']);
    if (location === null) continue;
    const kind = isObject(raw['kind']) ? raw['kind'] : {};
    flags.push({
      location,
      suspicious: raw['severity'] === 'suspicious',
      blocks: kind['kind'] === 'url-scheme-outside-allowlist' && kind['denied'] === true,
      summary: text(raw['summary']),
      evidence: text(raw['evidence']),
    });
  }
  return { flags, layers: count(a['layer_count']), macros: count(a['macro_count']), boundKeys: count(a['bound_key_count']) };
}

/** "1 layer", "2 macros", "0 bound keys". */
export function countOf(n: number, word: string): string {
  return `${n} ${word}${n === 1 ? '' : 's'}`;
}

function holdings(review: ImportReview): string {
  return `${countOf(review.layers, 'layer')}, ${countOf(review.macros, 'macro')} and ${countOf(review.boundKeys, 'bound key')}`;
}

export function readyText(review: ImportReview): string {
  return `Ready to import: ${holdings(review)}. This replaces the current keymap.`;
}

export function failedReviewText(error: string): string {
  return `Couldn’t run the import security review (${error}). ${FAILED_REVIEW_FOLLOW_UP}`;
}

export interface ReviewGroup {
  key: string;
  location: ReviewLocation;
  flags: ReviewFlag[];
  suspicious: boolean;
  blocked: boolean;
}

function locationKey(l: ReviewLocation): string {
  return l.kind === 'macro' ? `macro:${l.macroId}` : `binding:${l.layerIndex}:${l.position}`;
}

/** The flags grouped by their macro or binding, in the order each was first flagged. */
export function groupFlags(flags: readonly ReviewFlag[]): ReviewGroup[] {
  const groups = new Map<string, ReviewGroup>();
  for (const flag of flags) {
    const key = locationKey(flag.location);
    const group = groups.get(key) ?? { key, location: flag.location, flags: [], suspicious: false, blocked: false };
    group.flags.push(flag);
    group.suspicious ||= flag.suspicious;
    group.blocked ||= flag.blocks;
    groups.set(key, group);
  }
  return [...groups.values()];
}

export function groupBadge(group: ReviewGroup): 'BLOCKED' | 'SUSPICIOUS' | 'NOTICE' {
  return group.blocked ? 'BLOCKED' : group.suspicious ? 'SUSPICIOUS' : 'NOTICE';
}

export function locationLabel(l: ReviewLocation): string {
  return l.kind === 'macro' ? `Macro “${l.macroId}”` : `${genericKeyLabel(l.position)} · ${layerLabel(l.layerIndex)}`;
}

/** The dialog's explanation of what the import holds and what happens to its flagged items. */
export function reviewText(review: ImportReview, groups: readonly ReviewGroup[]): string {
  const blocked = groups.filter((g) => g.blocked).length;
  const suspicious = groups.filter((g) => g.suspicious && !g.blocked).length;
  let out = `This import contains ${holdings(review)}. `;
  if (blocked > 0) out += `${countOf(blocked, 'item')} can’t be imported and will be left out. `;
  if (suspicious > 0) out += `${countOf(suspicious, 'item')} ${suspicious === 1 ? 'matches' : 'match'} patterns that need review before running. `;
  out += blocked > 0 ? 'Review the remaining items. Skip any item, or cancel the import.' : 'No items are blocked. Review each item, skip any item, or cancel the import.';
  return out;
}

/** Blocked groups are always skipped; the others when the user ticked them. */
export function skippedGroups(groups: readonly ReviewGroup[], ticked: ReadonlySet<string>): ReviewGroup[] {
  return groups.filter((g) => g.blocked || ticked.has(g.key));
}

export function applyLabel(skipped: number): string {
  return skipped > 0 ? `Apply import (skipping ${skipped})` : 'Apply import anyway';
}

function chainRunsMacro(chain: unknown, macroIds: ReadonlySet<string>): boolean {
  if (!isObject(chain)) return false;
  const runs = (action: unknown) => isObject(action) && action['kind'] === 'macro' && macroIds.has(text(action['macro_id']));
  const entries = [...(Array.isArray(chain['pre']) ? chain['pre'] : []), ...(Array.isArray(chain['post']) ? chain['post'] : [])];
  return runs(chain['primary']) || entries.some((e) => isObject(e) && runs(e['action']));
}

/**
 * The import without the skipped items: their macros, their bindings, and every binding whose chain
 * runs a skipped macro, so nothing is left pointing at a macro that is not there.
 */
export function withoutSkipped(doc: JsonObject, skipped: readonly ReviewGroup[]): JsonObject {
  const macroIds = new Set(skipped.flatMap((g) => (g.location.kind === 'macro' ? [g.location.macroId] : [])));
  const bindings = new Set(skipped.flatMap((g) => (g.location.kind === 'binding' ? [`${g.location.layerIndex}:${g.location.position}`] : [])));
  const layers = (Array.isArray(doc['layers']) ? doc['layers'] : []).map((layer) => {
    if (!isObject(layer) || !Array.isArray(layer['bindings'])) return layer;
    const kept = layer['bindings'].filter((b) => {
      if (!isObject(b)) return true;
      if (bindings.has(`${text(layer['index'])}:${text(b['position'])}`)) return false;
      return !chainRunsMacro(b['chain'], macroIds);
    });
    return { ...layer, bindings: kept };
  });
  const macros = Array.isArray(doc['macros']) ? doc['macros'].filter((m) => !(isObject(m) && macroIds.has(text(m['id'])))) : doc['macros'];
  return { ...doc, layers, ...(macros !== undefined && { macros }) };
}
