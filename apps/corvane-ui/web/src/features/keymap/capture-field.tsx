// A field that captures one key combination: click to arm, press the combination.
import { useRef, useState, type KeyboardEvent } from 'react';
import { captureDisplayName, isModifierOnly } from './key-names';

export interface CaptureResult {
  meta: boolean;
  ctrl: boolean;
  alt: boolean;
  shift: boolean;
  /** display name */
  key: string;
  /** the keyboard event's key */
  rawKey: string;
}

export interface KeyComboCaptureProps {
  display: string;
  filled: boolean;
  onCapture(result: CaptureResult): void;
  ariaLabel?: string;
}

export function KeyComboCapture({ display, filled, onCapture, ariaLabel = 'Keystroke' }: KeyComboCaptureProps) {
  const [armed, setArmed] = useState(false);
  const ref = useRef<HTMLButtonElement>(null);

  const onKeyDown = (e: KeyboardEvent<HTMLButtonElement>) => {
    if (!armed || isModifierOnly(e.key)) return;
    if (e.key === 'Tab' || e.key === 'Escape') {
      setArmed(false);
      return;
    }
    e.preventDefault();
    e.stopPropagation();
    setArmed(false);
    onCapture({ meta: e.metaKey, ctrl: e.ctrlKey, alt: e.altKey, shift: e.shiftKey, key: captureDisplayName(e.key), rawKey: e.key });
  };

  const shown = armed ? 'Press any key combo…' : display;
  return (
    <button
      ref={ref}
      type="button"
      className="key-capture qm-focus"
      data-armed={armed || undefined}
      data-filled={filled || undefined}
      // The name says what the field is and then what it shows, so speech input finds it by either.
      aria-label={`${ariaLabel}: ${shown}`}
      aria-pressed={armed}
      onClick={() => {
        setArmed(true);
        ref.current?.focus();
      }}
      onKeyDown={onKeyDown}
      onBlur={() => setArmed(false)}
    >
      {shown}
    </button>
  );
}
