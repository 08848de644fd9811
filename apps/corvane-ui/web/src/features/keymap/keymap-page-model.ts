// The keymap page's rules: the layer views and the modifier keys that switch them, what a key,
// the knob or an aux button does now, why a selection cannot be saved, and the documents the
// editor writes for each kind of control.
import { auxControl } from '../devices/aux-controls';
import {
  actionLabel,
  isCustomized,
  keyIdToPosition,
  macroLegendName,
  overrideLegend,
  plainCharacterOf,
  stepsToChain,
  stepsToEntries,
  type AnyAction,
  type BindingChain,
  type ChainStep,
} from '../devices/adapt';
import { keyDisplayName, tallowmereKey, tallowmereKeys, type Legend } from '../devices/key-tables';
import { isFunctionLayer, readChain, withBinding, type JsonObject, type LayerView } from './document';

// ---- Layer views ----

export type LayerViewId = 'base' | 'shift' | 'control' | 'windows' | 'alt' | 'altgr' | 'shift-altgr' | 'fn';

interface ViewRow {
  id: LayerViewId;
  pc: string;
  mac: string | null;
  hint: string;
  macHint?: string;
  held: readonly string[];
  macHeld: readonly string[];
}

const SHIFTS = ['zxcv-shift-l', 'zxcv-shift-r'];
const VIEW_ROWS: readonly ViewRow[] = [
  { id: 'base', pc: 'Base', mac: 'Base', hint: 'Every key as printed.', held: [], macHeld: [] },
  {
    id: 'shift', pc: 'Shift', mac: 'Shift',
    hint: 'How every key prints with Shift held — a modifier view, not a true firmware layer.',
    held: SHIFTS, macHeld: SHIFTS,
  },
  {
    id: 'control', pc: 'Control', mac: 'Control', hint: 'How every key prints with Control held — a modifier view.',
    held: ['bot-control-l', 'bot-control-r'], macHeld: ['bot-control-l', 'bot-control-r'],
  },
  {
    id: 'windows', pc: 'Windows', mac: 'Command',
    hint: 'How every key prints with the Windows key held — a modifier view (Super on Linux).',
    macHint: 'How every key prints with Command (⌘) held — a modifier view.',
    held: ['bot-windows'], macHeld: ['bot-alt', 'bot-altgr'],
  },
  {
    id: 'alt', pc: 'Alt', mac: 'Option', hint: 'How every key prints with Alt held — a modifier view.',
    macHint: 'How every key prints with Option held — a modifier view, and the third glyph set.',
    held: ['bot-alt'], macHeld: ['bot-windows'],
  },
  {
    id: 'altgr', pc: 'Alt Gr', mac: null,
    hint: 'How every key prints with Alt Gr held — a modifier view, common for European symbols and the third glyph set.',
    held: ['bot-altgr'], macHeld: [],
  },
  {
    id: 'shift-altgr', pc: 'Shift + Alt Gr', mac: 'Shift + Option',
    hint: 'How every key prints with Shift and Alt Gr held together — the fourth glyph set on European layouts.',
    macHint: 'How every key prints with Shift and Option held together — the fourth glyph set.',
    held: [...SHIFTS, 'bot-altgr'], macHeld: [...SHIFTS, 'bot-windows'],
  },
  {
    id: 'fn', pc: 'Function', mac: 'Function', hint: 'A real firmware layer — the entire keymap reflows when Function is held.',
    held: ['bot-function'], macHeld: ['bot-function'],
  },
];

export const LAYER_NOTE = ' Tallowmere has Base and Function layers; custom layers aren’t supported.';

export interface LayerViewInfo {
  id: LayerViewId;
  name: string;
  hint: string;
  held: readonly string[];
}

/** The views offered for the host: a Mac names them its own way and has no Alt Gr view. */
export function layerViews(mac: boolean): LayerViewInfo[] {
  return VIEW_ROWS.flatMap((r) => {
    if (!mac) return [{ id: r.id, name: r.pc, hint: r.hint, held: r.held }];
    return r.mac === null ? [] : [{ id: r.id, name: r.mac, hint: r.macHint ?? r.hint, held: r.macHeld }];
  });
}

export function layerView(id: LayerViewId, mac: boolean): LayerViewInfo {
  return layerViews(mac).find((v) => v.id === id) ?? layerViews(mac)[0]!;
}

