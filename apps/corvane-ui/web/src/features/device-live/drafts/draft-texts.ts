// What the drafts pages say: the device's refusals, who may change drafts, the toasts of archive
// and shred, the shred confirmation, and the list's loading, counting and search lines. Pure
// functions of the record, the live state and the error, so every rule is tested on its own.
import type { DeviceRecord } from '../../../app/daemon-seam';
import { hasCapability } from '../../../daemon/capabilities';
import { errorCodeData, errorCodeName } from '../../../daemon/errors';
import { errorMessage } from '../../../kit';
import { deviceLabel, type LiveState } from '../device-live-texts';

export type DraftVerb = 'read' | 'copy' | 'open' | 'archive' | 'shred' | 'save';

const hasPairing = (device: DeviceRecord) => device['pairing'] !== null && device['pairing'] !== undefined;
const mismatched = (device: DeviceRecord) => device['account_match'] === 'mismatch';

/** The device's reason for refusing, in words; null for "failed", other codes and other errors. */
export function refusalText(error: unknown, device: DeviceRecord, verb: DraftVerb): string | null {
  const label = deviceLabel(device);
  if (errorCodeName(error) === 'DRAFT_CHANGED') return `That draft changed on your ${label} while Corvane read it. Try again in a moment.`;
  const refused = errorCodeData(error, 'DRAFT_REFUSED');
  if (!refused) return null;
  const refusal = (refused.data as { refusal?: unknown } | undefined)?.refusal;
  const pairing = hasPairing(device);
  switch (refusal) {
    case 'wire_locked':
      if (mismatched(device)) {
        return pairing
          ? `Corvane is signed in to a different Sendrel account than this ${label}. Sign in with the ${label}’s account, or pair this computer with it, then try again.`
          : `Corvane is signed in to a different Sendrel account than this ${label}. Sign in with the ${label}’s account, then try again.`;
      }
      return pairing
        ? `The ${label} only lets a computer that’s signed in to its Sendrel account, or paired with it, ${verb} drafts. Sign in to Corvane with the same account, or pair this computer, then try again.`
        : `The ${label} only lets a computer that’s signed in to its Sendrel account ${verb} drafts. Sign in to Corvane with the same account, then try again.`;
    case 'device_locked':
      return `Your ${label} is locked. Unlock it, then try again.`;
    case 'open_in_editor':
      return `That draft is open on your ${label}. Close it there, then try again.`;
    case 'not_found':
      return `That draft is no longer on the ${label}.`;
    case 'busy':
      return `The ${label} is busy. Try again in a moment.`;
    case 'unreadable':
      return `The ${label} can’t read this draft. Open it on the ${label}.`;
    default:
      return null;
  }
}

/** The refusal text, else the error's own text. */
export function draftErrorText(error: unknown, device: DeviceRecord, verb: DraftVerb): string {
  return refusalText(error, device, verb) ?? errorMessage(error);
}

export const isRefusal = (error: unknown, refusal: string) =>
  (errorCodeData(error, 'DRAFT_REFUSED')?.data as { refusal?: unknown } | undefined)?.refusal === refusal;

export interface Permission {
  allowed: boolean;
  reason: string | null;
}

const allowed: Permission = { allowed: true, reason: null };
const refusedWith = (reason: string): Permission => ({ allowed: false, reason });

function mismatchReason(device: DeviceRecord): string {
  return hasPairing(device)
    ? 'Corvane is signed in to a different Sendrel account than this device. Sign in with the device’s account, or pair this computer with it, first.'
    : 'Corvane is signed in to a different Sendrel account than this device. Sign in with the device’s account first.';
}

/** Whether drafts may be archived or shredded from here, and why not. */
export function mutatePermission(device: DeviceRecord, live: LiveState | null): Permission {
  if (!hasCapability(device, 'drafts-mutate')) return refusedWith('Requires firmware support. Do this on the device.');
  const wire = live?.wire_unlocked;
  if (wire === true) return allowed;
  if (wire === false) {
    const signedIn = live?.signed_in;
    const pairing = hasPairing(device);
    if (signedIn === false) return refusedWith('This device isn’t signed in to a Quillmoor account, so Corvane can’t change its drafts. Do this on the device.');
    if (mismatched(device)) return refusedWith(mismatchReason(device));
    if (signedIn === true) {
      return refusedWith(pairing ? 'Sign in to Corvane with this device’s account, or pair this computer with it, first.' : 'Sign in to Corvane with this device’s account first.');
    }
    return refusedWith('The device can’t say right now whether an account is signed in on it.');
  }
  if (mismatched(device) && device['pairing'] !== 'paired') return refusedWith(mismatchReason(device));
  return allowed;
}

export const WORKING = 'Working…';

export type DraftAction = 'archive' | 'shred';

/** The info toast once every draft of a run is done. */
export function actionDoneText(action: DraftAction, count: number, immediate: boolean): string {
  const one = count === 1;
  if (action === 'archive') {
    if (immediate) {
      return one
        ? 'Draft archived. It moves to your Sendrel archive when the device is next online.'
        : `${count} drafts archived. They move to your Sendrel archive when the device is next online.`;
    }
    return one
      ? 'Archive accepted. The device moves it to your Sendrel archive once it’s online and synced.'
      : `${count} archives accepted. The device moves them to your Sendrel archive once it’s online and synced.`;
  }
  if (immediate) {
    return one
      ? 'Draft shredded on the device. Its Sendrel copy is shredded when the device is next online.'
      : `${count} drafts shredded on the device. Their Sendrel copies are shredded when the device is next online.`;
  }
  return one
    ? 'Shred accepted. The device deletes the file once it’s online and synced, and not while that draft is open on it.'
    : `${count} shreds accepted. The device deletes the files once it’s online and synced, and not while a draft is open on it.`;
}

