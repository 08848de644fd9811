// The generic layered keymap editor's rules: layers added and renamed, what a key shows on a
// layer (its own binding, else the base layer's), the picker's answers, and what writing or
// resetting a binding does to the document.
import { readLayers, withBinding, type AnyAction, type BindingChain, type JsonObject, type LayerView, type MacroRecord } from './document';
import { macroSummary } from '../macros/macro-model';

export const MAX_LAYERS = 8;
const EMPTY_CHAIN: BindingChain = { pre: [], primary: null, post: [] };

/** The document with a layer appended, while it has fewer than 8. */
export function withAddedLayer(doc: JsonObject): JsonObject {
  const layers = Array.isArray(doc['layers']) ? doc['layers'] : [];
  if (layers.length >= MAX_LAYERS) return doc;
  return { ...doc, layers: [...layers, { index: layers.length, name: `Layer ${layers.length}`, bindings: [] }] };
}

/** The new name of a layer: the trimmed text, none when blank. */
export function layerNameToCommit(text: string): string | null {
  const name = text.trim();
  return name === '' ? null : name;
}

export function withRenamedLayer(doc: JsonObject, index: number, name: string): JsonObject {
  const layers = (Array.isArray(doc['layers']) ? doc['layers'] : []).map((l) =>
    l !== null && typeof l === 'object' && (l as { index?: unknown }).index === index ? { ...(l as object), name } : l,
  );
  return { ...doc, layers };
}

export function layerTabHint(layer: LayerView): string {
  return `Layer ${layer.index}: ${layer.name} (double-click to rename)`;
}

/** A key's chain on a layer; on layers above 0 a key without its own binding shows the base layer's. */
export function shownChain(layers: readonly LayerView[], layerIndex: number, position: string): BindingChain | null {
  const own = layers.find((l) => l.index === layerIndex)?.bindings.find((b) => b.position === position)?.chain;
  if (own) return own;
  if (layerIndex === 0) return null;
  return layers.find((l) => l.index === 0)?.bindings.find((b) => b.position === position)?.chain ?? null;
}

const text = (v: unknown) => (typeof v === 'string' || typeof v === 'number' ? String(v) : '');

/** What a key of the grid shows for its primary action. */
export function primaryText(action: AnyAction | null, macros: readonly MacroRecord[]): string {
  if (action === null) return 'Unbound';
  const a = action as Record<string, unknown> & { kind: string };
  switch (a.kind) {
    case 'writer-action':
      return text(a.id);
    case 'keycode':
      return [...(Array.isArray(a.modifiers) ? a.modifiers.map(text) : []), text(a.key)].join('+');
    case 'macro':
      return `→ ${macroSummary(macros.find((m) => m.id === a.macro_id))}`;
    case 'layer-mod':
      return `→ L${text(a.layer)} (${text(a.mode)})`;
    case 'launcher-app':
      return `Launch: ${text(a.target)}`;
    case 'launcher-url':
      return `Open URL: ${text(a.url)}`;
    case 'timer-action':
      return `Timer: ${text(a.id)}`;
    case 'wordometer-action':
      return `Wordometer: ${text(a.id)}`;
    case 'media-key':
      return `Media: ${text(a.usage)}`;
    case 'disabled':
      return 'Does nothing';
    default:
      return `Unknown (${a.kind})`;
  }
}

export type PickerModifier = 'shift' | 'ctrl' | 'alt' | 'meta';
export const PICKER_MODIFIERS: readonly PickerModifier[] = ['shift', 'ctrl', 'alt', 'meta'];

/** The picker's key combo: modifiers in the order shift, ctrl, alt, meta. */
export function keycodeAction(key: string, modifiers: ReadonlySet<PickerModifier>): AnyAction {
  return { kind: 'keycode', key, modifiers: PICKER_MODIFIERS.filter((m) => modifiers.has(m)) };
}

/** "Will fire: shift+ctrl+a". */
export function willFire(key: string, modifiers: ReadonlySet<PickerModifier>): string {
  return `Will fire: ${[...PICKER_MODIFIERS.filter((m) => modifiers.has(m)), key].join('+')}`;
}

export const LAYER_MODES = [
  { value: 'momentary', label: 'Momentary', hint: 'Layer is active while held; releases when you let go.' },
  { value: 'toggle', label: 'Toggle', hint: 'Tap to switch the layer on; tap again to switch off.' },
  { value: 'one-shot', label: 'One-Shot', hint: 'Tap to activate the layer for the next single keypress.' },
  { value: 'tap-hold', label: 'Tap-Hold', hint: 'Tap fires the underlying keycode; hold activates the layer.' },
] as const;

/** The layers a layer-mod key may target: every other one, by index. */
export function layerTargets(layers: readonly LayerView[], current: number): { value: number; label: string }[] {
  return [...layers].filter((l) => l.index !== current).sort((a, b) => a.index - b.index).map((l) => ({ value: l.index, label: `L${l.index} — ${l.name}` }));
}

/** The document with the position's binding set to one primary action. */
export function withPrimary(doc: JsonObject, layerIndex: number, position: string, action: AnyAction): JsonObject {
  return withBinding(doc, layerIndex, position, { pre: [], primary: action, post: [] });
}

/** "Reset to default": layers above 0 copy the base layer's chain (or an empty one); layer 0 is emptied. */
export function withResetBinding(doc: JsonObject, layerIndex: number, position: string): JsonObject {
  const base = layerIndex === 0 ? null : shownChain(readLayers(doc), 0, position);
  return withBinding(doc, layerIndex, position, base ?? EMPTY_CHAIN);
}
