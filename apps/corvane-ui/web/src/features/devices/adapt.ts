// Between the keymap editor and the Tallowmere drawing: keymap positions and drawing key ids,
// keymap actions and the chain steps the user edits, and the labels that describe actions.

// ---- Keymap model ----

export type KeymapAction =
  | { kind: 'keycode'; key: string; modifiers: string[] }
  | { kind: 'writer-action'; id: string }
  | { kind: 'macro'; macro_id: string }
  | { kind: 'layer-mod'; layer: number; mode: string }
  | { kind: 'timer-action'; id: string }
  | { kind: 'wordometer-action'; id: string }
  | { kind: 'media-key'; usage: string }
  | { kind: 'launcher-app'; target: string }
  | { kind: 'launcher-url'; url: string }
  | { kind: 'disabled' };

/** An action of a kind this program does not know, kept as the service sent it. */
export interface UnknownAction {
  kind: string;
  [field: string]: unknown;
}

export type AnyAction = KeymapAction | UnknownAction;

export interface ChainEntry {
  action: AnyAction;
  delay_ms: number;
}

export interface BindingChain {
  pre: ChainEntry[];
  primary: AnyAction | null;
  post: ChainEntry[];
}

export type LayerName = 'base' | 'fn';
export type LayerMode = 'momentary' | 'toggle' | 'oneShot' | 'tapHold';

export type ChainStep =
  | { id: string; type: 'keyCombo'; value: { modifiers: string[]; key: string } | null }
  | { id: string; type: 'wait'; value: number }
  | { id: string; type: 'writerAction'; value: string }
  | { id: string; type: 'macro'; value: string }
  | { id: string; type: 'media'; value: string }
  | { id: string; type: 'layer'; value: { mode: LayerMode; layer: LayerName } }
  | { id: string; type: 'focus'; value: { action?: string } }
  | { id: string; type: 'timer'; value: string }
  | { id: string; type: 'wordometer'; value: string }
  | { id: string; type: 'launchApp'; value: string }
  | { id: string; type: 'openUrl'; value: string }
  | { id: string; type: 'disabled'; value: null };

export type StepType = ChainStep['type'];

/** A table's own entry: names like "constructor" must not find inherited members. */
export const own = <T>(table: Readonly<Record<string, T>>, key: unknown): T | undefined =>
  typeof key === 'string' && Object.hasOwn(table, key) ? table[key] : undefined;

// ---- Positions ↔ drawing keys ----

const letters = (s: string) => [...s];

const POSITION_PAIRS: readonly (readonly [string, string | null])[] = [
  ['top-escape', 'fn-escape'],
  ['top-back', 'fn-back'],
  ['top-forward', 'fn-forward'],
  ['top-find', 'fn-find'],
  ['top-replace', 'fn-replace'],
  ['top-reload', 'fn-reload'],
  ['top-document-top', 'fn-top'],
  ['top-document-bottom', 'fn-bottom'],
  ['top-paragraph-up', 'fn-para-up'],
  ['top-paragraph-down', 'fn-para-down'],
  ['top-print', 'fn-print'],
  ['top-undo', 'fn-undo'],
  ['top-redo', 'fn-redo'],
  ['top-dnd', 'fn-dnd'],
  ['top-zap', 'fn-zap'],
  ['top-pow', 'fn-pow'],
  ['top-bam', 'fn-bam'],
  ...['num-grave', ...letters('1234567890').map((d) => `num-${d}`), 'num-minus'].map((p) => [p, p] as const),
  ['num-equals', 'num-equal'],
  ['num-backspace', 'num-backspace'],
  ['tab', 'qwe-tab'],
  ...letters('qwertyuiop').map((c) => [c, `qwe-${c}`] as const),
  ['left-bracket', 'qwe-lbrace'],
  ['right-bracket', 'qwe-rbrace'],
  ['backslash', 'qwe-backslash'],
  ['caps-lock', 'home-caps'],
  ...letters('asdfghjkl').map((c) => [c, `home-${c}`] as const),
  ['semicolon', 'home-semi'],
  ['quote', 'home-quote'],
  ['enter', 'home-return'],
  ['left-shift', 'zxcv-shift-l'],
  ...[...letters('zxcvbnm'), 'comma', 'period', 'slash'].map((c) => [c, `zxcv-${c}`] as const),
  ['right-shift', 'zxcv-shift-r'],
  ['left-control', 'bot-control-l'],
  ['left-meta', 'bot-windows'],
  ['left-alt', 'bot-alt'],
  ['space', 'bot-space'],
  ['right-alt', 'bot-altgr'],
  ['function', 'bot-function'],
  ['special', 'bot-special'],
  ['right-meta', 'bot-control-r'],
  ...['insert', 'delete', 'home', 'end', 'page-up', 'page-down'].map((n) => [n, `nav-${n}`] as const),
  ['arrow-up', 'nav-up'],
  ['arrow-down', 'nav-down'],
  ['arrow-left', 'nav-left'],
  ['arrow-right', 'nav-right'],
  // The knob and the aux buttons have no key on the drawing.
  ...[
    'joystick-click',
    'joystick-rotate-right',
    'joystick-rotate-left',
    'joystick-up',
    'joystick-down',
    'joystick-left',
    'joystick-right',
    'timer-start-stop',
    'timer-reset',
    'wordometer-toggle',
  ].map((p) => [p, null] as const),
];

