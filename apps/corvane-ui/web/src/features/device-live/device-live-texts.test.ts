import { describe, expect, it } from 'vitest';
import type { DeviceRecord } from '../../app/daemon-seam';
import { keycodeEventKey } from '../devices/held-keys';
import { panelPositionOfKeyCode } from '../devices/key-tables';
import {
  configRefused,
  connectionLine,
  lockoutText,
  pairBeginNotice,
  pairingEndNotice,
  refusalText,
  signedInLine,
  sleepTimeoutToSend,
  usbOutcomeNotice,
  type LiveState,
} from './device-live-texts';

const marrowin = (extra: Partial<DeviceRecord> = {}): DeviceRecord => ({
  device_id: 'm1',
  family: 'marrowin',
  display_name: 'Marrowin',
  mode: 'normal',
  capabilities: ['usb-drive-switch'],
  transports: [{ kind: 'usb' }],
  ...extra,
});
const awake: LiveState = { locked: false, wire_unlocked: false, signed_in: true, awake: true };

describe('lockout text', () => {
  it.each<[string, DeviceRecord, LiveState | null, boolean | null, string | null]>([
    ['drive mode, switch on', marrowin({ mode: 'mass-storage' }), awake, true, 'Turn off “Show as a USB drive” to change settings.'],
    ['drive mode, switch off', marrowin({ mode: 'mass-storage' }), awake, false, 'Close anything open on your Marrowin’s drive to change settings.'],
    ['drive mode without the switch', marrowin({ mode: 'mass-storage', family: 'nimbo', capabilities: [] }), awake, null, 'Leave drive mode on your Nimbo to change settings.'],
    ['mode unknown', marrowin({ mode: 'unknown' }), awake, null, 'Your Marrowin can’t say right now whether its storage is in use as a drive. Settings can be changed once it can.'],
    ['no live state', marrowin(), null, null, 'Checking your Marrowin…'],
    ['locked', marrowin(), { ...awake, locked: true }, null, 'Unlock your Marrowin to change settings.'],
    ['locked but wire-unlocked', marrowin(), { ...awake, locked: true, wire_unlocked: true }, null, null],
    ['awake unknown', marrowin(), { ...awake, awake: null }, null, 'Your Marrowin can’t say right now whether it’s awake and unlocked. Settings can be changed once it can.'],
    ['asleep', marrowin(), { ...awake, awake: false }, null, 'Wake your Marrowin to change settings.'],
    ['an unknown family', marrowin({ family: 'quill' }), { ...awake, awake: false }, null, 'Wake your device to change settings.'],
    ['ready', marrowin(), awake, null, null],
  ])('%s', (_name, device, live, shown, text) => {
    expect(lockoutText(device, live, shown)).toBe(text);
  });
});

describe('signed-in line', () => {
  const id = (email: string | null, disclosed = true) => ({ signed_in: true, disclosed, email });
  it.each<[string, Partial<DeviceRecord>, LiveState, ReturnType<typeof id> | null, string | null, string, boolean]>([
    ['disclosed, same account in another case', {}, awake, id('Ada@Sendrel.test'), 'ada@sendrel.test', 'Signed in User: Ada@Sendrel.test', false],
    ['disclosed, another account', {}, awake, id('bo@sendrel.test'), 'ada@sendrel.test', 'Signed in User: bo@sendrel.test — not your account', true],
    ['disclosed while the program is signed out', {}, awake, id('bo@sendrel.test'), null, 'Signed in User: bo@sendrel.test', false],
    ['withheld', {}, awake, id(null, false), 'ada@sendrel.test', 'Signed in User: withheld while locked — unlock the device to show', false],
    ['cannot say', {}, { ...awake, signed_in: null }, null, null, 'Signed in User: the device can’t say right now', false],
    ['mismatch with a program account', { account_match: 'mismatch' }, awake, null, 'ada@sendrel.test', 'Signed in User: a different Quillmoor account — not ada@sendrel.test', true],
    ['mismatch, signed out', { account_match: 'mismatch' }, awake, null, null, 'Signed in User: a different Quillmoor account', false],
    ['match', { account_match: 'match' }, awake, null, 'ada@sendrel.test', 'Signed in User: ada@sendrel.test', false],
    ['checking', { account_match: 'unknown' }, awake, null, 'ada@sendrel.test', 'Signed in User: checking…', false],
    ['unknown, signed out', { account_match: 'match' }, awake, null, null, 'Signed in User: unknown — sign in to Corvane to verify', false],
    ['anonymous', {}, { ...awake, signed_in: false }, null, 'ada@sendrel.test', 'Anonymous session — no account signed in on the device', false],
  ])('%s', (_name, extra, live, identity, program, text, alarm) => {
    expect(signedInLine(marrowin(extra), live, identity, program)).toEqual({ text, alarm });
  });
});

