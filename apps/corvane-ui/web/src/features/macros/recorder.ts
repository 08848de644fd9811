// Turns key presses into steps while a macro is being recorded. The clock is a parameter so the
// pauses between keys can be tested without waiting for them.
import { deviceKeyName, isModifierOnly } from '../keymap/key-names';
import { STEP_MODIFIERS, type ChainStep, type StepModifier } from '../devices/adapt';
import { LONGEST_RECORDED_PAUSE_MS } from './macro-model';

export interface KeyPress {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export function pressModifiers(press: KeyPress): StepModifier[] {
  const held: Record<StepModifier, boolean> = { meta: press.metaKey, ctrl: press.ctrlKey, alt: press.altKey, shift: press.shiftKey };
  return STEP_MODIFIERS.filter((m) => held[m]);
}

export interface Recorder {
  /** The steps a press adds: none for a lone modifier, else its key, after a wait when one is due. */
  press(press: KeyPress): ChainStep[];
}

export function createRecorder(now: () => number, id: () => string): Recorder {
  let last: number | null = null;
  return {
    press(press) {
      if (isModifierOnly(press.key)) return [];
      const at = now();
      const steps: ChainStep[] = [];
      if (last !== null) {
        const pause = Math.min(LONGEST_RECORDED_PAUSE_MS, Math.round(at - last));
        if (pause > 0) steps.push({ id: id(), type: 'wait', value: pause });
      }
      last = at;
      steps.push({ id: id(), type: 'keyCombo', value: { key: deviceKeyName(press.key), modifiers: pressModifiers(press) } });
      return steps;
    },
  };
}
