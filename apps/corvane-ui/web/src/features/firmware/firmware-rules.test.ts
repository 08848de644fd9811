import { describe, expect, it } from 'vitest';
import { channelPhrase, CHANNEL_OPTIONS } from './channels';
import { checkRows, checkStateOf, staleReasonOf } from './firmware-check';
import {
  barPercent,
  elapsedText,
  feedInstallEvent,
  IDLE,
  installBar,
  stageRows,
  startFailureText,
  stepHeadline,
  updateFooter,
  type InstallState,
} from './install-progress';

describe('the whole install’s bar', () => {
  it.each([
    // step, mcu, percent, with a motor image, bar
    ['verifying', null, null, true, 2],
    ['verifying', null, null, false, 3],
    ['erasing', 'motor', 50, true, 5],
    ['writing', 'motor', 0, true, 6],
    ['writing', 'motor', 50, true, 18],
    ['writing', 'motor', 100, true, 30],
    ['activating', 'motor', null, true, 34],
    ['erasing', 'main', null, true, 40],
    ['writing', 'main', 33, true, 57],
    ['writing', null, 33, false, 35],
    ['erasing', undefined, 100, false, 12],
    ['activating', 'main', 50, true, 92],
    ['activating', 'main', 50, false, 90],
    ['writing', 'motor', 50, false, 0],
    ['rebooting', 'main', 10, false, 0],
  ])('%s %s at %s percent (motor image %s) reads %i', (step, mcu, percent, motor, expected) => {
    expect(barPercent(step, mcu ?? null, percent, motor)).toBe(expected);
  });

  it('reads 100 when done and the failed step’s middle after a failure', () => {
    let state: InstallState = IDLE;
    state = feedInstallEvent(state, { step: 'writing', mcu: 'motor', progress_percent: 90 }, 1000);
    state = feedInstallEvent(state, { step: 'erasing', mcu: 'main' }, 9000);
    expect(state).toMatchObject({ kind: 'running', startedAt: 1000, motorSeen: true });
    const failed = feedInstallEvent(state, { step: 'failed' }, 9500);
    expect(failed).toEqual({ kind: 'failed', message: 'install failed', mcu: 'main', lastStep: 'erasing', motorSeen: true });
    expect(installBar(failed)).toBe(40);
    expect(installBar(feedInstallEvent(state, { step: 'done', message: 'ok' }, 0))).toBe(100);
  });
});

describe('the stage list', () => {
  const rows = (state: InstallState) => stageRows(state).map((r) => `${r.label}: ${r.status}: ${r.description}`);
  it('adds the motor stage once a motor event is seen, and marks stages before, at and after the current one', () => {
    const keyboard = feedInstallEvent(IDLE, { step: 'writing', progress_percent: 40 }, 0);
    expect(rows(keyboard)).toEqual([
      'Verify signed bundle: done: Signature and image hashes verified',
      'Keyboard firmware: active: Streaming the keyboard image (40%)',
      'Restart & verify: pending: Reboot, version check, settings restore',
    ]);
    const motor = feedInstallEvent(keyboard, { step: 'writing', mcu: 'motor' }, 0);
    expect(rows(motor)).toEqual([
      'Verify signed bundle: done: Signature and image hashes verified',
      'Motor firmware: active: Streaming the motor image (…)',
      'Keyboard firmware: pending: Main keyboard MCU image',
      'Restart & verify: pending: Reboot, version check, settings restore',
    ]);
    expect(rows(feedInstallEvent(motor, { step: 'activating', mcu: 'motor' }, 0))[1]).toBe('Motor firmware: active: Motor MCU rebooting onto the new image (up to 30 s)');
    expect(rows(feedInstallEvent(motor, { step: 'failed', message: 'x' }, 0))[1]).toBe('Motor firmware: failed: Streaming the motor image (…)');
    expect(stageRows(feedInstallEvent(motor, { step: 'done' }, 0)).map((r) => r.status)).toEqual(['done', 'done', 'done', 'done']);
    expect(rows(feedInstallEvent(IDLE, { step: 'verifying' }, 0))[0]).toBe(
      'Verify signed bundle: active: Ed25519 signature + image hashes, before any byte reaches the device',
    );
  });

  it.each([
    ['verifying', null, 'Verifying signed bundle…'],
    ['erasing', 'motor', 'Erasing motor staging partition…'],
    ['erasing', 'main', 'Erasing keyboard staging partition…'],
    ['writing', null, 'Writing keyboard firmware…'],
    ['activating', 'motor', 'Restarting motor MCU…'],
    ['activating', null, 'Restarting Tallowmere…'],
    ['bootloader', null, 'Installing…'],
  ])('headline of %s %s', (step, mcu, text) => {
    expect(stepHeadline(step, mcu)).toBe(text);
  });

  it.each([
    [0, '0s'],
    [59_999, '59s'],
    [60_000, '1m 00s'],
    [187_400, '3m 07s'],
  ])('elapsed %i ms reads %s', (ms, text) => {
    expect(elapsedText(ms)).toBe(text);
  });
});

