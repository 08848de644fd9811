// The editor of one selected control: a key's chain, the knob's seven inputs (one step each) or an
// aux button's hooks around its printed action. The page rebuilds it whenever the selection, the
// view or the document's version changes, so its steps always start from what is stored.
import { useMemo, useState, type ReactNode } from 'react';
import { Button, ConfirmDialog, RadioGroup, icons } from '../../kit';
import { auxControl } from '../devices/aux-controls';
import { chainToSteps, entriesToSteps, keyIdToPosition, newStep, type BindingChain, type ChainStep } from '../devices/adapt';
import { TallowmereKeyGlyph } from '../devices/tallowmere-key-glyph';
import { ChainEditor, type MenuOption } from './chain-editor';
import {
  AUX_HOOK_POSITIONS,
  editQuestion,
  fallbackNote,
  KNOB_INPUTS,
  keyResetSteps,
  presetStepId,
  presetsFor,
  saveLabel,
  selectionName,
  type KnobInputId,
  type Selection,
} from './keymap-page-model';

export type EditorSave =
  | { kind: 'key'; position: string; steps: ChainStep[] }
  | { kind: 'knob'; position: string; steps: ChainStep[] }
  | { kind: 'aux'; position: string; before: ChainStep[]; after: ChainStep[] };

export interface KeyEditorPanelProps {
  selection: Selection;
  viewName: string;
  currently: string;
  /** the binding of a position on the edited layer (null: none, or no editable layer) */
  bindingOf(position: string): BindingChain | null;
  knobInput: KnobInputId;
  onKnobInput(input: KnobInputId): void;
  viewChoice: ReactNode;
  footerError: string | null;
  blocked: string | null;
  saving: boolean;
  appOptions: readonly MenuOption[];
  macroOptions: readonly MenuOption[];
  mediaSupported: boolean;
  renderWriterActionInfo(action: string): ReactNode;
  onEdit(): void;
  onSave(save: EditorSave): void;
  onClose(): void;
}

const stepsOf = (chain: BindingChain | null) => (chain ? chainToSteps(chain) : []);

function KnobEditor(props: KeyEditorPanelProps & { steps: Record<string, ChainStep[]>; setSteps(input: KnobInputId, steps: ChainStep[]): void }) {
  const input = KNOB_INPUTS.find((i) => i.id === props.knobInput)!;
  return (
    <div className="km-knob">
      <RadioGroup
        label="Knob input"
        orientation="horizontal"
        value={input.id}
        options={KNOB_INPUTS.map((i) => ({ value: i.id, label: i.label }))}
        onValueChange={(v) => props.onKnobInput(v as KnobInputId)}
      />
      <p className="km-note">{input.description}</p>
      <ChainEditor
        key={input.id}
        value={props.steps[input.id] ?? []}
        onChange={(s) => props.setSteps(input.id, s)}
        maxSteps={1}
        limitNote="The knob runs one action per input."
        appOptions={props.appOptions}
        macroOptions={props.macroOptions}
        mediaSupported={props.mediaSupported}
        renderWriterActionInfo={props.renderWriterActionInfo}
      />
    </div>
  );
}

function HookList({ title, hint, steps, onChange, props }: { title: string; hint: string; steps: ChainStep[]; onChange(s: ChainStep[]): void; props: KeyEditorPanelProps }) {
  return (
    <section className="km-hooks" aria-label={title}>
      <h3 className="km-label">{title}</h3>
      <p className="km-note">{hint}</p>
      {steps.length === 0 && <p className="km-note">No actions yet.</p>}
      <ChainEditor
        value={steps}
        onChange={onChange}
        allowEmpty
        appOptions={props.appOptions}
        macroOptions={props.macroOptions}
        mediaSupported={props.mediaSupported}
        renderWriterActionInfo={props.renderWriterActionInfo}
      />
    </section>
  );
}

