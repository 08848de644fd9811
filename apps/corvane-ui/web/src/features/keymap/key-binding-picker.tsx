// The key-binding picker of the generic layered editor: a key combo, a device macro or a layer
// switch for one position, answered as the binding's primary action.
import { useState } from 'react';
import { Button, Checkbox, Dialog, RadioGroup, SelectField } from '../../kit';
import { DeviceMacroEditor } from '../macros/device-macro-editor';
import type { AnyAction, DeviceStep, LayerView, MacroRecord } from './document';
import { keycodeAction, LAYER_MODES, layerTargets, PICKER_MODIFIERS, willFire, type PickerModifier } from './generic-editor-model';

type Tab = 'keycode' | 'macro' | 'layer';

const KEY_GROUPS: readonly { title: string; keys: readonly (readonly [string, string])[] }[] = [
  { title: 'Letters', keys: [...'abcdefghijklmnopqrstuvwxyz'].map((c) => [c, c.toUpperCase()] as const) },
  { title: 'Digits', keys: [...'1234567890'].map((d) => [d, d] as const) },
  {
    title: 'Arrows + Nav',
    keys: [['arrow-up', '↑'], ['arrow-down', '↓'], ['arrow-left', '←'], ['arrow-right', '→'], ['home', 'Home'], ['end', 'End'], ['page-up', 'PgUp'], ['page-down', 'PgDn']],
  },
  { title: 'Common', keys: [['escape', 'Esc'], ['tab', 'Tab'], ['enter', 'Enter'], ['space', 'Space'], ['backspace', 'Backspace'], ['delete', 'Del']] },
];
const MODIFIER_LABELS: Readonly<Record<PickerModifier, string>> = { shift: 'Shift', ctrl: 'Ctrl', alt: 'Alt', meta: 'Meta' };

export interface KeyBindingPickerProps {
  position: string;
  primary: AnyAction | null;
  layers: readonly LayerView[];
  layerIndex: number;
  macros: readonly MacroRecord[];
  stepLimit: number;
  offerReset: boolean;
  onSave(action: AnyAction, macro?: { id: string; steps: DeviceStep[] }): void;
  onReset(): void;
  onCancel(): void;
}

const field = (a: AnyAction | null, name: string): unknown => (a as Record<string, unknown> | null)?.[name];

export function KeyBindingPicker(props: KeyBindingPickerProps) {
  const { primary } = props;
  const targets = layerTargets(props.layers, props.layerIndex);
  const [tab, setTab] = useState<Tab>(primary?.kind === 'macro' ? 'macro' : primary?.kind === 'layer-mod' && targets.length > 0 ? 'layer' : 'keycode');
  const [key, setKey] = useState(primary?.kind === 'keycode' && typeof field(primary, 'key') === 'string' ? String(field(primary, 'key')) : 'a');
  const given = primary?.kind === 'keycode' && Array.isArray(field(primary, 'modifiers')) ? (field(primary, 'modifiers') as string[]) : [];
  const [modifiers, setModifiers] = useState<ReadonlySet<PickerModifier>>(new Set(PICKER_MODIFIERS.filter((m) => given.includes(m))));
  const currentTarget = primary?.kind === 'layer-mod' ? Number(field(primary, 'layer')) : NaN;
  const [target, setTarget] = useState(targets.some((t) => t.value === currentTarget) ? currentTarget : (targets[0]?.value ?? 0));
  const [mode, setMode] = useState(primary?.kind === 'layer-mod' && typeof field(primary, 'mode') === 'string' ? String(field(primary, 'mode')) : 'momentary');
  const macro = primary?.kind === 'macro' ? props.macros.find((m) => m.id === field(primary, 'macro_id')) : undefined;
  const tabs: (readonly [Tab, string])[] = [['keycode', 'Keycode'], ['macro', 'Macro'], ...(targets.length > 0 ? [['layer', 'Layer Mod'] as const] : [])];

  const toggle = (m: PickerModifier, on: boolean) => {
    const next = new Set(modifiers);
    if (on) next.add(m);
    else next.delete(m);
    setModifiers(next);
  };

  return (
    <Dialog open onOpenChange={(open) => !open && props.onCancel()} title="What should this key do?" description={`Editing: ${props.position}`} maxWidth="md">
      <div role="tablist" aria-label="Binding kind" className="km-picker-tabs">
        {tabs.map(([id, label]) => (
          <Button key={id} role="tab" aria-selected={tab === id} variant={tab === id ? 'filled' : 'outlined'} onClick={() => setTab(id)}>
            {label}
          </Button>
        ))}
      </div>
      {tab === 'keycode' && (
        <div className="km-picker-body">
          <div className="km-picker-row">
            {PICKER_MODIFIERS.map((m) => (
              <Checkbox key={m} label={MODIFIER_LABELS[m]} checked={modifiers.has(m)} onCheckedChange={(on) => toggle(m, on)} />
            ))}
          </div>
          {KEY_GROUPS.map((g) => (
            <section key={g.title} aria-label={g.title}>
              <h3 className="km-label">{g.title}</h3>
              <div className="km-picker-row">
                {g.keys.map(([name, shown]) => (
                  <Button key={name} variant={key === name ? 'filled' : 'outlined'} aria-pressed={key === name} aria-label={shown.toLowerCase() === name ? undefined : `${shown} (${name})`} onClick={() => setKey(name)}>
                    {shown}
                  </Button>
                ))}
              </div>
            </section>
          ))}
          <p className="km-note">{willFire(key, modifiers)}</p>
        </div>
      )}
      {tab === 'macro' && (
        <DeviceMacroEditor
          limit={props.stepLimit}
          {...(macro ? { macro } : {})}
          onCancel={props.onCancel}
          onSave={(m) => props.onSave({ kind: 'macro', macro_id: m.id }, m)}
        />
      )}
      {tab === 'layer' && (
        <div className="km-picker-body">
          <p className="km-note">Activate a layer while this key is held / toggled / one-shot armed. Firmware-only. Works without Corvane running.</p>
          <SelectField label="Target layer" value={String(target)} options={targets.map((t) => ({ value: String(t.value), label: t.label }))} onValueChange={(v) => setTarget(Number(v))} />
          <RadioGroup label="Activation" value={mode} options={LAYER_MODES.map((m) => ({ value: m.value, label: `${m.label} — ${m.hint}` }))} onValueChange={setMode} />
        </div>
      )}
      {tab !== 'macro' && (
        <div className="km-foot-actions">
          <Button variant="outlined" onClick={props.onCancel}>
            Cancel
          </Button>
          {props.offerReset && (
            <Button variant="text" onClick={props.onReset}>
              Reset to default
            </Button>
          )}
          <Button onClick={() => props.onSave(tab === 'keycode' ? keycodeAction(key, modifiers) : { kind: 'layer-mod', layer: target, mode })}>Save</Button>
        </div>
      )}
    </Dialog>
  );
}