/** A host whose keyboard slot says it is a Mac (or an iPad) gets the Mac names. */
export function isMacHost(hostOs: string | null): boolean {
  return hostOs === 'macos' || hostOs === 'ios';
}

const PC_MODIFIER_VIEWS: Readonly<Record<string, LayerViewId>> = {
  Shift: 'shift', Control: 'control', Windows: 'windows', Alt: 'alt', 'Alt Gr': 'altgr', Function: 'fn',
};
const MAC_MODIFIER_VIEWS: Readonly<Record<string, LayerViewId>> = {
  Shift: 'shift', Control: 'control', Windows: 'alt', Alt: 'windows', 'Alt Gr': 'windows', Function: 'fn',
};
const MODIFIER_KEYS = new Set(['zxcv-shift-l', 'zxcv-shift-r', 'bot-control-l', 'bot-control-r', 'bot-windows', 'bot-alt', 'bot-altgr', 'bot-function']);

/** The view a click on a modifier key of the drawing switches to; none for every other key. */
export function viewOfModifierKey(keyId: string, mac: boolean): LayerViewId | undefined {
  const key = tallowmereKey(keyId);
  if (!MODIFIER_KEYS.has(keyId) || key === undefined) return undefined;
  const name = keyDisplayName(key).replace(/ \((Left|Right)\)$/, '');
  return (mac ? MAC_MODIFIER_VIEWS : PC_MODIFIER_VIEWS)[name];
}

/** The document layer a view edits: layer 0 for "base", the one named "function" for "fn", none for modifier views. */
export function editedLayerIndex(view: LayerViewId, layers: readonly LayerView[]): number | null {
  if (view === 'base') return 0;
  if (view === 'fn') return layers.find(isFunctionLayer)?.index ?? null;
  return null;
}

export function bindingAt(layers: readonly LayerView[], layerIndex: number | null, position: string): BindingChain | null {
  if (layerIndex === null) return null;
  return layers.find((l) => l.index === layerIndex)?.bindings.find((b) => b.position === position)?.chain ?? null;
}

// ---- Customised keys ----

export interface LayerMarks {
  customized: string[];
  legends: Record<string, string>;
}

/** The drawing keys a layer binds to something else than their default, and the legends of character keys among them. */
export function layerMarks(layers: readonly LayerView[], layerIndex: number | null, macroIds: ReadonlySet<string>): LayerMarks {
  const marks: LayerMarks = { customized: [], legends: {} };
  const layer = layerIndex === null ? undefined : layers.find((l) => l.index === layerIndex);
  for (const key of tallowmereKeys) {
    const position = keyIdToPosition(key.id);
    if (position === undefined) continue;
    const chain = layer?.bindings.find((b) => b.position === position)?.chain;
    if (!isCustomized(position, chain)) continue;
    marks.customized.push(key.id);
    const legend = overrideLegend(position, chain, macroIds);
    if (legend !== undefined) marks.legends[key.id] = legend;
  }
  return marks;
}

// ---- What a control does now ----

function withExtras(label: string, chain: BindingChain): string {
  const extras = chain.pre.length + chain.post.length;
  return extras > 0 ? `${label} +${extras}` : label;
}

function primaryLabel(primary: AnyAction, macroIds: ReadonlySet<string>): string {
  const a = primary as Record<string, unknown> & { kind: string };
  if (a.kind === 'keycode' && typeof a.key === 'string' && [...a.key].length === 1 && !(Array.isArray(a.modifiers) && a.modifiers.length > 0)) {
    return `Types ${a.key.toUpperCase()}`;
  }
  if (a.kind === 'macro') return macroLegendName(String(a.macro_id ?? ''), macroIds);
  return actionLabel(primary);
}

const FN_MACROS = new Set(['fn-zap', 'fn-pow', 'fn-bam']);

function legendTypes(legend: Legend | undefined): string | undefined {
  if (legend === undefined) return undefined;
  if (typeof legend !== 'string') return `Types ${legend.bottom}  ·  Shift → ${legend.top}`;
  return [...legend].length === 1 ? `Types ${legend.toUpperCase()}` : legend;
}

/** What the keyboard does for a key nobody has bound. */
export function printedDefault(keyId: string): string {
  const key = tallowmereKey(keyId);
  if (key === undefined) return 'Unassigned';
  const name = keyDisplayName(key);
  if (FN_MACROS.has(keyId)) return `Macro · ${name}`;
  if (keyId === 'fn-dnd') return 'Toggle focus session';
  if (keyId.startsWith('fn-')) return `Writer action · ${name}`;
  if (keyId === 'bot-space') return 'Types Space';
  return legendTypes(key.legend) ?? 'Unassigned';
}

