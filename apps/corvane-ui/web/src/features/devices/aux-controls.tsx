// The Tallowmere's aux controls and drums: one table for every page that names, binds or draws
// them, and a component that draws one control on its own.
import { auxArtShapes, drumDigitCentres } from './drawings/aux-arts';
import type { Box } from './svg-box';

export type AuxCategory = 'keycode' | 'timer' | 'wordometer';

export interface AuxControl {
  id: string;
  name: string;
  /** What the control does until the user binds it; none for the drums. */
  defaultBinding: string | null;
  category: AuxCategory;
  /** The control drawn alone: markup in the keyboard drawing's units, and its box there. */
  art: string;
  box: Box;
}

const row = (id: string, name: string, defaultBinding: string | null, category: AuxCategory): AuxControl => {
  const shape = auxArtShapes[id];
  if (!shape) throw new Error(`no art for the aux control "${id}"`);
  return { id, name, defaultBinding, category, art: shape.markup, box: shape.box };
};

export const AUX_CONTROLS: readonly AuxControl[] = [
  row('knob', 'Knob', 'Rotary + 5-way joystick', 'keycode'),
  row('timer-start-stop', 'Timer \u00b7 Start / Stop', 'Start or pause the timer', 'timer'),
  row('timer-reset', 'Timer \u00b7 Reset', 'Reset the timer', 'timer'),
  row('wordometer-start-stop', 'Wordometer \u00b7 Start / Stop', 'Toggle the wordometer', 'wordometer'),
  row('wordometer-reset', 'Wordometer \u00b7 Manual reset', 'Reset the wordometer (mechanical)', 'wordometer'),
];

export const DRUM_DISPLAYS: readonly AuxControl[] = [
  row('timer-drum-display', 'Timer drum', null, 'timer'),
  row('wordometer-drum-display', 'Wordometer drum', null, 'wordometer'),
];

export function auxControl(id: string): AuxControl | undefined {
  return AUX_CONTROLS.find((c) => c.id === id) ?? DRUM_DISPLAYS.find((c) => c.id === id);
}

/** The centres of the drums' digit windows in the keyboard drawing. */
export const TIMER_DRUM_CENTRES = drumDigitCentres.timer;
export const WORDOMETER_DRUM_CENTRES = drumDigitCentres.wordometer;

/** One control scaled to fit `size` (pixels, the larger side), its aspect kept. */
export function AuxArt({ aux, size }: { aux: AuxControl | string; size: number }) {
  const control = typeof aux === 'string' ? auxControl(aux) : aux;
  if (!control) return null;
  const { box } = control;
  const scale = size / Math.max(box.w, box.h);
  const pad = 2;
  return (
    <svg
      className="aux-art"
      viewBox={`${box.x - pad} ${box.y - pad} ${box.w + 2 * pad} ${box.h + 2 * pad}`}
      width={(box.w + 2 * pad) * scale}
      height={(box.h + 2 * pad) * scale}
      role="img"
      aria-label={control.name}
      dangerouslySetInnerHTML={{ __html: control.art }}
    />
  );
}
