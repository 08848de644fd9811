// Key names in their three forms: what a keyboard event reports ("ArrowUp", "Enter", " "), what the
// chain editor's capture stores and shows ("↑", "Return", "Space") and what the keymap document
// and the keyboard take ("arrow-up", "enter", "space"). The capture's forms never reach the
// service: a step is written with the document's names and read back into the capture's.
import { own } from './document';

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

const TO_DOCUMENT: Record<string, string> = {
  '↑': 'arrow-up',
  '↓': 'arrow-down',
  '←': 'arrow-left',
  '→': 'arrow-right',
  Return: 'enter',
  Esc: 'escape',
  ' ': 'space',
};

const FROM_DOCUMENT: Record<string, string> = Object.fromEntries(
  [...Object.entries(TO_DOCUMENT).filter(([k]) => k !== ' '), ['Space', 'space']].map(([shown, doc]) => [doc, shown]),
);

/**
 * The document's name of a step's key: one character lower-cased, the capture's own forms
 * translated, any other name lower-cased with its words joined by "-" ("PageDown" → "page-down").
 */
export function documentKeyName(stepKey: string): string {
  const named = own(TO_DOCUMENT, stepKey);
  if (named !== undefined) return named;
  if (isOneChar(stepKey)) return stepKey.toLowerCase();
  return stepKey.replace(/([a-z0-9])([A-Z])/g, '$1-$2').toLowerCase();
}

// Names whose words start with a letter come back as one capitalised word each, which
// documentKeyName turns into the same name again; anything else stays as the document has it.
const WORDS = /^[a-z][a-z0-9]*(-[a-z][a-z0-9]*)*$/;

/** The capture's form of a document key name: the inverse of documentKeyName on its names. */
export function stepKeyName(documentKey: string): string {
  const shown = own(FROM_DOCUMENT, documentKey);
  if (shown !== undefined) return shown;
  if (isOneChar(documentKey) || !WORDS.test(documentKey)) return documentKey;
  return documentKey
    .split('-')
    .map((w) => w[0]!.toUpperCase() + w.slice(1))
    .join('');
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
