// Key names from keyboard events: what the capture field shows and what a key-combo step stores
// ("↑", "Return", "Space"), and the device's names the macro recorders write ("arrow-up",
// "enter", "space"). Steps reach the document through adapt's documentKeyName.
import { documentKeyName, own } from '../devices/adapt';

const chars = (text: string) => Array.from(text);
const isOneChar = (text: string) => chars(text).length === 1;

/** The capture result's display name of an event key. */
export function captureDisplayName(eventKey: string): string {
  const named: Record<string, string> = {
    ArrowUp: 'Up',
    ArrowDown: 'Down',
    ArrowLeft: 'Left',
    ArrowRight: 'Right',
    ' ': 'Space',
  };
  const shown = own(named, eventKey);
  if (shown !== undefined) return shown;
  if (['Enter', 'Backspace', 'Delete', 'Tab', 'Escape', 'Home', 'End', 'PageUp', 'PageDown'].includes(eventKey)) return eventKey;
  return isOneChar(eventKey) ? eventKey.toUpperCase() : eventKey;
}

const STORED: Record<string, string> = {
  ArrowUp: '↑',
  ArrowDown: '↓',
  ArrowLeft: '←',
  ArrowRight: '→',
  Enter: 'Return',
  Escape: 'Esc',
  ' ': 'Space',
};

/** The key as a key-combo step stores it after a capture. */
export function capturedStepKey(eventKey: string): string {
  const stored = own(STORED, eventKey);
  if (stored !== undefined) return stored;
  if (eventKey.trim() === '') return 'Space';
  return isOneChar(eventKey) ? eventKey.toLowerCase() : eventKey;
}

/** The device's key name of an event key, as the macro recorders write it. */
export function deviceKeyName(eventKey: string): string {
  if (eventKey === ' ' || (eventKey !== '' && eventKey.trim() === '')) return 'space';
  return documentKeyName(eventKey);
}

export const MODIFIER_ONLY_KEYS: readonly string[] = ['Shift', 'Control', 'Alt', 'Meta'];

export function isModifierOnly(eventKey: string): boolean {
  return MODIFIER_ONLY_KEYS.includes(eventKey);
}
