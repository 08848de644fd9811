import { describe, expect, it } from 'vitest';
import { cancelText } from './family-software-section';
import {
  checkAllowed,
  compareVersions,
  isNewer,
  offlineView,
  progressView,
  reasonView,
  sizeText,
  wordsOf,
  type CheckAnswer,
  type OfflineEvent,
  type OfflineStatus,
  type ViewInput,
} from './offline-view';

const L = 'Marrowin';

describe('version order', () => {
  it.each([
    ['1.10', '1.9', 1],
    ['1.0~rc1', '1.0', -1],
    ['1.0~rc1', '1.0~rc2', -1],
    ['1.0', '1.0a', -1],
    ['1.0a', '1.0+', -1],
    ['1:0.9', '2.0', 1],
    ['2.0-2', '2.0-10', -1],
    ['2.0-1', '2.0', 1],
    ['01.002', '1.2', 0],
    ['3.1.0', '3.1.0', 0],
  ])('%s against %s', (a, b, sign) => {
    expect(compareVersions(a, b)).toBe(sign);
    expect(compareVersions(b, a)).toBe(sign === 0 ? 0 : -sign);
  });

  it.each([
    ['1.10', '1.9', true],
    ['1.9', '1.10', false],
    ['v2.0', '1.0', false],
    ['2.0', 'beta', false],
    ['2.0', null, false],
  ])('%s is newer than %s: %s', (a, b, newer) => {
    expect(isNewer(a, b)).toBe(newer);
  });

  it.each([
    [25_600_000, '26 MB'],
    [2_000_000, '2 MB'],
    [1, '1 MB'],
    [1_499_999, '1 MB'],
    [1_500_000, '2 MB'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });
});

describe('reason texts', () => {
  const retry = { id: 'retry', label: 'Try again' };
  const ask = { id: 'ask-again', label: 'Ask again' };
  type Action = { id: string; label: string } | undefined;
  it.each<[string, string, string, Action]>([
    ['locked', 'attention', 'Unlock your Marrowin to update it.', undefined],
    ['not_authorized', 'attention', 'Sign in to Corvane with the account on your Marrowin (or pair it) to update it.', undefined],
    ['policy_disabled', 'idle', 'Your organization manages updates for this Marrowin.', undefined],
    ['network_update_ready', 'attention', 'Your Marrowin already downloaded an update — install it on the Marrowin.', undefined],
    ['busy_network_update', 'attention', 'Your Marrowin is downloading an update over Wi-Fi. Try again when it’s done.', retry],
    ['busy', 'attention', 'Another computer is updating this Marrowin. Try again in a little while.', retry],
    ['no_space', 'problem', 'Your Marrowin needs 2 MB free for this update.', retry],
    ['digest_mismatch', 'problem', 'The update got damaged on the way. Try again.', retry],
    ['bad_bundle', 'problem', 'The update got damaged on the way. Try again.', retry],
    ['archive_mismatch', 'problem', 'The update got damaged on the way. Try again.', retry],
    ['download_damaged', 'problem', 'The update got damaged on the way. Try again.', retry],
    ['signature_invalid', 'problem', 'This update can’t be installed on this Marrowin.', undefined],
    ['snapshot_unbound', 'problem', 'This update can’t be installed on this Marrowin.', undefined],
    ['wrong_product', 'problem', 'This update can’t be installed on this Marrowin.', undefined],
    ['not_newer', 'problem', 'This update can’t be installed on this Marrowin.', undefined],
    ['user_declined', 'attention', 'Plug your Marrowin into power, then ask again.', ask],
    ['confirm_timed_out', 'attention', 'Nobody confirmed on the Marrowin.', ask],
    ['confirm_unavailable', 'attention', 'Nobody confirmed on the Marrowin.', ask],
    ['power_required', 'attention', 'Plug your Marrowin into power to install.', ask],
    ['install_failed', 'problem', 'The Marrowin couldn’t finish installing 3.2.0. It’s still on 3.1.0.', retry],
    ['rolled_back', 'problem', 'The update to 3.2.0 didn’t take. Your Marrowin couldn’t start with it and went back to its previous system.', undefined],
    ['server_unavailable', 'problem', 'Couldn’t reach the update server. Check this computer’s internet connection and try again.', retry],
    ['server_busy', 'attention', 'The update server is busy. Try again in a few minutes.', retry],
    ['offers_disabled', 'idle', 'Updating from a computer isn’t available yet. Your Marrowin updates itself over Wi-Fi.', undefined],
    ['server_refused', 'problem', 'This update isn’t available to install from a computer yet. Try again later, or update over Wi-Fi.', retry],
    ['not_configured', 'idle', 'Corvane can’t update this Marrowin from here. Update it over Wi-Fi.', undefined],
    ['network_update_required', 'idle', 'This Marrowin needs one update over Wi-Fi before it can update from your computer.', { id: 'how', label: 'How' }],
    ['device_disconnected', 'attention', 'Your Marrowin was unplugged. Plug it back in and try again — it picks up where it left off.', retry],
    ['attest_unavailable', 'problem', 'Your Marrowin couldn’t vouch for the download. Try again, or update over Wi-Fi.', retry],
    ...['bad_request', 'unsupported_kind', 'stale_transfer', 'incomplete', 'internal', 'unknown_device_reason', 'host_internal'].map(
      (r): [string, string, string, Action] => [r, 'problem', 'Something went wrong updating your Marrowin. Try again.', retry],
    ),
  ])('%s', (reason, tone, text, action) => {
    expect(reasonView(reason, L, { version: '3.2.0', installed: '3.1.0', neededBytes: 2_000_000 })).toEqual({ tone, text, ...(action ? { action } : {}) });
  });

  it.each([['cancelled'], ['expired'], ['staging'], ['something_new'], [null]])('%s has no text', (reason) => {
    expect(reasonView(reason, L)).toBeNull();
  });

  it('words missing values the way a person would', () => {
    expect(reasonView('no_space', L)?.text).toBe('Your Marrowin needs more free space for this update.');
    expect(reasonView('install_failed', L)?.text).toBe('The Marrowin couldn’t finish installing the update.');
  });

  it.each([
    [{ cancelled: true, reason: 'device_disconnected' }, 'Stopped on this computer. Plug your Marrowin back in to cancel what it already received.'],
    [{ cancelled: true, reason: null }, null],
    [{ cancelled: false, reason: 'busy' }, 'Your Marrowin is already getting the update ready, so it can’t be cancelled now.'],
    [{ cancelled: false, reason: 'locked' }, 'Unlock your Marrowin to cancel the update.'],
    [{ cancelled: false, reason: 'not_authorized' }, 'Sign in to Corvane with the account on your Marrowin (or pair it) to cancel the update.'],
    [{ cancelled: false, reason: 'other' }, 'Your Marrowin didn’t cancel the update.'],
  ])('a cancel answering %j', (answer, text) => {
    expect(cancelText(answer, L)).toBe(text);
  });
});

describe('progress views', () => {
  const ev = (e: OfflineEvent): OfflineEvent => ({ bytes_done: 0, bytes_total: 0, to_version: '3.2.0', ...e });
  it.each([
    [ev({ phase: 'sending', reason: 'locked' }), 'attention', 'Unlock your Marrowin to carry on.', true, undefined],
    [ev({ phase: 'sending', reason: 'not_authorized' }), 'attention', 'Sign in to Corvane with the account on your Marrowin (or pair it) to carry on.', true, undefined],
    [ev({ phase: 'sending', reason: 'device_disconnected', bytes_done: 5, bytes_total: 10 }), 'attention', 'Plug your Marrowin back in — the update picks up where it left off.', true, undefined],
    [ev({ phase: 'downloading', reason: 'server_busy' }), 'progress', 'The update server is busy. Trying again shortly…', true, undefined],
    [ev({ phase: 'preparing' }), 'progress', 'Checking what your Marrowin needs…', true, undefined],
    [ev({ phase: 'downloading', bytes_done: 12_800_000, bytes_total: 25_600_000 }), 'progress', 'Downloading the update (26 MB)…', true, 0.5],
    [ev({ phase: 'downloading' }), 'progress', 'Downloading the update…', true, undefined],
    [ev({ phase: 'sending', bytes_done: 1, bytes_total: 3 }), 'progress', 'Sending to your Marrowin… 33% — keep it plugged in.', true, 1 / 3],
    [ev({ phase: 'sending', bytes_done: 9, bytes_total: 3 }), 'progress', 'Sending to your Marrowin… 100% — keep it plugged in.', true, 1],
    [ev({ phase: 'verifying' }), 'progress', 'Your Marrowin is checking the update…', true, undefined],
    [ev({ phase: 'awaiting_confirmation' }), 'attention', 'Confirm on your Marrowin: it’s asking to install 3.2.0.', undefined, undefined],
    [ev({ phase: 'staging' }), 'progress', 'Your Marrowin is getting the update ready…', undefined, undefined],
    [ev({ phase: 'waiting_for_device' }), 'progress', 'Waiting to hear back from your Marrowin…', undefined, undefined],
    [ev({ phase: 'installing' }), 'progress', 'Installing. Your Marrowin will restart — keep it plugged in. This takes a few minutes.', undefined, undefined],
    [ev({ phase: 'rebooting' }), 'progress', 'Checking what your Marrowin needs…', undefined, undefined],
  ])('%j', (event, tone, text, cancel, progress) => {
    const view = progressView(event, L);
    expect(view).toMatchObject({ tone, text });
    expect(view.cancel).toBe(cancel);
    if (progress === undefined) expect(view.progress).toBeUndefined();
    else expect(view.progress).toBeCloseTo(progress);
  });

  it('reveals a text again only when its words change', () => {
    expect(wordsOf('Sending to your Marrowin… 33% — keep it plugged in.')).toBe(wordsOf('Sending to your Marrowin… 34% — keep it plugged in.'));
    expect(wordsOf('Downloading the update (26 MB)…')).not.toBe(wordsOf('Sending to your Marrowin… 0% — keep it plugged in.'));
  });
});

describe('the card’s view, first rule that applies', () => {
  const idle: OfflineStatus = { supported: true, running: false, device_state: 'idle', from_version: '3.1.0', resumable: false, cancellable: false };
  const offered: CheckAnswer = { upgrade_available: true, to_version: '3.2.0', from_version: '3.1.0', reason: null };
  const current: CheckAnswer = { upgrade_available: false, to_version: null, from_version: '3.1.0', reason: null };
  const input = (over: Partial<ViewInput>): ViewInput => ({
    label: L,
    status: idle,
    statusFailed: false,
    event: null,
    eventAfterStatus: false,
    check: current,
    checkState: 'done',
    ...over,
  });
  const done: OfflineEvent = { phase: 'done', to_version: '3.2.0' };
  const failedEvent: OfflineEvent = { phase: 'failed', reason: 'no_space', needed_bytes: 2_000_000, to_version: '3.2.0' };
  const updateAction = { id: 'update', label: 'Update from this computer' };
  const checkAction = { id: 'check', label: 'Check again' };

  it.each<[string, Partial<ViewInput>, string, string, object?]>([
    ['1 an event mid-update', { event: { phase: 'verifying' }, statusFailed: true }, 'progress', 'Your Marrowin is checking the update…'],
    ['2 the status failed', { statusFailed: true, status: null }, 'problem', 'Couldn’t ask your Marrowin about updates.', { id: 'retry', label: 'Retry' }],
    ['3 no status yet', { status: null }, 'loading', 'Checking your Marrowin…'],
    ['4 running before any event', { status: { ...idle, running: true } }, 'progress', 'Checking what your Marrowin needs…'],
    ['4 running with an ended event from before the status', { status: { ...idle, running: true }, event: done }, 'progress', 'Checking what your Marrowin needs…'],
    ['5 done after the status', { event: done, eventAfterStatus: true }, 'ok', 'Updated to 3.2.0.'],
    ['5 done, and the status agrees', { event: done, status: { ...idle, from_version: '3.2.0' } }, 'ok', 'Updated to 3.2.0.'],
    ['5 done, but the status says another version', { event: done }, 'ok', 'Your Marrowin is up to date (3.1.0).', checkAction],
    ['5 done, but a newer version is offered', { event: done, eventAfterStatus: true, check: { ...offered, to_version: '3.3.0' } }, 'attention', 'Update available: 3.3.0. Install it from this computer — your Marrowin doesn’t need Wi-Fi.', updateAction],
    ['5 done, the newer status is busy', { event: done, status: { ...idle, device_state: 'installing' } }, 'progress', 'Installing. Your Marrowin will restart — keep it plugged in. This takes a few minutes.'],
    ['5 ready on the device', { event: { phase: 'ready_on_device', to_version: '3.2.0' }, eventAfterStatus: true }, 'ok', 'Your Marrowin has 3.2.0 ready. Install it from Settings → Firmware Update whenever you like.'],
    ['5 failed with a reason', { event: failedEvent, eventAfterStatus: true }, 'problem', 'Your Marrowin needs 2 MB free for this update.', { id: 'retry', label: 'Try again' }],
    ['5 failed for a version not newer than the installed one', { event: { ...failedEvent, to_version: '3.1.0' }, eventAfterStatus: true }, 'ok', 'Your Marrowin is up to date (3.1.0).', checkAction],
    ['5 failed, replaced by the server’s verdict', { event: failedEvent, status: { ...idle, server_verdict: { reason: null, replaces_stop: true } } }, 'ok', 'Your Marrowin is up to date (3.1.0).', checkAction],
    ['6 needs one Wi-Fi update', { status: { ...idle, supported: false, unsupported_reason: 'needs_wifi_update' } }, 'idle', 'This Marrowin needs one update over Wi-Fi before it can update from your computer.', { id: 'how', label: 'How' }],
    ['6 needs USB', { status: { ...idle, supported: false, unsupported_reason: 'needs_usb' } }, 'idle', 'Connect your Marrowin to this computer with its USB cable to update it.'],
    ['6 not supported', { status: { ...idle, supported: false, unsupported_reason: 'other' } }, 'idle', 'This device doesn’t update from Corvane.'],
    ['7 a gate reason', { status: { ...idle, gate_reason: 'locked' } }, 'attention', 'Unlock your Marrowin to update it.'],
    ['8 staged, declined, newer offered', { status: { ...idle, device_state: 'staged', device_reason: 'user_declined', to_version: '3.1.5' }, check: offered }, 'attention', 'Update available: 3.2.0. It replaces 3.1.5, which is waiting on your Marrowin.', updateAction],
    ['8 staged and declined', { status: { ...idle, device_state: 'staged', device_reason: 'user_declined', to_version: '3.2.0' }, check: offered }, 'ok', 'Your Marrowin has 3.2.0 ready. Install it from Settings → Firmware Update whenever you like.'],
    ['9 staged', { status: { ...idle, device_state: 'staged' } }, 'progress', 'Installing. Your Marrowin will restart — keep it plugged in. This takes a few minutes.'],
    ['10 awaiting confirmation while staging', { status: { ...idle, device_state: 'awaiting_confirm', device_reason: 'staging' } }, 'progress', 'Your Marrowin is getting the update ready…'],
    ['10 awaiting confirmation', { status: { ...idle, device_state: 'awaiting_confirm', to_version: '3.2.0' } }, 'attention', 'Confirm on your Marrowin: it’s asking to install 3.2.0.'],
    ['11 resumable', { status: { ...idle, resumable: true, cancellable: true, device_state: 'receiving' } }, 'attention', 'An update to your Marrowin stopped partway. Resume picks it up where it left off.', { id: 'resume', label: 'Resume' }],
    ['11 resumable while verifying', { status: { ...idle, resumable: true, device_state: 'verifying' } }, 'attention', 'Your Marrowin is checking an update sent from a computer. Resume to see it through.', { id: 'resume', label: 'Resume' }],
    ['12 cancellable', { status: { ...idle, cancellable: true } }, 'attention', 'An update to your Marrowin stopped partway.', checkAction],
    ['12 cancellable with the server’s verdict', { status: { ...idle, cancellable: true, server_verdict: { reason: 'server_busy', replaces_stop: false } } }, 'attention', 'The update server is busy. Try again in a few minutes.', checkAction],
    ['13 failed, nobody confirmed', { status: { ...idle, device_state: 'failed', device_reason: 'confirm_timed_out' } }, 'attention', 'Nobody confirmed on the Marrowin.', { id: 'ask-again', label: 'Ask again' }],
    ['14 the last install failed', { status: { ...idle, last_result: { result: 'failed', version: '3.2.0' } } }, 'problem', 'The Marrowin couldn’t finish installing 3.2.0. It’s still on 3.1.0.', { id: 'retry', label: 'Try again' }],
    ['14 a failure older than the installed version', { status: { ...idle, last_result: { result: 'failed', version: '3.0.0' } } }, 'ok', 'Your Marrowin is up to date (3.1.0).', checkAction],
    ['15 rolled back', { status: { ...idle, last_result: { result: 'rolled_back', version: '3.2.0' } } }, 'problem', 'The update to 3.2.0 didn’t take. Your Marrowin couldn’t start with it and went back to its previous system.'],
    ['16 the check failed', { check: null, checkState: 'failed' }, 'problem', 'Couldn’t check for updates for your Marrowin.', checkAction],
    ['17 checking', { check: offered, checkState: 'checking' }, 'loading', 'Checking for updates for your Marrowin…'],
    ['17 no answer yet', { check: null, checkState: 'idle' }, 'loading', 'Checking for updates for your Marrowin…'],
    ['18 the check names a reason', { check: { ...current, reason: 'server_unavailable' } }, 'problem', 'Couldn’t reach the update server. Check this computer’s internet connection and try again.', checkAction],
    ['19 an update offered', { check: offered }, 'attention', 'Update available: 3.2.0. Install it from this computer — your Marrowin doesn’t need Wi-Fi.', updateAction],
    ['20 up to date', {}, 'ok', 'Your Marrowin is up to date (3.1.0).', checkAction],
    ['20 up to date without a version', { status: { ...idle, from_version: null }, check: { upgrade_available: false } }, 'ok', 'Your Marrowin is up to date.', checkAction],
  ])('%s', (_, over, tone, text, action) => {
    const view = offlineView(input(over));
    expect({ tone: view.tone, text: view.text, action: view.action }).toEqual({ tone, text, action });
  });

  it.each<[string, OfflineStatus | null, boolean]>([
    ['idle', idle, true],
    ['failed', { ...idle, device_state: 'failed' }, true],
    ['staged and declined', { ...idle, device_state: 'staged', device_reason: 'user_declined' }, true],
    ['cancellable', { ...idle, device_state: 'receiving', cancellable: true }, true],
    ['resumable', { ...idle, device_state: 'receiving', cancellable: true, resumable: true }, false],
    ['gated', { ...idle, gate_reason: 'locked' }, false],
    ['running', { ...idle, running: true }, false],
    ['unsupported', { ...idle, supported: false }, false],
    ['unknown', null, false],
  ])('a check may run when %s: %s', (_, status, allowed) => {
    expect(checkAllowed(status)).toBe(allowed);
  });
});