/** The "Currently:" text of a key: its binding's label, else the printed default. */
export function currentlyText(keyId: string, chain: BindingChain | null, macroIds: ReadonlySet<string>): string {
  if (chain === null) return printedDefault(keyId);
  if (chain.primary === null) return withExtras('Unassigned', chain);
  return withExtras(primaryLabel(chain.primary, macroIds), chain);
}

/** An aux button does what is printed on it. */
export function auxCurrently(auxId: string): string {
  return auxControl(auxId)?.defaultBinding ?? 'Unassigned';
}

// ---- Knob and aux buttons ----

export type KnobInputId = 'rotateCW' | 'rotateCCW' | 'press' | 'tiltUp' | 'tiltDown' | 'tiltLeft' | 'tiltRight';

export const KNOB_INPUTS: readonly { id: KnobInputId; label: string; description: string; position: string }[] = [
  { id: 'rotateCW', label: 'Rotate ↻', description: 'Rotate clockwise', position: 'joystick-rotate-right' },
  { id: 'rotateCCW', label: 'Rotate ↺', description: 'Rotate counter-clockwise', position: 'joystick-rotate-left' },
  { id: 'press', label: 'Press', description: 'Press the knob in', position: 'joystick-click' },
  { id: 'tiltUp', label: 'Tilt ↑', description: 'Tilt up', position: 'joystick-up' },
  { id: 'tiltDown', label: 'Tilt ↓', description: 'Tilt down', position: 'joystick-down' },
  { id: 'tiltLeft', label: 'Tilt ←', description: 'Tilt left', position: 'joystick-left' },
  { id: 'tiltRight', label: 'Tilt →', description: 'Tilt right', position: 'joystick-right' },
];

/** The aux buttons that take hooks, and the keymap position of each. */
export const AUX_HOOK_POSITIONS: Readonly<Record<string, string>> = {
  'timer-start-stop': 'timer-start-stop',
  'timer-reset': 'timer-reset',
  'wordometer-start-stop': 'wordometer-toggle',
};

export type Selection = { kind: 'key'; keyId: string } | { kind: 'knob' } | { kind: 'aux'; auxId: string };

export function selectionOfAux(auxId: string): Selection {
  return auxId === 'knob' ? { kind: 'knob' } : { kind: 'aux', auxId };
}

/** How the editor names the selection: the key's name or legend, the control's name. */
export function selectionName(selection: Selection): string {
  if (selection.kind === 'knob') return auxControl('knob')?.name ?? 'Knob';
  if (selection.kind === 'aux') return auxControl(selection.auxId)?.name ?? selection.auxId;
  const key = tallowmereKey(selection.keyId);
  return key ? keyDisplayName(key) : 'Key';
}

const isControl = (s: Selection) => s.kind !== 'key';

export function editQuestion(selection: Selection): string {
  return `WHAT SHOULD THIS ${isControl(selection) ? 'CONTROL' : 'KEY'} DO?`;
}

export const NO_DEVICE_REASON = 'Connect a Tallowmere over USB to save keymap changes.';
export const WORDOMETER_RESET_REASON = 'The wordometer reset is mechanical. It can’t be rebound or given hooks.';
export const NOT_AVAILABLE_REASON = 'Saving this selection isn’t available yet.';

/** The position a selection saves to; none for what cannot be bound. */
export function positionOfSelection(selection: Selection, knobInput: KnobInputId): string | undefined {
  if (selection.kind === 'key') return keyIdToPosition(selection.keyId);
  if (selection.kind === 'knob') return KNOB_INPUTS.find((i) => i.id === knobInput)!.position;
  return AUX_HOOK_POSITIONS[selection.auxId];
}

/** Why the selection cannot be saved in this view, or null when it can. */
export function blockedReason(selection: Selection, args: { hasDevice: boolean; loaded: boolean; layerIndex: number | null; knobInput: KnobInputId }): string | null {
  if (!args.hasDevice) return NO_DEVICE_REASON;
  if (selection.kind === 'aux' && selection.auxId === 'wordometer-reset') return WORDOMETER_RESET_REASON;
  if (args.layerIndex === null) {
    const what = selection.kind === 'knob' ? 'bind the knob' : selection.kind === 'aux' ? 'add this button’s hooks' : 'edit a key’s binding';
    return `This is a modifier view — switch to the Base or Function layer to ${what}.`;
  }
  if (!args.loaded || positionOfSelection(selection, args.knobInput) === undefined) return NOT_AVAILABLE_REASON;
  return null;
}