export interface ToastLine {
  status: 'info' | 'warning' | 'error';
  text: string;
}

/** The toast after a run stopped at a failure, with `done` of `count` drafts handled. */
export function actionFailedToast(action: DraftAction, error: unknown, device: DeviceRecord, done: number, count: number): ToastLine {
  const refusal = refusalText(error, device, action);
  if (refusal !== null) {
    const prefix = done > 0 ? `${done} of ${count} ${action === 'archive' ? 'archived' : 'shredded'}. ` : '';
    return { status: 'warning', text: prefix + refusal };
  }
  const message = errorMessage(error);
  const head = `Couldn’t ${action}${done > 0 ? ` (${done} of ${count} done)` : ''}`;
  return { status: 'error', text: message ? `${head}: ${message}` : `${head}.` };
}

export interface ShredTarget {
  slug: string;
  title?: string | null;
  sync_state?: string | null;
  last_synced_at?: string | null;
}

export const neverSynced = (d: ShredTarget) => d.sync_state === 'unsynced' && !d.last_synced_at;

export interface ShredTexts {
  title: string;
  body: string;
  warning: string | null;
  confirm: string;
}

export function shredTexts(targets: readonly ShredTarget[]): ShredTexts {
  const n = targets.length;
  const one = n === 1;
  const first = targets[0];
  const k = targets.filter(neverSynced).length;
  let warning: string | null = null;
  if (k > 0) {
    if (one) warning = 'This draft has never synced — there is no cloud copy.';
    else if (k === n) warning = 'None of these drafts has ever synced — there are no cloud copies.';
    else warning = `${k} of these drafts ${k > 1 ? 'have' : 'has'} never synced — there is no cloud copy.`;
  }
  return {
    title: one ? 'Shred this draft?' : `Shred ${n} drafts?`,
    body: `${one && first ? `“${first.title || first.slug}” will be destroyed` : `${n} drafts will be destroyed`} on the device, along with any synced copy. This can’t be undone.`,
    warning,
    confirm: one ? 'Shred draft' : `Shred ${n} drafts`,
  };
}

/** The line under the list while pages arrive, or after a load that stopped part-way. */
export function loadingLine(received: number, total: number | null, format: (n: number) => string): string {
  return `Loading drafts… ${format(received)}${total !== null && total > received ? ` of ${format(total)}` : ''}`;
}

export function partialLine(received: number, total: number | null, format: (n: number) => string): string {
  if (total !== null && total > received) return `Only ${format(received)} of ${format(total)} drafts arrived.`;
  return received === 1 ? 'Only 1 draft arrived.' : `Only ${format(received)} drafts arrived.`;
}

/** The warning that replaces a failed list while the device is locked and not wire-unlocked. */
export function lockedListText(device: DeviceRecord, live: LiveState | null): string | null {
  if (live?.locked !== true || live.wire_unlocked === true) return null;
  const label = deviceLabel(device);
  const signedIn = live.signed_in === true;
  const pairing = hasPairing(device);
  if (signedIn && pairing) return `Your ${label} is locked. Unlock it, sign in to Corvane with its Quillmoor account, or pair this computer with it, to see its drafts here.`;
  if (signedIn) return `Your ${label} is locked. Unlock it, or sign in to Corvane with its Quillmoor account, to see its drafts here.`;
  if (pairing) return `Your ${label} is locked. Unlock it, or pair this computer with it, to see its drafts here.`;
  return `Your ${label} is locked. Unlock it to see its drafts here.`;
}

export function copiedText(count: number): string {
  return count === 1 ? 'Draft copied to the clipboard.' : `${count} drafts copied to the clipboard.`;
}

export const COPY_SEPARATOR = '\n\n---\n\n';

export function unreadableWarning(count: number): string {
  return count === 1
    ? 'Couldn’t read 1 draft on the device, so it isn’t in these results.'
    : `Couldn’t read ${count} drafts on the device, so they aren’t in these results.`;
}

/** Words counted by white space, and the reading time at 200 words a minute. */
export function wordsLine(text: string): string {
  const words = text.split(/\s+/).filter(Boolean).length;
  const reading = words < 60 ? 'a few seconds to read' : (() => {
    const minutes = Math.max(1, Math.round(words / 200));
    return `${minutes} ${minutes === 1 ? 'minute' : 'minutes'} to read`;
  })();
  return `${words.toLocaleString()} ${words === 1 ? 'word' : 'words'} · ${reading}`;
}

export function folderText(folder: string | null | undefined): string | null {
  if (!folder) return null;
  return folder.length === 1 ? `Folder ${folder.toUpperCase()}` : folder;
}

export const MOVE_DISABLED = 'This device keeps every draft in one folder.';
export const BOOKMARK_DISABLED = 'Bookmarks aren’t a feature on this device.';

/** Archives or shreds the drafts one after another; the first failure stops the run. */
export async function runDraftAction(
  action: DraftAction,
  drafts: readonly { slug: string }[],
  call: (slug: string) => Promise<unknown>,
  device: DeviceRecord,
): Promise<{ done: number; toast: ToastLine }> {
  let done = 0;
  for (const draft of drafts) {
    try {
      await call(draft.slug);
    } catch (error) {
      return { done, toast: actionFailedToast(action, error, device, done, drafts.length) };
    }
    done++;
  }
  return { done, toast: { status: 'info', text: actionDoneText(action, done, hasCapability(device, 'drafts-mutate-immediate')) } };
}
