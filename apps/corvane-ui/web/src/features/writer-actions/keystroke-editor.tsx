// One row's keystroke editor: capture a combination, or build it from modifier toggles and a key.
import { useState } from 'react';
import { Button } from '../../kit';
import { KeyComboCapture } from '../keymap/capture-field';
import { formatKeystroke, orderedModifiers, type Keystroke, type Modifier } from './keystroke';

const KEY_MENU: readonly (readonly [string, string])[] = [
  ...[...'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789'].map((c) => [c, c] as const),
  ['Up', '↑ Up'],
  ['Down', '↓ Down'],
  ['Left', '← Left'],
  ['Right', '→ Right'],
  ['Home', 'Home'],
  ['End', 'End'],
  ['PageUp', 'Page Up'],
  ['PageDown', 'Page Down'],
  ['Escape', 'Esc'],
  ['Tab', 'Tab'],
  ['Enter', 'Enter'],
  ['Space', 'Space'],
  ['Backspace', 'Backspace'],
  ['Delete', 'Delete'],
  ...Array.from({ length: 12 }, (_, i) => [`F${i + 1}`, `F${i + 1}`] as const),
];

/** The modifier toggles a platform offers, with their labels. */
export function modifierToggles(os: string): readonly (readonly [Modifier, string])[] {
  if (os === 'mac-os')
    return [
      ['cmd', '⌘ Cmd'],
      ['ctrl', '⌃ Ctrl'],
      ['alt', '⌥ Opt'],
      ['shift', '⇧ Shift'],
    ];
  return [
    ['ctrl', 'Ctrl'],
    ['alt', 'Alt'],
    ['shift', 'Shift'],
    ['meta', os === 'windows' ? 'Win' : 'Super'],
  ];
}

export function KeystrokeEditor({ os, initial, onSave, onCancel }: { os: string; initial: Keystroke | null; onSave(k: Keystroke): void; onCancel(): void }) {
  const [modifiers, setModifiers] = useState<string[]>(initial?.modifiers ?? []);
  const [key, setKey] = useState(initial?.key ?? '');
  const [problem, setProblem] = useState<string | null>(null);
  const current = { modifiers: orderedModifiers(modifiers), key };
  const known = KEY_MENU.some(([v]) => v === key);
  return (
    <div className="wa-editor">
      <KeyComboCapture
        ariaLabel="Capture keystroke"
        display={key === '' ? 'Capture keystroke' : formatKeystroke(current)}
        filled={key !== ''}
        onCapture={(r) => {
          const found: string[] = [];
          if (r.meta) found.push(os === 'mac-os' ? 'cmd' : 'meta');
          if (r.ctrl) found.push('ctrl');
          if (r.alt) found.push('alt');
          if (r.shift) found.push('shift');
          setModifiers(found);
          setKey(r.key);
          setProblem(null);
        }}
      />
      <span className="wa-editor-or">or build it</span>
      <div className="wa-editor-build">
        {modifierToggles(os).map(([m, label]) => (
          <button
            key={m}
            type="button"
            className="wa-toggle"
            aria-pressed={modifiers.includes(m)}
            onClick={() => setModifiers((ms) => (ms.includes(m) ? ms.filter((x) => x !== m) : [...ms, m]))}
          >
            {label}
          </button>
        ))}
        <select aria-label="Key" value={key} onChange={(e) => setKey(e.target.value)}>
          <option value="">Key…</option>
          {!known && key !== '' && <option value={key}>{key}</option>}
          {KEY_MENU.map(([v, label]) => (
            <option key={v} value={v}>
              {label}
            </option>
          ))}
        </select>
      </div>
      <div className="wa-editor-actions">
        <Button
          onClick={() => {
            if (key === '') return setProblem('Pick a key (capture one or choose from the list).');
            onSave(current);
          }}
        >
          Save
        </Button>
        <Button variant="text" onClick={onCancel}>
          Cancel
        </Button>
      </div>
      {problem !== null && (
        <p className="wa-error" role="alert">
          {problem}
        </p>
      )}
    </div>
  );
}