export function fallbackNote(selection: Selection): string {
  return `Without Corvane running, this ${isControl(selection) ? 'control' : 'key'} falls back to its first key-combo step.`;
}

export function saveLabel(selection: Selection, saving: boolean): string {
  if (saving) return 'Saving…';
  return selection.kind === 'knob' ? 'Save input' : selection.kind === 'aux' ? 'Save hooks' : 'Save';
}

// ---- Writing ----

/** A key or a knob input: the steps become the binding's chain (first action primary, the rest after it). */
export function withSteps(doc: JsonObject, layerIndex: number, position: string, steps: readonly ChainStep[]): JsonObject {
  return withBinding(doc, layerIndex, position, stepsToChain(steps));
}

/** An aux button: its printed primary stays, the hooks before and after it are replaced. */
export function withHooks(doc: JsonObject, layerIndex: number, position: string, before: readonly ChainStep[], after: readonly ChainStep[]): JsonObject {
  const layer = (Array.isArray(doc['layers']) ? doc['layers'] : []).find((l) => (l as { index?: unknown } | null)?.index === layerIndex) as { bindings?: unknown } | undefined;
  const bindings = Array.isArray(layer?.bindings) ? layer.bindings : [];
  const current = bindings.find((b) => (b as { position?: unknown } | null)?.position === position) as { chain?: unknown } | undefined;
  const primary = readChain(current?.chain).primary;
  return withBinding(doc, layerIndex, position, { pre: stepsToEntries(before), primary, post: stepsToEntries(after) });
}

/** The steps "Reset to default" leaves a key with: its own character, else one empty key combo. */
export function keyResetSteps(keyId: string, makeId: () => string): ChainStep[] {
  const position = keyIdToPosition(keyId);
  const character = position === undefined ? undefined : plainCharacterOf(position);
  return [{ id: makeId(), type: 'keyCombo', value: character === undefined ? null : { modifiers: [], key: character } }];
}

// ---- Presets ----

export interface Preset {
  label: string;
  hint: string;
  steps(makeId: () => string): ChainStep[];
}

export const PRESETS: readonly Preset[] = [
  { label: 'Save', hint: 'Single key combo', steps: (id) => [{ id: id(), type: 'keyCombo', value: { modifiers: ['meta'], key: 's' } }] },
  {
    label: 'Find then focus',
    hint: 'Two actions, one key',
    steps: (id) => [
      { id: id(), type: 'writerAction', value: 'find' },
      { id: id(), type: 'wait', value: 80 },
      { id: id(), type: 'focus', value: { action: 'toggle' } },
    ],
  },
  {
    label: 'Quick sprint',
    hint: 'Reset wordometer, start timer, launch Tessarin',
    steps: (id) => [
      { id: id(), type: 'wordometer', value: 'reset' },
      { id: id(), type: 'timer', value: 'start' },
      { id: id(), type: 'wait', value: 100 },
      { id: id(), type: 'launchApp', value: '' },
    ],
  },
];

/** The presets a selection is offered: one-step ones only for the knob. */
export function presetsFor(selection: Selection): Preset[] {
  return selection.kind === 'knob' ? PRESETS.filter((p) => p.steps(() => '').length === 1) : [...PRESETS];
}

/** "p-" and six random base-36 characters. */
export function presetStepId(random: () => number = Math.random): string {
  let out = 'p-';
  for (let i = 0; i < 6; i++) out += Math.floor(random() * 36).toString(36);
  return out;
}

// ---- Key light ----

export interface KeyLight {
  h: number;
  s: number;
  v: number;
}

export const EDITING_LIGHT: KeyLight = { h: 0, s: 255, v: 191 };
export const SAVED_LIGHT: KeyLight = { h: 521, s: 230, v: 179 };
export const LIGHT_OFF: KeyLight = { h: 0, s: 0, v: 0 };

/** The matrix position that lights a drawing key. */
export function lightPositionOf(keyId: string): { row: number; col: number } | undefined {
  const key = tallowmereKey(keyId);
  return key ? { row: key.row, col: key.col } : undefined;
}
