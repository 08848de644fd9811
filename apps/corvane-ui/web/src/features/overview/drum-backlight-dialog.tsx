// The drum backlight dialogs: one row per drum state with its saved colour, and an editor beside
// the row that previews each change on the drum and saves it to the device.
import { useEffect, useRef, useState } from 'react';
import { Button, Dialog, Popover } from '../../kit';
import { deviceToField, fieldToDevice, type DeviceColor, type FieldColor } from '../devices/color-picker-math';
import { deviceColorCss, drumDefault, drumWireKey, type DrumState } from '../devices/drum-color';
import type { DrumPalette } from '../devices/drum-readouts';
import { RichColorField } from '../devices/rich-color-field';
import { DrumPreviewer, type Drum } from './drum-preview';

export type DrumDialogKind = 'timer' | 'wordometer';

const STATES: Record<DrumDialogKind, readonly { state: DrumState; label: string }[]> = {
  timer: [
    { state: 'pomodoro-work', label: 'Interval · work' },
    { state: 'pomodoro-break', label: 'Interval · break' },
    { state: 'count-down', label: 'Count-down' },
    { state: 'count-up', label: 'Count-up' },
  ],
  wordometer: [{ state: 'wordometer', label: 'Wordometer on' }],
};

export interface DrumColorApis {
  preview(drum: Drum, color: DeviceColor): Promise<unknown>;
  save(state: DrumState, color: DeviceColor): Promise<DrumPalette>;
}

const drumOf = (state: DrumState): Drum => (state === 'wordometer' ? 'wordometer' : 'timer');
const same = (a: DeviceColor, b: DeviceColor) => a.h === b.h && a.s === b.s && a.v === b.v;

export function DrumBacklightDialog({
  kind,
  palette,
  apis,
  onClose,
  onPalette,
}: {
  kind: DrumDialogKind;
  palette: DrumPalette | null;
  apis: DrumColorApis;
  onClose(): void;
  onPalette(palette: DrumPalette): void;
}) {
  const previewer = useRef(new DrumPreviewer((drum, color) => apis.preview(drum, color))).current;
  const [editing, setEditing] = useState<{ state: DrumState; anchor: HTMLElement } | null>(null);
  const previewed = useRef<DrumState | null>(null);
  const paletteRef = useRef(palette);
  paletteRef.current = palette;

  const saved = (state: DrumState): DeviceColor => palette?.[drumWireKey(state)] ?? drumDefault(state);
  // After a preview that was not saved, the drum goes back to the saved colour.
  const writeBack = () => {
    const state = previewed.current;
    previewed.current = null;
    if (state === null) return;
    const color = paletteRef.current?.[drumWireKey(state)] ?? drumDefault(state);
    void previewer.end(() => apis.save(state, color));
  };
  useEffect(() => writeBack, []); // leaving the page
  const closeEditor = () => {
    writeBack();
    setEditing(null);
  };
  const title = kind === 'timer' ? 'Timer backlight' : 'Wordometer backlight';

  return (
    <Dialog
      open
      modal={false}
      maxWidth="md"
      onOpenChange={(open) => {
        if (!open) {
          closeEditor();
          onClose();
        }
      }}
      title={title}
      description={palette ? 'These light the drum number windows. Selecting a color previews it on the Tallowmere. Save writes it to the device.' : 'Loading the saved colors…'}
    >
      {palette && (
        <ul className="ov-drum-rows">
          {STATES[kind].map(({ state, label }) => {
            const color = saved(state);
            return (
              <li key={state}>
                <button
                  type="button"
                  className="ov-drum-row"
                  aria-label={`Edit ${label} color`}
                  aria-expanded={editing?.state === state}
                  onClick={(e) => {
                    const anchor = e.currentTarget;
                    if (editing?.state === state) return;
                    writeBack();
                    setEditing({ state, anchor });
                  }}
                >
                  <span>{label}</span>
                  {color.v === 0 ? <span className="ov-off">off</span> : <span className="ov-drum-swatch" style={{ background: deviceColorCss(color) }} />}
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {editing && (
        <DrumColorEditor
          key={editing.state}
          state={editing.state}
          anchor={editing.anchor}
          saved={saved(editing.state)}
          label={STATES[kind].find((s) => s.state === editing.state)!.label}
          onPreview={(color) => {
            previewed.current = editing.state;
            previewer.preview(drumOf(editing.state), color);
          }}
          onSave={async (color) => {
            const next = await apis.save(editing.state, color);
            paletteRef.current = next;
            previewed.current = null;
            onPalette(next);
            setEditing(null);
          }}
          onClose={closeEditor}
        />
      )}
    </Dialog>
  );
}

function DrumColorEditor({
  state,
  anchor,
  saved,
  label,
  onPreview,
  onSave,
  onClose,
}: {
  state: DrumState;
  anchor: HTMLElement;
  saved: DeviceColor;
  label: string;
  onPreview(color: DeviceColor): void;
  onSave(color: DeviceColor): Promise<void>;
  onClose(): void;
}) {
  const [lit, setLit] = useState(saved.v > 0);
  // An unlit colour is edited at full value, so the user sees the colour it would light.
  const [field, setField] = useState<FieldColor>(() => (saved.v > 0 ? deviceToField(saved) : { ...deviceToField(saved), v: 100 }));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const deviceColor = (f: FieldColor, on: boolean): DeviceColor => (on ? fieldToDevice(f) : { ...fieldToDevice(f), v: 0 });
  const change = (f: FieldColor, on: boolean) => {
    setField(f);
    setLit(on);
    setError(null);
    onPreview(deviceColor(f, on));
  };
  const fallback = drumDefault(state);
  const current = deviceColor(field, lit);
  return (
    <Popover anchor={anchor} open onClose={onClose} width={312} side="right" label={`${label} color`}>
      <div className="ov-drum-editor">
        <div className="ov-row">
          <span className="ov-label">LIGHTS</span>
          <div className="ov-segments" role="radiogroup" aria-label="Lights">
            <button type="button" role="radio" aria-checked={lit} className="ov-segment" onClick={() => change(field, true)}>On</button>
            <button type="button" role="radio" aria-checked={!lit} className="ov-segment" onClick={() => change(field, false)}>Off</button>
          </div>
        </div>
        <RichColorField hsv={field} onChange={(f) => change(f, lit)} disabled={!lit} />
        {error && <p className="ov-error" role="alert">{error}</p>}
        <div className="ov-row">
          <Button variant="text" disabled={same(current, fallback)} onClick={() => change(deviceToField(fallback), fallback.v > 0)}>
            Reset to default
          </Button>
          <Button variant="outlined" onClick={onClose}>Cancel</Button>
          <Button
            disabled={saving}
            onClick={() => {
              setSaving(true);
              onSave(current).catch(() => {
                setSaving(false);
                setError('Couldn’t save that color to the device.');
              });
            }}
          >
            {saving ? 'Saving…' : 'Save'}
          </Button>
        </div>
      </div>
    </Popover>
  );
}
