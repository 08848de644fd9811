// The step list in which a chain is edited, and its conversions to chain entries and binding
// chains and back. Waits are not actions: they fold into the delay of the next action.
import { isObject, own, type BindingChain, type ChainEntry, type KeymapAction } from './document';
import { documentKeyName, stepKeyName } from './key-names';

export type StepModifier = 'meta' | 'ctrl' | 'alt' | 'shift';
export const STEP_MODIFIERS: readonly StepModifier[] = ['meta', 'ctrl', 'alt', 'shift'];

export interface KeyComboValue {
  modifiers: StepModifier[];
  key: string;
}

export type LayerMode = 'momentary' | 'toggle' | 'oneShot' | 'tapHold';
export type TimerValue = 'start' | 'pause' | 'reset' | 'cycleMode';
export type WordometerValue = 'reset' | 'setTarget' | 'toggleDisplay';

export interface StepValues {
  keyCombo: KeyComboValue | null;
  wait: number;
  writerAction: string;
  macro: string;
  media: string;
  layer: { mode: LayerMode; layer: 'base' | 'fn' };
  focus: { action?: string };
  timer: TimerValue;
  wordometer: WordometerValue;
  launchApp: string;
  openUrl: string;
  disabled: null;
}

export type StepType = keyof StepValues;

export type ChainStep = { [T in StepType]: { id: string; type: T; value: StepValues[T] } }[StepType];

export const STEP_TYPES: readonly StepType[] = [
  'keyCombo', 'writerAction', 'macro', 'media', 'wait', 'layer', 'focus', 'timer', 'wordometer', 'launchApp', 'openUrl', 'disabled',
];

export const WAIT_MAX_MS = 60000;

/** Ids for new steps: "<prefix><n>" from a running counter. */
export function counterIds(prefix: string): () => string {
  let n = 0;
  return () => `${prefix}${++n}`;
}

const adaptIds = counterIds('s-adapt-');
const newStepIds = counterIds('s-new-');

export function defaultStepValue<T extends StepType>(type: T, firstMacro?: string): StepValues[T] {
  const defaults: StepValues = {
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
  return structuredClone(defaults[type]);
}

export function newStep<T extends StepType>(type: T, options: { firstMacro?: string; id?: () => string } = {}): ChainStep {
  return { id: (options.id ?? newStepIds)(), type, value: defaultStepValue(type, options.firstMacro) } as ChainStep;
}

/** A wait's milliseconds: a whole number within 0..60000, 0 when not a number. */
export function clampWait(value: unknown): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  if (!Number.isFinite(n)) return 0;
  return Math.min(WAIT_MAX_MS, Math.max(0, Math.round(n)));
}

const str = (v: unknown) => (typeof v === 'string' ? v : '');

/** Step modifiers from any list: "cmd" reads as "meta", synonyms as their names, in step order. */
export function stepModifiers(value: unknown): StepModifier[] {
  const names = new Set<StepModifier>();
  const synonyms: Record<string, StepModifier> = { cmd: 'meta', meta: 'meta', ctrl: 'ctrl', control: 'ctrl', alt: 'alt', option: 'alt', shift: 'shift' };
  for (const m of Array.isArray(value) ? value : []) {
    const name = own(synonyms, m);
    if (name) names.add(name);
  }
  return STEP_MODIFIERS.filter((m) => names.has(m));
}

const kebab = (camel: string) => camel.replace(/([a-z])([A-Z])/g, '$1-$2').toLowerCase();

const LAYER_MODES: Record<string, LayerMode> = { momentary: 'momentary', toggle: 'toggle', 'one-shot': 'oneShot', 'tap-hold': 'tapHold' };
const TIMER_TO_ACTION: Record<TimerValue, string> = { start: 'start', pause: 'start', reset: 'reset', cycleMode: 'cycle-mode' };
const TIMER_FROM_ACTION: Record<string, TimerValue> = { start: 'start', reset: 'reset', 'cycle-mode': 'cycleMode' };
const WORDOMETER_TO_ACTION: Record<WordometerValue, string> = { reset: 'reset', setTarget: 'set-target', toggleDisplay: 'toggle-display' };
const WORDOMETER_FROM_ACTION: Record<string, WordometerValue> = { reset: 'reset', 'set-target': 'setTarget', 'toggle-display': 'toggleDisplay' };
const FOCUS_PREFIX = 'quillmoor.focus.';
const WRITER_PREFIX = 'writer.';