/** Every keymap position of the Tallowmere, in the order above. */
export const KEYMAP_POSITIONS: readonly string[] = POSITION_PAIRS.map(([p]) => p);

const keyOfPosition = new Map(POSITION_PAIRS);
const positionOfKey = new Map(POSITION_PAIRS.flatMap(([p, k]) => (k === null ? [] : [[k, p] as const])));

/** The drawing's key id of a keymap position; none for the knob, the aux buttons and unknown positions. */
export function positionToKeyId(position: string): string | undefined {
  return keyOfPosition.get(position) ?? undefined;
}

export function keyIdToPosition(keyId: string): string | undefined {
  return positionOfKey.get(keyId);
}

// ---- Keys: plain characters and defaults ----

const PUNCTUATION: Readonly<Record<string, string>> = {
  grave: '`',
  minus: '-',
  equals: '=',
  'left-bracket': '[',
  'right-bracket': ']',
  backslash: '\\',
  semicolon: ';',
  quote: "'",
  comma: ',',
  period: '.',
  slash: '/',
};

/** Key names that mean the same key, as the editor's capture, the recorder and the defaults write them. */
const KEY_SYNONYMS: Readonly<Record<string, string>> = {
  ...Object.fromEntries(Object.entries(PUNCTUATION).map(([name, ch]) => [ch, name])),
  equal: 'equals',
  return: 'enter',
  esc: 'escape',
  ' ': 'space',
  '↑': 'arrow-up',
  '↓': 'arrow-down',
  '←': 'arrow-left',
  '→': 'arrow-right',
  up: 'arrow-up',
  down: 'arrow-down',
  left: 'arrow-left',
  right: 'arrow-right',
  pageup: 'page-up',
  pagedown: 'page-down',
  'right-meta': 'right-control',
};

function canonicalKey(key: string): string {
  const lower = key.length === 1 ? key.toLowerCase() : key.trim().toLowerCase();
  return KEY_SYNONYMS[lower] ?? lower;
}

function sameKey(a: string, b: string): boolean {
  return canonicalKey(a) === canonicalKey(b);
}

/** The position's name within its row: "num-1" is the key 1, "num-minus" the key minus. */
function keyNameOfPosition(position: string): string {
  return position.startsWith('num-') ? position.slice(4) : position;
}

/** The character a position prints when nothing is bound: digits, letters and punctuation. */
export function plainCharacterOf(position: string): string | undefined {
  const name = keyNameOfPosition(position);
  if (/^[a-z0-9]$/.test(name)) return name;
  return PUNCTUATION[name];
}

const DEFAULT_KEYCODE_NAMES = new Set([
  'enter',
  'escape',
  'backspace',
  'tab',
  'space',
  'caps-lock',
  ...Array.from({ length: 16 }, (_, i) => `f${i + 1}`),
  'insert',
  'delete',
  'home',
  'end',
  'page-up',
  'page-down',
  'arrow-up',
  'arrow-down',
  'arrow-left',
  'arrow-right',
  'left-shift',
  'right-shift',
  'left-control',
  'right-control',
  'left-alt',
  'right-alt',
  'left-meta',
]);

/** The key a position sends by default; function-row keys, the knob and the aux buttons have none. */
export function defaultKeycodeOf(position: string): string | undefined {
  if (position === 'right-meta') return 'right-control';
  if (plainCharacterOf(position) !== undefined) return keyNameOfPosition(position);
  const name = keyNameOfPosition(position);
  return DEFAULT_KEYCODE_NAMES.has(name) ? name : undefined;
}