export function KeyEditorPanel(props: KeyEditorPanelProps) {
  const { selection } = props;
  const keyPosition = selection.kind === 'key' ? keyIdToPosition(selection.keyId) : undefined;
  const auxPosition = selection.kind === 'aux' ? AUX_HOOK_POSITIONS[selection.auxId] : undefined;
  const [keySteps, setKeySteps] = useState<ChainStep[]>(() => {
    const steps = keyPosition ? stepsOf(props.bindingOf(keyPosition)) : [];
    return steps.length > 0 ? steps : [newStep('keyCombo')];
  });
  const [knobSteps, setKnobSteps] = useState<Record<string, ChainStep[]>>(() =>
    Object.fromEntries(KNOB_INPUTS.map((i) => [i.id, stepsOf(props.bindingOf(i.position))])),
  );
  const auxChain = auxPosition ? props.bindingOf(auxPosition) : null;
  const [before, setBefore] = useState<ChainStep[]>(() => entriesToSteps(auxChain?.pre ?? []));
  const [after, setAfter] = useState<ChainStep[]>(() => entriesToSteps(auxChain?.post ?? []));
  const [confirmReset, setConfirmReset] = useState(false);
  const name = selectionName(selection);
  const presets = useMemo(() => presetsFor(selection), [selection]);
  const edited = <T,>(set: (v: T) => void) => (v: T) => {
    set(v);
    props.onEdit();
  };
  const setKnob = (input: KnobInputId, steps: ChainStep[]) => edited(setKnobSteps)({ ...knobSteps, [input]: steps });
  const knobPosition = KNOB_INPUTS.find((i) => i.id === props.knobInput)!.position;

  const applyPreset = (make: (id: () => string) => ChainStep[]) => {
    const steps = make(() => presetStepId());
    if (selection.kind === 'knob') setKnob(props.knobInput, steps);
    else if (selection.kind === 'aux') edited(setAfter)(steps);
    else edited(setKeySteps)(steps);
  };

  const reset = () => {
    setConfirmReset(false);
    if (selection.kind === 'knob') setKnob(props.knobInput, [newStep('keyCombo')]);
    else if (selection.kind === 'aux') {
      setBefore([]);
      edited(setAfter)([]);
    } else edited(setKeySteps)(keyResetSteps(selection.keyId, () => newStep('keyCombo').id));
  };

  const save = () => {
    if (selection.kind === 'key' && keyPosition) props.onSave({ kind: 'key', position: keyPosition, steps: keySteps });
    else if (selection.kind === 'knob') props.onSave({ kind: 'knob', position: knobPosition, steps: knobSteps[props.knobInput] ?? [] });
    else if (selection.kind === 'aux' && auxPosition) props.onSave({ kind: 'aux', position: auxPosition, before, after });
  };

  const control = auxControl(selection.kind === 'aux' ? selection.auxId : 'knob');
  const bindable = selection.kind !== 'aux' || auxPosition !== undefined;

  return (
    <section className="km-editor" aria-label="Key editor">
      <header className="km-editor-head">
        {selection.kind === 'key' && <TallowmereKeyGlyph capId={selection.keyId} size={44} />}
        <div className="km-editor-title">
          <h2>{name}</h2>
          <p className="km-note">
            On {props.viewName} layer · {selection.kind === 'knob' ? 'Editing' : 'Currently:'} {props.currently}
          </p>
        </div>
        <Button variant="text" onClick={props.onClose}>
          Close key editor
        </Button>
      </header>
      {props.viewChoice}
      <h3 className="km-label">{editQuestion(selection)}</h3>
      {selection.kind === 'key' && (
        <ChainEditor
          value={keySteps}
          onChange={edited(setKeySteps)}
          appOptions={props.appOptions}
          macroOptions={props.macroOptions}
          mediaSupported={props.mediaSupported}
          renderWriterActionInfo={props.renderWriterActionInfo}
        />
      )}
      {selection.kind === 'knob' && <KnobEditor {...props} steps={knobSteps} setSteps={setKnob} />}
      {selection.kind === 'aux' && bindable && (
        <>
          <HookList title="BEFORE" hint="Optional actions to run before this fires." steps={before} onChange={edited(setBefore)} props={props} />
          <section className="km-hooks" aria-label="PRIMARY ACTION">
            <h3 className="km-label">PRIMARY ACTION</h3>
            <p className="km-note">Printed on the device — always fires.</p>
            <p className="km-locked">
              <icons.Lock size={16} aria-hidden="true" /> {control?.defaultBinding ?? name} <span className="km-locked-tag">LOCKED</span>
            </p>
          </section>
          <HookList title="AFTER" hint="Optional actions to run after this fires." steps={after} onChange={edited(setAfter)} props={props} />
        </>
      )}
      {bindable && (
        <section className="km-presets" aria-label="TRY THESE">
          <h3 className="km-label">TRY THESE</h3>
          <div className="km-preset-row">
            {presets.map((p) => (
              <button key={p.label} type="button" className="km-preset qm-focus" onClick={() => applyPreset(p.steps)}>
                <strong>{p.label}</strong>
                <span>{p.hint}</span>
              </button>
            ))}
          </div>
        </section>
      )}
      <footer className="km-editor-foot">
        <p className="km-foot-text" data-error={props.footerError ? 'true' : undefined} role={props.footerError ? 'alert' : undefined}>
          {props.footerError ?? props.blocked ?? fallbackNote(selection)}
        </p>
        <div className="km-foot-actions">
          {bindable && (
            <Button variant="text" onClick={() => setConfirmReset(true)}>
              Reset to default
            </Button>
          )}
          <Button variant="outlined" onClick={props.onClose}>
            Cancel
          </Button>
          <Button onClick={save} disabled={props.blocked !== null || props.saving} title={props.blocked ?? undefined}>
            {saveLabel(selection, props.saving)}
          </Button>
        </div>
      </footer>
      <ConfirmDialog
        isOpen={confirmReset}
        title="Reset this binding?"
        body={
          <>
            <p>
              You are about to <strong>reset</strong> the binding for {name} to default.
            </p>
            <p>Clears every step in the chain and restores the device’s default action.</p>
          </>
        }
        confirmText="Reset"
        onConfirm={reset}
        onCancel={() => setConfirmReset(false)}
      />
    </section>
  );
}
