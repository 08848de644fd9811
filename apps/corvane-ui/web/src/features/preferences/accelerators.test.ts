import { describe, expect, it } from 'vitest';
import { captureKey, displayAccelerator, userAgentIsMac, type CapturedKey } from './accelerators';

describe('accelerator display', () => {
  it.each([
    ['CmdOrCtrl+Shift+KeyT', 'Ctrl+Shift+T', '⌘⇧T'],
    ['', '—', '—'],
    ['Alt + Digit1', 'Alt+1', '⌥1'],
    ['Super+Control+ArrowUp', 'Super+Ctrl+↑', '⌘⌃↑'],
    ['Option+AltGr+Backquote', 'Alt+Alt+`', '⌥⌥`'],
    ['Ctrl+Shift+BracketLeft', 'Ctrl+Shift+[', '⌃⇧['],
    ['meta+Quote', "Super+'", "⌘'"],
    ['CommandOrControl+q', 'Ctrl+Q', '⌘Q'],
    ['Ctrl+F5', 'Ctrl+F5', '⌃F5'],
    ['KeyT+Shift', 'Shift+T', '⇧T'],
  ])('%j shows as %j elsewhere and %j on macOS', (accelerator, elsewhere, mac) => {
    expect(displayAccelerator(accelerator, false)).toBe(elsewhere);
    expect(displayAccelerator(accelerator, true)).toBe(mac);
  });
});

describe('capturing a combination', () => {
  const press = (key: string, code: string, mods: Partial<CapturedKey> = {}): CapturedKey => ({
    key,
    code,
    ctrlKey: false,
    altKey: false,
    shiftKey: false,
    metaKey: false,
    ...mods,
  });

  it.each([
    [press('T', 'KeyT', { ctrlKey: true, shiftKey: true }), false, { kind: 'set', accelerator: 'Ctrl+Shift+KeyT' }],
    [press('t', 'KeyT'), false, { kind: 'ignore' }],
    [press('T', 'KeyT', { shiftKey: true }), false, { kind: 'ignore' }],
    [press('F5', 'F5'), false, { kind: 'set', accelerator: 'F5' }],
    [press('F24', 'F24', { shiftKey: true }), false, { kind: 'set', accelerator: 'Shift+F24' }],
    [press('F25', 'F25'), false, { kind: 'ignore' }],
    [press('Backspace', 'Backspace', { ctrlKey: true }), false, { kind: 'set', accelerator: '' }],
    [press('Delete', 'Delete'), false, { kind: 'set', accelerator: '' }],
    [press('Escape', 'Escape', { ctrlKey: true }), false, { kind: 'cancel' }],
    [press('Control', 'ControlLeft', { ctrlKey: true }), false, { kind: 'ignore' }],
    [press('Meta', 'MetaRight', { metaKey: true }), false, { kind: 'ignore' }],
    [press('CapsLock', 'CapsLock'), false, { kind: 'ignore' }],
    [press('k', 'KeyK', { ctrlKey: true, altKey: true, shiftKey: true, metaKey: true }), false, { kind: 'set', accelerator: 'Ctrl+Alt+Shift+Super+KeyK' }],
    [press('k', 'KeyK', { altKey: true, metaKey: true }), true, { kind: 'set', accelerator: 'Alt+Cmd+KeyK' }],
  ])('%j (macOS %s) → %j', (event, mac, expected) => {
    expect(captureKey(event, mac)).toEqual(expected);
  });
});

describe('operating system from the user agent', () => {
  it.each([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15', true],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)', false],
    ['Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)', false],
  ])('%s → %s', (ua, mac) => {
    expect(userAgentIsMac(ua)).toBe(mac);
  });
});