const furtherSteps = (chain: BindingChain) => chain.pre.length + chain.post.length;

/** Whether a bound chain does something else than the key's own default. */
export function isCustomized(position: string, chain: BindingChain | null | undefined): boolean {
  if (!chain) return false;
  if (chain.primary === null && furtherSteps(chain) === 0) return false;
  const primary = chain.primary;
  if (furtherSteps(chain) > 0 || primary === null || primary.kind !== 'keycode') return true;
  const { key, modifiers } = primary as { key?: unknown; modifiers?: unknown };
  if (Array.isArray(modifiers) && modifiers.length > 0) return true;
  const fallback = defaultKeycodeOf(position);
  return fallback === undefined || typeof key !== 'string' || !sameKey(key, fallback);
}

// ---- Labels ----

const MODIFIER_SYMBOLS: Readonly<Record<string, string>> = {
  meta: '⌘',
  cmd: '⌘',
  ctrl: '⌃',
  control: '⌃',
  alt: '⌥',
  option: '⌥',
  shift: '⇧',
};

export const MEDIA_LABELS: Readonly<Record<string, string>> = {
  'play-pause': 'Play / Pause',
  stop: 'Stop',
  'next-track': 'Next track',
  'prev-track': 'Previous track',
  'fast-forward': 'Fast-forward',
  rewind: 'Rewind',
  eject: 'Eject',
  mute: 'Mute',
  'volume-up': 'Volume up',
  'volume-down': 'Volume down',
  'brightness-up': 'Brightness up',
  'brightness-down': 'Brightness down',
};

/** "navigateBack" → "Navigate back"; "-" and "_" read as blanks. */
export function readableId(id: string): string {
  const words = id.replace(/([a-z])([A-Z])/g, '$1 $2').replace(/[-_]/g, ' ').toLowerCase();
  return words.charAt(0).toUpperCase() + words.slice(1);
}

const text = (v: unknown) => (typeof v === 'string' || typeof v === 'number' ? String(v) : '');

export function keyComboLabel(modifiers: readonly string[], key: string): string {
  const symbols = modifiers.map((m) => MODIFIER_SYMBOLS[m] ?? m).join('');
  const shown = [...key].length === 1 ? key.toUpperCase() : key;
  return symbols === '' ? shown : `${symbols} ${shown}`;
}

export function actionLabel(action: AnyAction): string {
  // Pasted files reach here too: anything that is not an action reads as an unknown one.
  const a = (action !== null && typeof action === 'object' ? action : { kind: text(action) }) as Record<string, unknown> & { kind: string };
  switch (a.kind) {
    case 'keycode': {
      const modifiers = Array.isArray(a.modifiers) ? (a.modifiers as unknown[]).map(text) : [];
      const key = text(a.key);
      if (modifiers.length === 0 && key === 'special') return 'Console';
      if (modifiers.length === 0 && key === 'function') return 'Function';
      return keyComboLabel(modifiers, key);
    }
    case 'macro':
      return 'Macro';
    case 'layer-mod':
      return `Layer ${text(a.layer)} · ${text(a.mode)}`;
    case 'writer-action':
      return readableId(text(a.id));
    case 'launcher-app':
      return `Launch ${text(a.target)}`;
    case 'launcher-url':
      return 'Open URL';
    case 'timer-action':
      return `Timer · ${text(a.id)}`;
    case 'wordometer-action':
      return `Wordometer · ${text(a.id)}`;
    case 'media-key':
      return MEDIA_LABELS[text(a.usage)] ?? text(a.usage);
    case 'disabled':
      return 'Off';
    default:
      return `Unknown action (${text(a.kind)})`;
  }
}

/** The primary action's label, with " +n" for n further entries; empty without a primary. */
export function chainLabel(chain: BindingChain): string {
  if (chain.primary === null) return '';
  const more = furtherSteps(chain);
  return more > 0 ? `${actionLabel(chain.primary)} +${more}` : actionLabel(chain.primary);
}

export function layerLabel(layer: number): string {
  if (layer === 0) return 'Base layer';
  if (layer === 1) return 'Function layer';
  return `App layer ${layer}`;
}

/**
 * How a macro a binding runs is named on the drawing: "Macro 3" for "macro-3", the id's rest after
 * "macro-" otherwise, and "Macro" when the document does not hold it.
 */
