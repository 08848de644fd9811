// How a shortcut's accelerator text is shown, and which key presses make a new one while the
// editor is capturing.

const CONTROL = new Set(['ctrl', 'control']);
const ALT = new Set(['alt', 'option', 'altgr', 'altgraph']);
const SHIFT = new Set(['shift']);
const EITHER = new Set(['cmdorctrl', 'commandorcontrol']);
const COMMAND = new Set(['super', 'meta', 'cmd', 'command']);

const ARROWS: Record<string, string> = { ArrowUp: '↑', ArrowDown: '↓', ArrowLeft: '←', ArrowRight: '→' };
const PUNCTUATION: Record<string, string> = {
  Backquote: '`',
  Minus: '-',
  Equal: '=',
  Comma: ',',
  Period: '.',
  Slash: '/',
  Backslash: '\\',
  BracketLeft: '[',
  BracketRight: ']',
  Semicolon: ';',
  Quote: "'",
};

function modifierSymbol(name: string, mac: boolean): string | null {
  const n = name.toLowerCase();
  if (CONTROL.has(n)) return mac ? '⌃' : 'Ctrl';
  if (ALT.has(n)) return mac ? '⌥' : 'Alt';
  if (SHIFT.has(n)) return mac ? '⇧' : 'Shift';
  if (EITHER.has(n)) return mac ? '⌘' : 'Ctrl';
  if (COMMAND.has(n)) return mac ? '⌘' : 'Super';
  return null;
}

function keyLabel(code: string): string {
  if (/^Key[A-Za-z]$/.test(code)) return code.slice(3);
  if (/^Digit[0-9]$/.test(code)) return code.slice(5);
  if (code in ARROWS) return ARROWS[code]!;
  if (code in PUNCTUATION) return PUNCTUATION[code]!;
  if ([...code].length === 1) return code.toUpperCase();
  return code;
}

export function displayAccelerator(accelerator: string, mac: boolean): string {
  if (accelerator === '') return '—';
  const modifiers: string[] = [];
  const keys: string[] = [];
  for (const part of accelerator.split('+').map((p) => p.trim())) {
    const symbol = modifierSymbol(part, mac);
    if (symbol !== null) modifiers.push(symbol);
    else keys.push(keyLabel(part));
  }
  return [...modifiers, ...keys].join(mac ? '' : '+');
}

export interface CapturedKey {
  key: string;
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

/** What a key press means while capturing: cancel, a new accelerator, or nothing (go on). */
export type Capture = { kind: 'cancel' } | { kind: 'set'; accelerator: string } | { kind: 'ignore' };

const MODIFIER_KEYS = new Set(['Control', 'Alt', 'Shift', 'Meta', 'CapsLock', 'Fn', 'FnLock', 'AltGraph', 'OS']);
const MODIFIER_CODES = /^(Control|Alt|Shift|Meta|OS)(Left|Right)$|^(CapsLock|Fn|FnLock)$/;

export function captureKey(event: CapturedKey, mac: boolean): Capture {
  if (event.key === 'Escape') return { kind: 'cancel' };
  if (event.key === 'Backspace' || event.key === 'Delete') return { kind: 'set', accelerator: '' };
  if (MODIFIER_KEYS.has(event.key) || MODIFIER_CODES.test(event.code)) return { kind: 'ignore' };
  const functionKey = /^F([1-9]|1[0-9]|2[0-4])$/.test(event.code);
  if (!event.ctrlKey && !event.altKey && !event.metaKey && !functionKey) return { kind: 'ignore' };
  const parts = [
    ...(event.ctrlKey ? ['Ctrl'] : []),
    ...(event.altKey ? ['Alt'] : []),
    ...(event.shiftKey ? ['Shift'] : []),
    ...(event.metaKey ? [mac ? 'Cmd' : 'Super'] : []),
    event.code,
  ];
  return { kind: 'set', accelerator: parts.join('+') };
}

/** The operating system the browser says it runs on is macOS. */
export function userAgentIsMac(userAgent: string = typeof navigator === 'undefined' ? '' : navigator.userAgent): boolean {
  return /Mac OS X|Macintosh/.test(userAgent) && !/iPhone|iPad/.test(userAgent);
}
