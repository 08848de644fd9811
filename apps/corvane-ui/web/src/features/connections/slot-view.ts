// What the connections page shows of each host slot: its view state, texts, colours and times.
import { slotKey, type SlotKey } from '../devices/host-slots';
import { LED_AMBER, LED_BLUE, LED_CYAN, LED_GREEN, LED_RED, LED_WARM_WHITE } from '../devices/led-colors';

export interface Slot {
  slot_index: number;
  kind: string;
  state: string;
  active: boolean;
  likely_forgotten: boolean;
  host_name: string | null;
  os_profile: string;
  signal_dbm: number | null;
  last_seen_ms: number | null;
  peer_addr: string | null;
  bonding_mode?: string | null;
}

export type SlotViewState = 'active' | 'forgotten' | 'connected' | 'paired' | 'pairing' | 'failed' | 'empty';

const text = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null);
const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

/** The slots of a list answer or an event; rows without an index are left out. */
export function readSlots(value: unknown): Slot[] {
  const list = (value as { slots?: unknown } | null)?.slots;
  if (!Array.isArray(list)) return [];
  return list.flatMap((raw): Slot[] => {
    const s = raw as Record<string, unknown> | null;
    if (s === null || typeof s !== 'object' || !Number.isInteger(s['slot_index'])) return [];
    return [
      {
        slot_index: s['slot_index'] as number,
        kind: text(s['kind']) ?? 'ble',
        state: text(s['state']) ?? 'empty',
        active: s['active'] === true,
        likely_forgotten: s['likely_forgotten'] === true,
        host_name: text(s['host_name']),
        os_profile: text(s['os_profile']) ?? 'unset',
        signal_dbm: num(s['signal_dbm']),
        last_seen_ms: num(s['last_seen_ms']),
        peer_addr: text(s['peer_addr']),
        ...(text(s['bonding_mode']) !== null ? { bonding_mode: text(s['bonding_mode']) } : {}),
      },
    ];
  });
}

/** First match wins; a slot whose pairing the user cancelled here reads empty while the keyboard still pairs. */
export function slotViewState(slot: Slot, cancelledIndex: number | null = null): SlotViewState {
  if (slot.active) return 'active';
  if (slot.likely_forgotten) return 'forgotten';
  switch (slot.state) {
    case 'connected':
      return 'connected';
    case 'paired-but-not-connected':
      return 'paired';
    case 'pairing-in-progress':
      return cancelledIndex === slot.slot_index ? 'empty' : 'pairing';
    case 'failed':
      return 'failed';
    default:
      return 'empty';
  }
}

export function hasDetails(view: SlotViewState): boolean {
  return view !== 'empty' && view !== 'pairing';
}

export function slotLabel(slot: Slot): string {
  return slot.kind === 'usb' ? 'USB' : `Bluetooth ${slot.slot_index}`;
}

export function slotLegend(index: number): SlotKey {
  return slotKey(index);
}

export function slotHost(slot: Slot, view: SlotViewState): string {
  if (slot.host_name !== null) return slot.host_name;
  if (view === 'empty' || view === 'pairing') return 'Empty';
  return slot.kind === 'usb' ? 'This computer' : 'Paired host';
}

export function slotStatus(slot: Slot, view: SlotViewState, nowMs: number, locale?: string): string {
  switch (view) {
    case 'active':
      return 'Active';
    case 'connected':
      return 'Connected';
    case 'paired':
      return `Paired · ${relativeTime(slot.last_seen_ms, nowMs, locale)}`;
    case 'pairing':
      return 'Pairing…';
    case 'forgotten':
      return 'Host may have removed the pairing. Re-pair.';
    case 'failed':
      return 'Pairing failed';
    case 'empty':
      return '';
  }
}

/** The short status of the details card's header. */
export function detailsStatus(view: SlotViewState): string {
  if (view === 'active') return 'Active';
  if (view === 'connected') return 'Connected';
  if (view === 'pairing') return 'Pairing…';
  if (view === 'failed') return 'Pairing failed';
  return 'Paired · offline';
}