export function macroLegendName(id: string, knownMacroIds?: ReadonlySet<string>): string {
  if (knownMacroIds !== undefined && !knownMacroIds.has(id)) return 'Macro';
  if (/^macro-\d+$/.test(id)) return `Macro ${id.slice(6)}`;
  if (id.startsWith('macro-')) return id.slice(6) || 'Macro';
  return id;
}

/**
 * What a remapped character key shows on the drawing instead of its printed legend; none for
 * keys without a plain character and for a binding that is that same character.
 */
export function overrideLegend(
  position: string,
  chain: BindingChain | null | undefined,
  knownMacroIds?: ReadonlySet<string>,
): string | undefined {
  const plain = plainCharacterOf(position);
  if (plain === undefined || !chain || chain.primary === null) return undefined;
  const primary = chain.primary as Record<string, unknown> & { kind: string };
  const more = furtherSteps(chain);
  if (primary.kind === 'keycode' && more === 0) {
    const modifiers = Array.isArray(primary.modifiers) ? primary.modifiers : [];
    if (modifiers.length === 0 && typeof primary.key === 'string' && sameKey(primary.key, plain)) return undefined;
  }
  if (primary.kind === 'macro') {
    const name = macroLegendName(text(primary.macro_id), knownMacroIds);
    return more > 0 ? `${name} +${more}` : name;
  }
  return chainLabel(chain);
}

// ---- Key names: the editor's capture and the document ----

// The chain editor's capture stores some keys in display form ("Return", "Esc", "Space", "↑");
// the document and the keyboard name them "enter", "escape", "space", "arrow-up". Steps are
// written with the document's names and read back into the capture's.
const CAPTURE_TO_DOCUMENT: Readonly<Record<string, string>> = {
  '↑': 'arrow-up',
  '↓': 'arrow-down',
  '←': 'arrow-left',
  '→': 'arrow-right',
  Return: 'enter',
  Esc: 'escape',
  ' ': 'space',
};

const DOCUMENT_TO_CAPTURE: Readonly<Record<string, string>> = Object.fromEntries(
  [...Object.entries(CAPTURE_TO_DOCUMENT).filter(([k]) => k !== ' '), ['Space', 'space']].map(([shown, name]) => [name, shown]),
);

/**
 * The document's name of a step's key: one character lower-cased, the capture's own forms
 * translated, any other name lower-cased with its words joined by "-" ("PageDown" → "page-down").
 */
export function documentKeyName(stepKey: string): string {
  const named = own(CAPTURE_TO_DOCUMENT, stepKey);
  if (named !== undefined) return named;
  if ([...stepKey].length === 1) return stepKey.toLowerCase();
  return stepKey.replace(/([a-z0-9])([A-Z])/g, '$1-$2').toLowerCase();
}

// Names whose words start with a letter come back as one capitalised word each, which
// documentKeyName turns into the same name again; anything else stays as the document has it.
const KEY_WORDS = /^[a-z][a-z0-9]*(-[a-z][a-z0-9]*)*$/;

/** The capture's form of a document key name: the inverse of documentKeyName on its names. */
export function stepKeyName(documentKey: string): string {
  const shown = own(DOCUMENT_TO_CAPTURE, documentKey);
  if (shown !== undefined) return shown;
  if ([...documentKey].length === 1 || !KEY_WORDS.test(documentKey)) return documentKey;
  const words = documentKey
    .split('-')
    .map((w) => w[0]!.toUpperCase() + w.slice(1))
    .join('');
  // A one-letter word runs into the next ("e-n" → "EN"), which would be written back as "en".
  return documentKeyName(words) === documentKey ? words : documentKey;
}

export type StepModifier = 'meta' | 'ctrl' | 'alt' | 'shift';
export const STEP_MODIFIERS: readonly StepModifier[] = ['meta', 'ctrl', 'alt', 'shift'];

const MODIFIER_NAMES: Readonly<Record<string, StepModifier>> = {
  cmd: 'meta',
  meta: 'meta',
  ctrl: 'ctrl',
  control: 'ctrl',
  alt: 'alt',
  option: 'alt',
  shift: 'shift',
};

/** Step modifiers from any list: "cmd" reads as "meta", synonyms as their names, once each, in step order. */
export function stepModifiers(value: unknown): StepModifier[] {
  const names = new Set((Array.isArray(value) ? value : []).map((m) => own(MODIFIER_NAMES, m)));
  return STEP_MODIFIERS.filter((m) => names.has(m));
}