describe('the update card’s footer and button', () => {
  const base = { install: 'idle' as const, staleReason: null, rechecking: false, installable: true };
  it.each([
    [{ ...base, install: 'running' as const, staleReason: 'x', rechecking: true }, 'Keep Tallowmere connected and powered until the update finishes.', 'Installing…'],
    [{ ...base, install: 'done' as const, staleReason: 'x' }, 'Installed. See details above.', 'Installed'],
    [{ ...base, install: 'failed' as const, rechecking: true }, 'The install stopped. See details above. Install again to retry.', 'Install now'],
    [{ ...base, staleReason: 'Can’t install: battery above 50% no longer passes.', rechecking: true }, 'Can’t install: battery above 50% no longer passes.', 'Install now'],
    [{ ...base, rechecking: true }, 'Re-checking the device before installing…', 'Checking…'],
    [base, 'Corvane snapshots your settings, verifies the signed bundle, then flashes over USB or Bluetooth.', 'Install now'],
    [{ ...base, installable: false }, 'Resolve the pre-flight checks above before installing.', 'Install now'],
  ])('%o', (input, text, button) => {
    expect(updateFooter(input)).toMatchObject({ text, button, error: input.install === 'idle' && input.staleReason !== null });
  });

  it.each([
    ['firmware.update refused: device busy', 'device busy'],
    ['firmware.update: bundle rejected', 'bundle rejected'],
    ['firmware.update refused:   ', 'The update couldn’t be started. See the log for details.'],
    ['firmware.update', 'The update couldn’t be started. See the log for details.'],
    ['device is locked', 'device is locked'],
    ['firmware.update  refused: x', 'refused: x'],
    ['  ', 'The update couldn’t be started. See the log for details.'],
  ])('a start failure %j reads %j', (message, text) => {
    expect(startFailureText(message)).toBe(text);
  });
});

describe('the check and pre-flight answers', () => {
  it.each([
    [{ nothing_published_on: 'beta', update_available: true, manifest: {} }, { kind: 'nothing-published', channel: 'beta' }],
    [
      { update_available: true, manifest: { latest_version: 'v2.5.0', channel: 'beta', release_notes: '  Faster.  ' } },
      { kind: 'available', release: { version: 'v2.5.0', channel: 'beta', released: 'Available now', notes: 'Faster.' } },
    ],
    [
      { update_available: true, manifest: { latest_version: '2.5.0', channel: 'nightly', release_notes: '' } },
      { kind: 'available', release: { version: 'v2.5.0', channel: 'release', released: 'Available now', notes: 'See release notes on the update page.' } },
    ],
    [{ update_available: true }, { kind: 'up-to-date' }],
    [{ update_available: false, manifest: { latest_version: '2.5.0' } }, { kind: 'up-to-date' }],
    [null, { kind: 'up-to-date' }],
  ])('%j', (answer, state) => {
    expect(checkStateOf(answer)).toEqual(state);
  });

  it('labels known checks, spells out unknown ones and shows a failure’s reason in place of the hint', () => {
    const rows = checkRows({
      checks: [
        { name: 'usb_connected', status: { kind: 'ok' } },
        { name: 'battery_over_50', status: { kind: 'failed', reason: 'Battery at 31%' } },
        { name: 'exclusive_lock', status: { kind: 'failed' } },
        { name: 'bridge_link_ready', status: { kind: 'ok' } },
      ],
    });
    expect(rows).toEqual([
      { name: 'usb_connected', label: 'USB or Bluetooth connected', hint: 'Signed-bundle flashing works over either link', pass: true },
      { name: 'battery_over_50', label: 'Battery above 50%', hint: 'Battery at 31%', pass: false },
      { name: 'exclusive_lock', label: 'Exclusive device lock', hint: 'No other client (CLI, plugin) has the device claimed', pass: false },
      { name: 'bridge_link_ready', label: 'Bridge link ready', hint: '', pass: true },
    ]);
    expect(staleReasonOf(rows!)).toBe('Can’t install: battery above 50% no longer passes.');
    expect(staleReasonOf([{ name: '', label: '', hint: '', pass: false }])).toBe('Can’t install: a pre-flight check no longer passes.');
    expect(checkRows({ checks: 'none' })).toBeNull();
  });

  it('names channels for the preferences page and in sentences', () => {
    expect(CHANNEL_OPTIONS.map((o) => o.label)).toEqual(['Release', 'Beta', 'Alpha']);
    expect(channelPhrase('beta')).toBe('the beta channel');
  });
});
