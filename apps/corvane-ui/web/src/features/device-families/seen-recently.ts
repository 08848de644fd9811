// When a device counts as online, and the words for when it last synced.
import { normaliseCloudCode } from '../../app/families';

const RECENT_MS = 65_000;
const AHEAD_MS = 10 * 60_000;

/** Seen less than 65 s ago, or at most 10 minutes ahead (a device clock running fast). */
export function seenRecently(lastSeen: string | null | undefined, now: number): boolean {
  const at = lastSeen ? Date.parse(lastSeen) : Number.NaN;
  if (Number.isNaN(at)) return false;
  return at > now - RECENT_MS && at <= now + AHEAD_MS;
}

/** A device family in the cloud's naming: the smart Hearthdeck's both become "quillmoor". */
export const cloudFamily = (family: string) => normaliseCloudCode(family);

const plural = (n: number, unit: string) => `${n} ${unit}${n === 1 ? '' : 's'}`;

export function syncStateWords(lastSeen: string | null | undefined, now: number): { online: boolean; text: string } {
  if (seenRecently(lastSeen, now)) return { online: true, text: 'Online now' };
  const at = lastSeen ? Date.parse(lastSeen) : Number.NaN;
  if (Number.isNaN(at)) return { online: false, text: 'Never synced' };
  const ago = now - at;
  if (ago < 90_000) return { online: false, text: 'Last synced just now' };
  if (ago < 3_600_000) return { online: false, text: `Last synced ${plural(Math.floor(ago / 60_000), 'minute')} ago` };
  if (ago < 86_400_000) return { online: false, text: `Last synced ${plural(Math.floor(ago / 3_600_000), 'hour')} ago` };
  if (ago < 31 * 86_400_000) return { online: false, text: `Last synced ${plural(Math.floor(ago / 86_400_000), 'day')} ago` };
  const date = new Date(at).toLocaleDateString('en-US', { month: 'short', day: 'numeric', year: 'numeric' });
  return { online: false, text: `Last synced ${date}` };
}