describe('device configuration writes', () => {
  it.each([
    ['0', 30, '1'],
    ['500', 30, '120'],
    [' 45 ', 30, '45'],
    ['12.9', 30, '12'],
    ['30', 30, null],
    ['abc', 30, null],
    ['', 30, null],
  ])('typing %j over %d sends %j', (typed, current, sent) => {
    expect(sleepTimeoutToSend(typed, current)).toBe(sent);
  });

  it.each<[string, Record<string, unknown>, string, string, boolean]>([
    ['a switch read back as a boolean', { lock_enabled: true, refusal: null }, 'lock-enabled', '1', false],
    ['a font read back as a number', { font: 2, refusal: null }, 'font', '2', false],
    ['minutes read back as a number', { timeout_connected_min: 45 }, 'timeout-connected-min', '45', false],
    ['a value left as it was', { font: 1, refusal: null }, 'font', '2', true],
    ['a switch left off', { lock_enabled: false }, 'lock-enabled', '1', true],
    ['a reason given', { timezone: 'Asia/Tokyo', refusal: 'Set the clock first.' }, 'timezone', 'Asia/Tokyo', true],
  ])('%s', (_name, config, field, sent, refused) => {
    expect(configRefused(config, field, sent)).toBe(refused);
  });

  it('names the refused change', () => {
    expect(refusalText('timeout-disconnected-min', null)).toBe('The device declined the battery sleep timeout change.');
    expect(refusalText('lock-enabled', 'No password set.')).toBe('The device declined the lockscreen change: No password set.');
  });
});

describe('pairing and drive messages', () => {
  it.each<[unknown, unknown, boolean, string | null]>([
    ['pairing', 'paired', false, 'Marrowin paired with this computer.'],
    ['pairing', 'paired', true, 'Marrowin paired with this computer.'],
    ['pairing', 'stale-bond', false, 'Pairing ended without confirmation on the Marrowin. Try again.'],
    ['pairing', 'stale-bond', true, null],
    ['pairing', null, false, null],
    ['unpaired', 'paired', false, null],
  ])('%s → %s (cancelled %s)', (before, after, cancelled, text) => {
    expect(pairingEndNotice(before, after, cancelled, 'Marrowin')?.text ?? null).toBe(text);
  });

  it.each([
    ['pending', null],
    ['busy', 'The Marrowin is busy. Try again in a moment.'],
    ['refused', 'The Marrowin declined the pairing request.'],
    ['timeout', 'Pairing didn’t start: The Marrowin answered “timeout”. Try again.'],
  ])('pair.begin %s', (status, text) => {
    expect(pairBeginNotice(status, 'Marrowin')?.text ?? null).toBe(text);
  });

  it.each([
    ['done', null, null],
    ['corvane_ejects', null, null],
    ['pending', 'info', 'Your Nimbo shows up as a USB drive once it’s awake and unlocked.'],
    ['no_host', 'warning', 'Your Nimbo is on a charger, not a computer’s USB port, so there’s nothing to show it on.'],
    ['replug', 'warning', 'Unplug your Nimbo and plug it back in to see it as a USB drive.'],
    ['not_attached', 'info', 'Saved. Your Nimbo follows it the next time it’s plugged in.'],
    ['unsupported', 'warning', 'This Nimbo can’t change whether it shows as a USB drive.'],
    ['failed', 'warning', 'Your Nimbo didn’t take the change. Corvane asks it again shortly.'],
    [
      'in_use',
      'warning',
      'This computer is still using your Nimbo’s drive, so it’s still showing. Close anything open on it, and Corvane hides it the next time your Nimbo is plugged in.',
    ],
  ])('usbDrive outcome %s', (outcome, status, text) => {
    const notice = usbOutcomeNotice(outcome, 'Nimbo');
    expect(notice ? [notice.status, notice.text] : [null, null]).toEqual([status, text]);
  });

  it.each<[Partial<DeviceRecord>, string]>([
    [{ transports: [{ kind: 'usb' }, { kind: 'sendrel' }, { kind: 'usb' }] }, 'Connected over USB and Sendrel'],
    [{ transports: [{ kind: 'ble' }] }, 'Connected over Bluetooth'],
    [{ transports: null, transport: 'sendrel' }, 'Connected over Sendrel'],
    [{ reachability: 'unreachable' }, 'Not responding — check the connection'],
    [{ transports: [], transport: null }, 'Offline'],
    [{ mode: 'mass-storage' }, 'Showing as a USB drive on this computer'],
  ])('connection line %j', (extra, text) => {
    expect(connectionLine(marrowin(extra))).toBe(text);
  });
});

describe('key codes', () => {
  it('maps an event code to its X11 key code and the panel codes to switch positions', () => {
    expect(keycodeEventKey({ code: 30, pressed: true })).toEqual({ key: 38, pressed: true });
    expect(keycodeEventKey({ code: 57, pressed: false })).toEqual({ key: 65, pressed: false });
    expect(keycodeEventKey({ code: 'a' })).toBeNull();
    expect([256, 257, 258, 259, 260, 261].map((c) => panelPositionOfKeyCode(keycodeEventKey({ code: c })!.key))).toMatchObject([
      { panel: 'wifi', index: 0 },
      { panel: 'wifi', index: 1 },
      { panel: 'wifi', index: 2 },
      { panel: 'folder', index: 0 },
      { panel: 'folder', index: 1 },
      { panel: 'folder', index: 2 },
    ]);
  });
});
