// The colour field of the device pages: the picker and a brightness range on the left; hex, RGB
// and HSV entry and the swatches on the right. Saved swatches live in local storage; fixed ones
// (the test pages' colours) are shown as given and nothing is saved.
import { useState } from 'react';
import { InputField } from '../../kit';
import { fieldToHex, fieldToRgb, hexToField, rgbToField, type FieldColor } from './color-picker-math';
import { loadSwatches, pageStorage, saveSwatches, withSwatch } from './color-swatches';
import { HsvPicker } from './hsv-picker';
import './rich-color-field.css';

type Format = 'hex' | 'rgb' | 'hsv';
const FORMATS: readonly Format[] = ['hex', 'rgb', 'hsv'];

const clamp = (x: number, min: number, max: number) => Math.min(max, Math.max(min, x));

/** A typed number rounded and clamped; anything that is not a number is no value. */
export function typedNumber(text: string, min: number, max: number): number | null {
  if (text.trim() === '') return null;
  const n = Number(text);
  return Number.isFinite(n) ? clamp(Math.round(n), min, max) : null;
}

function NumberField({
  label,
  value,
  min,
  max,
  disabled,
  onValue,
}: {
  label: string;
  value: number;
  min: number;
  max: number;
  disabled: boolean;
  onValue(n: number): void;
}) {
  return (
    <InputField
      label={label}
      inputMode="decimal"
      value={String(Math.round(value))}
      disabled={disabled}
      onChange={(e) => {
        const n = typedNumber(e.target.value, min, max);
        if (n !== null) onValue(n);
      }}
    />
  );
}

function HexField({ hsv, disabled, onChange }: { hsv: FieldColor; disabled: boolean; onChange(c: FieldColor): void }) {
  // While the user types, the text is theirs; leaving the field shows the colour again.
  const [draft, setDraft] = useState<string | null>(null);
  const shown = draft ?? fieldToHex(hsv).slice(1);
  return (
    <InputField
      label="HEX"
      startAddon="#"
      value={shown}
      disabled={disabled}
      spellCheck={false}
      autoComplete="off"
      onChange={(e) => {
        const digits = e.target.value.replace(/[^0-9a-fA-F]/g, '').slice(0, 6);
        setDraft(digits);
        if (digits.length === 3 || digits.length === 6) {
          const next = hexToField(digits);
          if (next !== null) onChange(next);
        }
      }}
      onBlur={() => setDraft(null)}
    />
  );
}

export interface RichColorFieldProps {
  hsv: FieldColor;
  onChange(next: FieldColor): void;
  disabled?: boolean;
  /** Swatches to offer instead of the saved ones; nothing is saved then. */
  fixedSwatches?: readonly string[];
}

export function RichColorField({ hsv, onChange, disabled = false, fixedSwatches }: RichColorFieldProps) {
  const [format, setFormat] = useState<Format>('hex');
  const [saved, setSaved] = useState<string[]>(() => (fixedSwatches ? [] : loadSwatches(pageStorage())));
  const change = (next: FieldColor) => {
    if (!disabled) onChange(next);
  };
  const currentHex = fieldToHex(hsv);
  const rgb = fieldToRgb(hsv);
  const swatches = fixedSwatches ?? saved;
  const keep = (next: string[]) => {
    setSaved(next);
    saveSwatches(pageStorage(), next);
  };

  return (
    <div className="qm-color-field" data-disabled={disabled}>
      <div className="qm-color-field-left">
        <HsvPicker hsv={hsv} onChange={change} disabled={disabled} />
        <div className="qm-color-field-heading qm-color-field-brightness">
          <span>BRIGHTNESS</span>
          <span data-testid="brightness-value">{Math.round(hsv.v)}</span>
        </div>
        <input
          type="range"
          className="qm-brightness"
          aria-label="Brightness"
          min={0}
          max={100}
          step={1}
          value={Math.round(hsv.v)}
          disabled={disabled}
          style={{ background: `linear-gradient(to right, ${fieldToHex({ ...hsv, v: 0 })}, ${fieldToHex({ ...hsv, v: 100 })})` }}
          onChange={(e) => {
            const v = typedNumber(e.target.value, 0, 100);
            if (v !== null) change({ ...hsv, v });
          }}
        />
      </div>
      <div className="qm-color-field-right">
        <div className="qm-color-field-formats" role="group" aria-label="Colour format">
          {FORMATS.map((f) => (
            <button
              key={f}
              type="button"
              className="qm-color-field-format qm-focus"
              aria-pressed={format === f}
              disabled={disabled}
              onClick={() => setFormat(f)}
            >
              {f.toUpperCase()}
            </button>
          ))}
        </div>
        {format === 'hex' && <HexField hsv={hsv} disabled={disabled} onChange={change} />}
        {format === 'rgb' && (
          <div className="qm-color-field-numbers">
            {(['r', 'g', 'b'] as const).map((c) => (
              <NumberField
                key={c}
                label={c.toUpperCase()}
                value={rgb[c]}
                min={0}
                max={255}
                disabled={disabled}
                onValue={(n) => change(rgbToField({ ...rgb, [c]: n }))}
              />
            ))}
          </div>
        )}
        {format === 'hsv' && (
          <div className="qm-color-field-numbers">
            <NumberField label="H°" value={hsv.h} min={0} max={360} disabled={disabled} onValue={(h) => change({ ...hsv, h })} />
            <NumberField label="S%" value={hsv.s} min={0} max={100} disabled={disabled} onValue={(s) => change({ ...hsv, s })} />
            <NumberField label="V%" value={hsv.v} min={0} max={100} disabled={disabled} onValue={(v) => change({ ...hsv, v })} />
          </div>
        )}
        <div className="qm-color-field-heading">{fixedSwatches ? 'TEST COLORS' : 'SAVED'}</div>
        <div className="qm-swatches">
          {swatches.map((hex, i) => (
            <span key={`${i}-${hex}`} className="qm-swatch-slot">
              <button
                type="button"
                className="qm-swatch qm-focus"
                aria-label={`Use ${hex}`}
                title={hex}
                data-current={hex.toLowerCase() === currentHex}
                disabled={disabled}
                style={{ backgroundColor: hex }}
                onClick={() => {
                  const next = hexToField(hex);
                  if (next !== null) change(next);
                }}
              />
              {!fixedSwatches && !disabled && (
                <button
                  type="button"
                  className="qm-swatch-forget qm-focus"
                  aria-label={`Forget ${hex}`}
                  title="Forget this swatch"
                  onClick={() => keep(saved.filter((s) => s !== hex))}
                >
                  ×
                </button>
              )}
            </span>
          ))}
          {!fixedSwatches && (
            <button
              type="button"
              className="qm-swatch qm-swatch-add qm-focus"
              aria-label="Save current color"
              title="Save the current color"
              disabled={disabled || saved.includes(currentHex)}
              onClick={() => keep(withSwatch(saved, currentHex))}
            >
              +
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