// ---- Steps ↔ chains ----

export const WAIT_MAX_MS = 60000;

/** A wait's milliseconds: a whole number within 0..60000, 0 when not a number. */
export function clampWait(value: unknown): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  if (!Number.isFinite(n)) return 0;
  return Math.min(WAIT_MAX_MS, Math.max(0, Math.round(n)));
}

type StepValue<T extends StepType> = Extract<ChainStep, { type: T }>['value'];

/** The value a step of a type starts with; a macro step takes the first macro offered. */
export function defaultStepValue<T extends StepType>(type: T, firstMacro?: string): StepValue<T> {
  const defaults: { [K in StepType]: StepValue<K> } = {
    keyCombo: null,
    wait: 100,
    writerAction: 'undo',
    macro: firstMacro ?? '',
    media: 'play-pause',
    layer: { mode: 'momentary', layer: 'fn' },
    focus: { action: 'toggle' },
    timer: 'start',
    wordometer: 'reset',
    launchApp: '',
    openUrl: '',
    disabled: null,
  };
  return structuredClone(defaults[type]) as unknown as StepValue<T>;
}

let newStepCounter = 0;

/** A step the user adds: "s-new-" and a running number, with its type's default value. */
export function newStep(type: StepType, firstMacro?: string): ChainStep {
  newStepCounter += 1;
  return { id: `s-new-${newStepCounter}`, type, value: defaultStepValue(type, firstMacro) } as ChainStep;
}

let adaptCounter = 0;

/** Ids for steps made from actions: "s-adapt-" and a running number. */
export function nextAdaptId(): string {
  adaptCounter += 1;
  return `s-adapt-${adaptCounter}`;
}

const LAYER_NUMBERS: Readonly<Record<LayerName, number>> = { base: 0, fn: 1 };
const MODE_TO_ACTION: Readonly<Record<LayerMode, string>> = {
  momentary: 'momentary',
  toggle: 'toggle',
  oneShot: 'one-shot',
  tapHold: 'tap-hold',
};
const MODE_TO_STEP: Readonly<Record<string, LayerMode>> = {
  momentary: 'momentary',
  toggle: 'toggle',
  'one-shot': 'oneShot',
  'tap-hold': 'tapHold',
};
const TIMER_TO_ACTION: Readonly<Record<string, string>> = { start: 'start', pause: 'start', reset: 'reset', cycleMode: 'cycle-mode' };
const TIMER_TO_STEP: Readonly<Record<string, string>> = { start: 'start', reset: 'reset', 'cycle-mode': 'cycleMode' };
const WORDOMETER_TO_ACTION: Readonly<Record<string, string>> = {
  reset: 'reset',
  setTarget: 'set-target',
  toggleDisplay: 'toggle-display',
};
const WORDOMETER_TO_STEP: Readonly<Record<string, string>> = {
  reset: 'reset',
  'set-target': 'setTarget',
  'toggle-display': 'toggleDisplay',
};

const WRITER_PREFIX = 'writer.';
const FOCUS_PREFIX = 'quillmoor.focus.';


const blank = (v: unknown) => typeof v !== 'string' || v.trim() === '';

/** The action a step stands for; none for waits and for steps without a usable value. */
export function stepToAction(step: ChainStep): KeymapAction | undefined {
  switch (step.type) {
    case 'keyCombo': {
      const v = step.value;
      if (v === null || typeof v !== 'object' || blank(v.key)) return undefined;
      return { kind: 'keycode', key: documentKeyName(v.key), modifiers: stepModifiers(v.modifiers).map((m) => (m === 'meta' ? 'cmd' : m)) };
    }
    case 'wait':
      return undefined;
    case 'writerAction':
      return blank(step.value) ? undefined : { kind: 'writer-action', id: WRITER_PREFIX + step.value };
    case 'macro':
      return blank(step.value) ? undefined : { kind: 'macro', macro_id: step.value };
    case 'media':
      return blank(step.value) ? undefined : { kind: 'media-key', usage: step.value };
    case 'layer': {
      const v = step.value ?? { mode: 'momentary', layer: 'fn' };
      return { kind: 'layer-mod', layer: own(LAYER_NUMBERS, v.layer) ?? 1, mode: own(MODE_TO_ACTION, v.mode) ?? 'momentary' };
    }
    case 'focus': {
      const action = step.value?.action;
      return { kind: 'writer-action', id: FOCUS_PREFIX + (blank(action) ? 'toggle' : action) };
    }
    case 'timer':
      return { kind: 'timer-action', id: own(TIMER_TO_ACTION, step.value) ?? 'start' };
    case 'wordometer':
      return { kind: 'wordometer-action', id: own(WORDOMETER_TO_ACTION, step.value) ?? 'reset' };
    case 'launchApp':
      return blank(step.value) ? undefined : { kind: 'launcher-app', target: step.value };
    case 'openUrl':
      return blank(step.value) ? undefined : { kind: 'launcher-url', url: step.value };
    case 'disabled':
      return { kind: 'disabled' };
    default:
      return undefined;
  }
}

