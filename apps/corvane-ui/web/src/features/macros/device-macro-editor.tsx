// The simple editor of a macro in the keyboard's own form, for the keymap page's key picker:
// recorded or hand-made keystrokes, each with its delay.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { Button } from '../../kit';
import type { DeviceStep } from '../keymap/document';
import { deviceKeyName, isModifierOnly } from '../keymap/key-names';
import { DEVICE_STEP_DELAY_MS, deviceModifiers, randomId } from './macro-model';
import { pressModifiers } from './recorder';
import './macros.css';

interface EditedStep extends DeviceStep {
  id: string;
}

export interface DeviceMacroEditorProps {
  limit: number;
  /** the macro being edited; a new one gets a fresh id */
  macro?: { id: string; steps: readonly DeviceStep[] };
  onCancel(): void;
  onSave(macro: { id: string; steps: DeviceStep[] }): void;
  /** id source, for tests */
  newId?: (prefix: string) => string;
}

export function DeviceMacroEditor({ limit, macro, onCancel, onSave, newId = (p) => randomId(p) }: DeviceMacroEditorProps) {
  const id = useRef(macro?.id ?? newId('macro-')).current;
  const [steps, setSteps] = useState<EditedStep[]>(() => (macro?.steps ?? []).map((s) => ({ ...s, id: newId('step-') })));
  const [recording, setRecording] = useState(false);
  const area = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (recording) area.current?.focus();
  }, [recording]);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (isModifierOnly(e.key)) return;
    e.preventDefault();
    const step: EditedStep = { id: newId('step-'), keycode: deviceKeyName(e.key), modifiers: deviceModifiers(pressModifiers(e)), delay_ms: DEVICE_STEP_DELAY_MS };
    setSteps((s) => [...s, step]);
  };

  const update = (index: number, patch: Partial<DeviceStep>) => setSteps((s) => s.map((step, i) => (i === index ? { ...step, ...patch } : step)));

  return (
    <div className="device-macro-editor">
      <h3>Macro sequence</h3>
      <div className="macro-actions">
        <Button variant="outlined" onClick={() => setRecording((r) => !r)}>
          {recording ? 'Stop recording' : 'Record'}
        </Button>
        <Button variant="outlined" onClick={() => setSteps((s) => [...s, { id: newId('step-'), keycode: '', modifiers: [], delay_ms: DEVICE_STEP_DELAY_MS }])}>
          Add step
        </Button>
      </div>
      {recording && (
        <div ref={area} className="device-macro-recording qm-focus" tabIndex={0} onKeyDown={onKeyDown}>
          Recording — press any key…
        </div>
      )}
      {steps.length > limit && (
        <p className="macros-note">
          Macros over {limit} steps can’t be stored on the keyboard. This macro runs through Corvane and only while Corvane is open. Trim to {limit} steps to run standalone.
        </p>
      )}
      {steps.length === 0 ? (
        <p className="macros-note">
          No steps yet. Click <em>Record</em> to capture keystrokes or <em>Add step</em> to build the sequence by hand.
        </p>
      ) : (
        <ol className="device-macro-steps">
          {steps.map((step, index) => (
            <li key={step.id} className="device-macro-step">
              <span>{[...step.modifiers, step.keycode === '' ? '(empty)' : step.keycode].join('+')}</span>
              <label>
                Delay (ms){' '}
                <input
                  className="chain-input qm-focus"
                  type="number"
                  min={0}
                  value={step.delay_ms}
                  onChange={(e) => {
                    const n = Number(e.target.value);
                    update(index, { delay_ms: e.target.value.trim() !== '' && Number.isFinite(n) ? Math.max(0, Math.round(n)) : 0 });
                  }}
                />
              </label>
              <Button variant="text" onClick={() => setSteps((s) => s.filter((_, i) => i !== index))}>
                Remove step
              </Button>
            </li>
          ))}
        </ol>
      )}
      <div className="macro-actions">
        <Button variant="text" onClick={onCancel}>
          Cancel
        </Button>
        <Button onClick={() => onSave({ id, steps: steps.map(({ keycode, modifiers, delay_ms }) => ({ keycode, modifiers, delay_ms })) })}>Save</Button>
      </div>
    </div>
  );
}
