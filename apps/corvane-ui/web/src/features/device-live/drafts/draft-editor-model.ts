// The editor's rules: who may save, and one save: checking the device's copy against the text
// editing started from, then writing; a save the device did not confirm locks saving until the
// user has checked the device.
import type { DeviceRecord } from '../../../app/daemon-seam';
import { hasCapability, listsCapability } from '../../../daemon/capabilities';
import { CallTimeoutError, errorCodeName } from '../../../daemon/errors';
import type { LiveState } from '../device-live-texts';
import { draftErrorText, isRefusal } from './draft-texts';

export type Access = 'yes' | 'no' | 'unknown';

export function editAccess(live: LiveState | null): Access {
  if (live === null || live.locked === false || live.wire_unlocked === true) return 'yes';
  if (live.locked === true && live.wire_unlocked === false) return 'no';
  return 'unknown';
}

export const UNKNOWN_ACCESS = 'The device can’t say right now whether it’s locked, so edits can’t be saved from here until it can.';

/** Why editing is not possible, or null. */
export function editDisabledReason(device: DeviceRecord, live: LiveState | null): string | null {
  if (!hasCapability(device, 'drafts')) return 'Requires firmware support. Do this on the device.';
  const access = editAccess(live);
  if (access === 'unknown') return UNKNOWN_ACCESS;
  if (access === 'no') return 'The device is locked — unlock it, or sign in to Corvane with its account.';
  return null;
}

export const replacesDrafts = (device: DeviceRecord) => listsCapability(device, 'draft-replace');

export const UNCONFIRMED_NOTICE = 'The device didn’t confirm the save, so it may or may not have been saved. Check the device’s drafts before saving again.';
export const UNCONFIRMED_LOCK = 'The last save may have landed. Check the device’s drafts before saving again.';
export const MISSING_REASON = 'The draft is no longer on the device.';

export type SaveOutcome =
  | { kind: 'saved'; slug: string | null }
  | { kind: 'changed'; body: string; revision: string | null }
  | { kind: 'missing' }
  | { kind: 'unconfirmed' }
  | { kind: 'error'; text: string };

export interface SaveRequest {
  device: DeviceRecord;
  slug: string;
  folder: string | null;
  text: string;
  base: string;
  /** replace the device's copy (false: save as a new draft) */
  replace: boolean;
  /** write without checking the device's copy first */
  force: boolean;
  readCopy(): Promise<{ body: string; revision?: string | null }>;
  put(draft: { slug: string | null; folder: string | null; body: string }): Promise<unknown>;
}

const unconfirmed = (error: unknown) => errorCodeName(error) === 'DRAFT_PUT_UNCONFIRMED' || error instanceof CallTimeoutError;

export async function saveDraft(r: SaveRequest): Promise<SaveOutcome> {
  if (r.replace && !r.force) {
    try {
      const copy = await r.readCopy();
      if (copy.body !== r.base) return { kind: 'changed', body: copy.body, revision: copy.revision ?? null };
    } catch (error) {
      if (isRefusal(error, 'not_found')) return { kind: 'missing' };
      return { kind: 'error', text: `Couldn’t verify the device’s copy before saving: ${draftErrorText(error, r.device, 'save')}` };
    }
  }
  try {
    const answer = await r.put({ slug: r.replace ? r.slug : null, folder: r.folder ? r.folder : null, body: r.text });
    const slug = (answer as { slug?: unknown } | null)?.slug;
    return { kind: 'saved', slug: typeof slug === 'string' ? slug : null };
  } catch (error) {
    if (unconfirmed(error)) return { kind: 'unconfirmed' };
    return { kind: 'error', text: `Couldn’t save: ${draftErrorText(error, r.device, 'save')}` };
  }
}

/** The state a save leaves besides the text: the notice shown, and whether saving stays locked. */
export interface SaveGate {
  locked: boolean;
  notice: string | null;
}

export function gateAfter(outcome: SaveOutcome, gate: SaveGate): SaveGate {
  if (outcome.kind === 'unconfirmed') return { locked: true, notice: UNCONFIRMED_NOTICE };
  if (outcome.kind === 'error') return { ...gate, notice: outcome.text };
  return { ...gate, notice: null };
}

/** Why the save button is disabled, or null. */
export function saveDisabledReason(o: { saving: boolean; gate: SaveGate; conflict: 'changed' | 'missing' | null; access: Access }): string | null {
  if (o.saving) return 'Working…';
  if (o.gate.locked) return UNCONFIRMED_LOCK;
  if (o.conflict === 'missing') return MISSING_REASON;
  if (o.access === 'unknown') return UNKNOWN_ACCESS;
  if (o.access === 'no') return 'The device is locked — unlock it, or sign in to Corvane with its account.';
  return null;
}