export function stateColor(view: SlotViewState, kind: string): string {
  switch (view) {
    case 'active':
      return LED_GREEN;
    case 'connected':
      return kind === 'usb' ? LED_WARM_WHITE : LED_BLUE;
    case 'paired':
      return LED_AMBER;
    case 'pairing':
      return LED_CYAN;
    default:
      return LED_RED;
  }
}

/** Legends are strong on a slot that holds or is getting a host, subtle otherwise. */
export function legendTone(view: SlotViewState): 'strong' | 'subtle' {
  return view === 'failed' || view === 'forgotten' || view === 'empty' ? 'subtle' : 'strong';
}

export interface SlotDetails {
  nickname: string;
  osProfile: string;
  signal: string;
  lastSeen: string;
  bondMode: string;
  address: string;
}

export function slotDetails(slot: Slot, timeZone?: string): SlotDetails {
  return {
    nickname: slot.host_name ?? slotLabel(slot),
    osProfile: slot.os_profile,
    signal: slot.signal_dbm === null ? '—' : `${slot.signal_dbm} dBm`,
    lastSeen: absoluteTime(slot.last_seen_ms, timeZone),
    bondMode: 'Just Works (HID)',
    address: slot.peer_addr ?? '—',
  };
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

export function relativeTime(ms: number | null, nowMs: number, locale?: string): string {
  if (ms === null) return '—';
  const ago = nowMs - ms;
  if (ago < MINUTE) return 'just now';
  if (ago < HOUR) return `${Math.floor(ago / MINUTE)} min ago`;
  if (ago < DAY) return `${Math.round(ago / HOUR)} h ago`;
  const days = Math.round(ago / DAY);
  if (days <= 1) return 'yesterday';
  if (days < 14) return `${days} days ago`;
  return new Date(ms).toLocaleDateString(locale, { month: 'short', day: 'numeric' });
}

const pad = (n: string | undefined) => (n ?? '').padStart(2, '0');

/** "YYYY-MM-DD HH:MM" in local time, then the zone's abbreviation when the web view has one. */
export function absoluteTime(ms: number | null, timeZone?: string): string {
  if (ms === null) return '—';
  const options: Intl.DateTimeFormatOptions = {
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
    hourCycle: 'h23',
    timeZoneName: 'short',
    ...(timeZone ? { timeZone } : {}),
  };
  const parts = new Intl.DateTimeFormat('en-US', options).formatToParts(new Date(ms));
  const part = (type: Intl.DateTimeFormatPartTypes) => parts.find((p) => p.type === type)?.value;
  const zone = part('timeZoneName');
  const stamp = `${part('year')}-${pad(part('month'))}-${pad(part('day'))} ${pad(part('hour'))}:${pad(part('minute'))}`;
  return zone ? `${stamp} ${zone}` : stamp;
}

/** The slot the page opens on: the first with details, else the first. */
export function firstChosen(slots: readonly Slot[], cancelledIndex: number | null): number | null {
  const withDetails = slots.find((s) => hasDetails(slotViewState(s, cancelledIndex)));
  return (withDetails ?? slots[0])?.slot_index ?? null;
}

/** Where a pairing asked for from another page starts: the first empty Bluetooth slot. */
export function pairTarget(slots: readonly Slot[]): number | null {
  return slots.find((s) => s.slot_index !== 0 && s.state === 'empty')?.slot_index ?? null;
}

const holdsHost = (s: Slot) => s.state === 'connected' || s.state === 'paired-but-not-connected';

/**
 * A pairing window ended without a bond: a slot that was pairing (not the one the user cancelled)
 * no longer is, holds no host, and no slot is pairing any more.
 */
export function pairingWindowClosed(before: readonly Slot[], after: readonly Slot[], cancelledIndex: number | null): boolean {
  if (after.some((s) => s.state === 'pairing-in-progress')) return false;
  return before.some((was) => {
    if (was.state !== 'pairing-in-progress' || was.slot_index === cancelledIndex) return false;
    const now = after.find((s) => s.slot_index === was.slot_index);
    return now === undefined || !holdsHost(now);
  });
}

export const PAIRING_CLOSED_TEXT = 'The pairing window closed without a connection. Try again and accept this computer’s Bluetooth prompt.';