/** The action a step stands for, or null for waits and steps that convert to nothing. */
export function stepToAction(step: ChainStep): KeymapAction | null {
  switch (step.type) {
    case 'keyCombo': {
      const v = step.value;
      if (!isObject(v) || str(v.key) === '') return null;
      return { kind: 'keycode', key: documentKeyName(v.key), modifiers: stepModifiers(v.modifiers).map((m) => (m === 'meta' ? 'cmd' : m)) };
    }
    case 'wait':
      return null;
    case 'writerAction':
      return { kind: 'writer-action', id: WRITER_PREFIX + str(step.value) };
    case 'macro':
      return str(step.value) === '' ? null : { kind: 'macro', macro_id: step.value };
    case 'media':
      return { kind: 'media-key', usage: str(step.value) };
    case 'layer': {
      const v = isObject(step.value) ? step.value : { mode: 'momentary', layer: 'fn' };
      return { kind: 'layer-mod', layer: v.layer === 'base' ? 0 : 1, mode: kebab(own(LAYER_MODES, kebab(str(v.mode))) ?? 'momentary') };
    }
    case 'focus': {
      const action = isObject(step.value) ? str(step.value.action) : '';
      return { kind: 'writer-action', id: FOCUS_PREFIX + (action === '' ? 'toggle' : action) };
    }
    case 'timer':
      return { kind: 'timer-action', id: own(TIMER_TO_ACTION, step.value) ?? 'start' };
    case 'wordometer':
      return { kind: 'wordometer-action', id: own(WORDOMETER_TO_ACTION, step.value) ?? 'reset' };
    case 'launchApp':
      return str(step.value).trim() === '' ? null : { kind: 'launcher-app', target: step.value.trim() };
    case 'openUrl':
      return str(step.value).trim() === '' ? null : { kind: 'launcher-url', url: step.value.trim() };
    case 'disabled':
      return { kind: 'disabled' };
  }
}

/** The step of an action; an action of a kind this page does not know becomes a writer-action step. */
export function actionToStep(action: KeymapAction, id: () => string = adaptIds): ChainStep {
  const step = <T extends StepType>(type: T, value: StepValues[T]) => ({ id: id(), type, value }) as ChainStep;
  switch (action.kind) {
    case 'keycode':
      return step('keyCombo', { modifiers: stepModifiers(action['modifiers']), key: stepKeyName(str(action['key'])) });
    case 'writer-action': {
      const actionId = str(action['id']);
      if (actionId.startsWith(FOCUS_PREFIX)) return step('focus', { action: actionId.slice(FOCUS_PREFIX.length) });
      return step('writerAction', actionId.startsWith(WRITER_PREFIX) ? actionId.slice(WRITER_PREFIX.length) : actionId);
    }
    case 'macro':
      return step('macro', str(action['macro_id']));
    case 'media-key':
      return step('media', str(action['usage']));
    case 'layer-mod':
      return step('layer', { mode: own(LAYER_MODES, action['mode']) ?? 'momentary', layer: action['layer'] === 0 ? 'base' : 'fn' });
    case 'timer-action':
      return step('timer', own(TIMER_FROM_ACTION, action['id']) ?? 'start');
    case 'wordometer-action':
      return step('wordometer', own(WORDOMETER_FROM_ACTION, action['id']) ?? 'reset');
    case 'launcher-app':
      return step('launchApp', str(action['target']));
    case 'launcher-url':
      return step('openUrl', str(action['url']));
    case 'disabled':
      return step('disabled', null);
    default:
      return step('writerAction', action.kind);
  }
}

/** Chain entries of a step list: waits add up into the next action's delay; trailing waits drop. */
export function stepsToEntries(steps: readonly ChainStep[]): ChainEntry[] {
  const entries: ChainEntry[] = [];
  let delay = 0;
  for (const step of steps) {
    if (step.type === 'wait') {
      delay += clampWait(step.value);
      continue;
    }
    const action = stepToAction(step);
    if (action === null) continue;
    entries.push({ action, delay_ms: delay });
    delay = 0;
  }
  return entries;
}

export function entriesToChain(entries: readonly ChainEntry[]): BindingChain {
  if (entries.length === 0) return { pre: [], primary: null, post: [] };
  const [first, ...rest] = entries;
  return { pre: [], primary: first!.action, post: [...rest] };
}

export function stepsToChain(steps: readonly ChainStep[]): BindingChain {
  return entriesToChain(stepsToEntries(steps));
}

export function entriesToSteps(entries: readonly ChainEntry[], id: () => string = adaptIds): ChainStep[] {
  const steps: ChainStep[] = [];
  for (const entry of entries) {
    if (entry.delay_ms > 0) steps.push({ id: id(), type: 'wait', value: entry.delay_ms });
    steps.push(actionToStep(entry.action, id));
  }
  return steps;
}

export function chainToSteps(chain: BindingChain, id: () => string = adaptIds): ChainStep[] {
  const pre = entriesToSteps(chain.pre, id);
  const primary = chain.primary ? [actionToStep(chain.primary, id)] : [];
  return [...pre, ...primary, ...entriesToSteps(chain.post, id)];
}