/** The step that edits an action; an action of an unknown kind becomes a writer-action step carrying the kind. */
export function actionToStep(action: AnyAction, nextId: () => string = nextAdaptId): ChainStep {
  const id = nextId();
  const a = action as Record<string, unknown> & { kind: string };
  switch (a.kind) {
    case 'keycode': {
      return { id, type: 'keyCombo', value: { modifiers: stepModifiers(a.modifiers), key: stepKeyName(text(a.key)) } };
    }
    case 'writer-action': {
      const full = text(a.id);
      if (full.startsWith(FOCUS_PREFIX)) return { id, type: 'focus', value: { action: full.slice(FOCUS_PREFIX.length) } };
      return { id, type: 'writerAction', value: full.startsWith(WRITER_PREFIX) ? full.slice(WRITER_PREFIX.length) : full };
    }
    case 'macro':
      return { id, type: 'macro', value: text(a.macro_id) };
    case 'layer-mod':
      return { id, type: 'layer', value: { mode: own(MODE_TO_STEP, a.mode) ?? 'momentary', layer: a.layer === 0 ? 'base' : 'fn' } };
    case 'timer-action':
      return { id, type: 'timer', value: own(TIMER_TO_STEP, a.id) ?? 'start' };
    case 'wordometer-action':
      return { id, type: 'wordometer', value: own(WORDOMETER_TO_STEP, a.id) ?? 'reset' };
    case 'media-key':
      return { id, type: 'media', value: text(a.usage) };
    case 'launcher-app':
      return { id, type: 'launchApp', value: text(a.target) };
    case 'launcher-url':
      return { id, type: 'openUrl', value: text(a.url) };
    case 'disabled':
      return { id, type: 'disabled', value: null };
    default:
      return { id, type: 'writerAction', value: a.kind };
  }
}

/**
 * Waits fold into the delay of the next action; steps that stand for nothing are dropped without
 * resetting that delay, and waits after the last action are dropped. A delay is at most what one
 * wait may hold: a longer one would come back as a single wait that is capped on the next save.
 */
export function stepsToEntries(steps: readonly ChainStep[]): ChainEntry[] {
  const entries: ChainEntry[] = [];
  let delay = 0;
  for (const step of steps) {
    if (step.type === 'wait') {
      delay = Math.min(WAIT_MAX_MS, delay + clampWait(step.value));
      continue;
    }
    const action = stepToAction(step);
    if (action === undefined) continue;
    entries.push({ action, delay_ms: delay });
    delay = 0;
  }
  return entries;
}

/** The first action becomes the primary (its delay dropped), the rest run after it. */
export function stepsToChain(steps: readonly ChainStep[]): BindingChain {
  const [first, ...rest] = stepsToEntries(steps);
  return { pre: [], primary: first?.action ?? null, post: rest };
}

export function entriesToSteps(entries: readonly ChainEntry[], nextId: () => string = nextAdaptId): ChainStep[] {
  return entries.flatMap((entry): ChainStep[] => {
    const delay = Number(entry.delay_ms);
    const wait: ChainStep[] = delay > 0 ? [{ id: nextId(), type: 'wait', value: delay }] : [];
    return [...wait, actionToStep(entry.action, nextId)];
  });
}

export function chainToSteps(chain: BindingChain, nextId: () => string = nextAdaptId): ChainStep[] {
  return [
    ...entriesToSteps(chain.pre, nextId),
    ...(chain.primary !== null ? [actionToStep(chain.primary, nextId)] : []),
    ...entriesToSteps(chain.post, nextId),
  ];
}
