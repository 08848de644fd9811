// The texts and colours of the rail's device cards, the service toast's text and the sub-items of
// a writing device's card.
import type { DataFreshness, DeviceRecord } from '../../app/daemon-seam';
import { familyInfo } from '../../app/families';
import { hasCapability } from '../../daemon';
import { transportLabel, transportNames } from '../../daemon/transport-label';

export type StatusKind = 'connected' | 'updating' | 'unreachable' | 'searching' | 'absent';

export interface CardStatus {
  kind: StatusKind;
  label: string;
  hollow: boolean;
}

/** Kit colour names of each status kind. */
export const statusColours: Record<StatusKind, string> = {
  connected: 'success-text-strong',
  updating: 'warning-text-strong',
  unreachable: 'warning-text-strong',
  searching: 'base-text-subtle',
  absent: 'base-text-subtle',
};

const status = (kind: StatusKind, label: string): CardStatus => ({ kind, label, hollow: kind === 'searching' });

function transportKinds(device: DeviceRecord): string[] {
  if (Array.isArray(device.transports) && device.transports.length > 0) return device.transports.map((t) => t.kind);
  return device.transport ? [device.transport] : [];
}

/** The connected text of a device: how a Tallowmere is linked, or every link of another device. */
export function connectedLabel(device: DeviceRecord): string {
  if (device.family === 'tallowmere') return `Active on ${transportLabel(device)}`;
  return `Connected · ${transportNames(transportKinds(device)).join(' + ')}`;
}

/**
 * The device-status rule: a card's device (null for the Tallowmere placeholder), whether it is
 * being updated and whether the service is connected.
 */
export function deviceStatus(device: DeviceRecord | null, updating: boolean, serviceConnected: boolean): CardStatus {
  if (device === null) return serviceConnected ? status('searching', 'Searching…') : status('absent', 'Offline');
  if (updating) return status('updating', 'Updating…');
  if (device.reachability === 'unreachable') return status('unreachable', 'Not responding');
  return status('connected', connectedLabel(device));
}

/** A card's status line, data freshness and a busy motor first. */
export function cardStatus(device: DeviceRecord | null, updating: boolean, freshness: DataFreshness, serviceConnected: boolean): CardStatus {
  if (freshness !== 'live') return freshness === 'reconnecting' ? status('unreachable', 'Reconnecting…') : status('absent', 'Data unavailable');
  if (device?.motor_busy === true && !updating) {
    return device.family === 'tallowmere' ? status('connected', 'Working…') : status('connected', connectedLabel(device));
  }
  return deviceStatus(device, updating, serviceConnected);
}

export function otherDeviceName(device: DeviceRecord): string {
  if (device.display_name) return device.display_name;
  return familyInfo(device.family)?.label ?? device.family;
}

export interface SubItem {
  label: string;
  path: string;
}

export function deviceSubItems(device: DeviceRecord, keymapsOpen: (family: string) => boolean): SubItem[] {
  const base = `/device-live/${encodeURIComponent(device.device_id)}`;
  const items: SubItem[] = [{ label: 'Overview', path: base }];
  if (hasCapability(device, 'drafts')) items.push({ label: 'Drafts', path: `${base}/drafts` });
  const listsKeymaps = Array.isArray(device.capabilities) && device.capabilities.includes('custom-keymaps');
  if (listsKeymaps && keymapsOpen(device.family)) items.push({ label: 'Keymaps', path: `${base}/keymaps` });
  items.push({ label: 'Firmware', path: `${base}/firmware` });
  return items;
}

/** The sub-item with the longest path that the current path begins with. */
export function activeSubItem(items: readonly SubItem[], path: string): SubItem | null {
  return items.filter((i) => path === i.path || path.startsWith(`${i.path}/`)).sort((a, b) => b.path.length - a.path.length)[0] ?? null;
}

export interface ServiceToast {
  title: string;
  body?: string | null;
  severity?: string | null;
  action_url?: string | null;
}

/** The title without a trailing ".", "!" or "?", then ". " and the body when there is one. */
export function serviceToastText(toast: ServiceToast): string {
  const title = toast.title.replace(/[.!?]$/, '');
  return toast.body ? `${title}. ${toast.body}` : title;
}

export function serviceToastOf(event: unknown): ServiceToast | null {
  const e = event as Partial<Record<keyof ServiceToast, unknown>> | null;
  if (!e || typeof e.title !== 'string') return null;
  return {
    title: e.title,
    body: typeof e.body === 'string' ? e.body : null,
    severity: typeof e.severity === 'string' ? e.severity : null,
    action_url: typeof e.action_url === 'string' && e.action_url !== '' ? e.action_url : null,
  };
}
