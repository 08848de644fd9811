// What the connected-device page says about a writing device: its label, why settings are
// locked, who is signed in, how it is connected, its pairing and USB-drive messages. Pure
// functions of the record, the live state and the account, so each rule is tested on its own.
import { familyInfo } from '../../app/families';
import type { DeviceRecord } from '../../app/daemon-seam';
import { listsCapability } from '../../daemon/capabilities';
import { transportNames } from '../../daemon/transport-label';

export interface LiveState {
  locked?: boolean | null;
  wire_unlocked?: boolean | null;
  signed_in?: boolean | null;
  awake?: boolean | null;
  word_count?: number | null;
  session_seconds?: number | null;
  [field: string]: unknown;
}

export interface Identity {
  signed_in?: boolean | null;
  disclosed?: boolean | null;
  email?: string | null;
}

const flag = (v: unknown): boolean | null => (typeof v === 'boolean' ? v : null);

/** The live state as the page reads it: a record of flags, or null when there is none. */
export function readLiveState(value: unknown): LiveState | null {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
  return value as LiveState;
}

/** The family label ("Nimbo", "Marrowin", "Hearthdeck"), or "device". */
export function deviceLabel(device: Pick<DeviceRecord, 'family'>): string {
  return familyInfo(device.family)?.label ?? 'device';
}

/** The page title: the display name, the family label or the family. */
export function deviceTitle(device: Pick<DeviceRecord, 'family' | 'display_name'>): string {
  return device.display_name || familyInfo(device.family)?.label || device.family;
}

export function inDriveMode(device: DeviceRecord): boolean {
  return device['mode'] === 'mass-storage';
}

export function driveModeAction(device: DeviceRecord, usbShown: boolean | null, label: string): string {
  if (listsCapability(device, 'usb-drive-switch')) {
    return usbShown === false ? `Close anything open on your ${label}’s drive` : 'Turn off “Show as a USB drive”';
  }
  return `Leave drive mode on your ${label}`;
}

/** Why settings cannot be changed now (first match), or null when they can. */
export function lockoutText(device: DeviceRecord, live: LiveState | null, usbShown: boolean | null): string | null {
  const label = deviceLabel(device);
  if (inDriveMode(device)) return `${driveModeAction(device, usbShown, label)} to change settings.`;
  if (device['mode'] === 'unknown') {
    return `Your ${label} can’t say right now whether its storage is in use as a drive. Settings can be changed once it can.`;
  }
  if (live === null) return `Checking your ${label}…`;
  const locked = flag(live.locked);
  const awake = flag(live.awake);
  if (locked === true && flag(live.wire_unlocked) !== true) return `Unlock your ${label} to change settings.`;
  if (locked === null || awake === null) {
    return `Your ${label} can’t say right now whether it’s awake and unlocked. Settings can be changed once it can.`;
  }
  if (!awake) return `Wake your ${label} to change settings.`;
  return null;
}

export interface SignedInLine {
  text: string;
  /** shown in the error colour, bold */
  alarm: boolean;
}

/**
 * Who is signed in on the device. `programEmail` is this program's account, null while signed
 * out: a device's account is "not your account" only when the program has one to differ from.
 */
export function signedInLine(
  device: DeviceRecord,
  live: LiveState,
  identity: Identity | null,
  programEmail: string | null,
): SignedInLine {
  const plain = (text: string): SignedInLine => ({ text, alarm: false });
  if (identity?.signed_in === true && identity.disclosed === true && identity.email) {
    const other = programEmail !== null && identity.email.toLowerCase() !== programEmail.toLowerCase();
    return other
      ? { text: `Signed in User: ${identity.email} — not your account`, alarm: true }
      : plain(`Signed in User: ${identity.email}`);
  }
  if (identity?.signed_in === true && identity.disclosed !== true) {
    return plain('Signed in User: withheld while locked — unlock the device to show');
  }
  const signedIn = flag(live.signed_in);
  if (signedIn === null) return plain('Signed in User: the device can’t say right now');
  if (!signedIn) return plain('Anonymous session — no account signed in on the device');
  const match = device['account_match'];
  if (match === 'mismatch') {
    return programEmail
      ? { text: `Signed in User: a different Quillmoor account — not ${programEmail}`, alarm: true }
      : plain('Signed in User: a different Quillmoor account');
  }
  if (match === 'match' && programEmail) return plain(`Signed in User: ${programEmail}`);
  return plain(programEmail ? 'Signed in User: checking…' : 'Signed in User: unknown — sign in to Corvane to verify');
}

function transportKinds(device: DeviceRecord): string[] {
  if (Array.isArray(device.transports) && device.transports.length > 0) return device.transports.map((t) => t.kind);
  return typeof device.transport === 'string' ? [device.transport] : [];
}

export function connectionLine(device: DeviceRecord): string {
  if (inDriveMode(device)) return 'Showing as a USB drive on this computer';
  const names = transportNames(transportKinds(device));
  if (device.reachability === 'unreachable') return 'Not responding — check the connection';
  if (names.length > 0) return `Connected over ${names.join(' and ')}`;
  return 'Offline';
}

/** Whether the service reaches the device now (the drawing is ghosted otherwise). */
export function isConnected(device: DeviceRecord): boolean {
  return device.reachability !== 'unreachable' && transportKinds(device).length > 0;
}

export function keyLightHint(device: DeviceRecord, live: LiveState): string | null {
  const label = deviceLabel(device);
  const pairable = device['pairing'] !== null && device['pairing'] !== undefined;
  if (live.locked === true) return `Unlock your ${label} to see its keys light up as you type.`;
  if (live.wire_unlocked === false && live.signed_in === false) {
    return pairable
      ? `Pair this computer with your ${label}, or sign it and Corvane in to the same account, to see its keys light up as you type.`
      : `Sign your ${label} and Corvane in to the same account to see its keys light up as you type.`;
  }
  if (live.wire_unlocked === false) {
    return pairable
      ? `Pair this computer with your ${label}, or sign in to Corvane with its account, to see its keys light up as you type.`
      : `Sign in to Corvane with your ${label}’s account to see its keys light up as you type.`;
  }
  return null;
}

export interface PairingCard {
  title: string;
  body: string;
  actions: ReadonlyArray<'cancel' | 'forget' | 'pair' | 'repair'>;
}

export function pairingCard(pairing: unknown, live: LiveState | null, label: string): PairingCard {
  if (pairing === 'pairing') {
    return { title: `Confirm on your ${label}`, body: `Press Allow on the ${label} to trust this computer.`, actions: ['cancel'] };
  }
  if (pairing === 'paired') {
    const wire = live?.wire_unlocked;
    const body =
      wire === true
        ? `Paired with the ${label}. The link is unlocked for this session.`
        : wire === false
          ? `Paired with the ${label}. The bond is verified on each connection.`
          : `Paired with the ${label}.`;
    return { title: 'Paired with this computer', body, actions: ['forget'] };
  }
  if (pairing === 'stale-bond') {
    return {
      title: 'Pairing is stale',
      body: `The ${label} no longer has a pairing with this computer (it may have been reset). Re-pair to restore the bond.`,
      actions: ['repair', 'forget'],
    };
  }
  return {
    title: 'Not paired',
    body: `Pairing lets the ${label} trust this computer without an account sign-in. Confirm on the device.`,
    actions: ['pair'],
  };
}

export type Notice = { status: 'info' | 'success' | 'warning' | 'error'; text: string } | null;

/** What a started pairing says, by the device's `status`. */
export function pairBeginNotice(status: unknown, label: string): Notice {
  if (status === 'pending') return null;
  if (status === 'busy') return { status: 'warning', text: `The ${label} is busy. Try again in a moment.` };
  if (status === 'refused') return { status: 'warning', text: `The ${label} declined the pairing request.` };
  return { status: 'error', text: `Pairing didn’t start: The ${label} answered “${String(status)}”. Try again.` };
}

/** What a pairing's end says; a pairing the user cancelled ends without a warning. */
export function pairingEndNotice(before: unknown, after: unknown, cancelled: boolean, label: string): Notice {
  if (before !== 'pairing' || after === 'pairing' || after === null || after === undefined) return null;
  if (after === 'paired') return { status: 'success', text: `${label} paired with this computer.` };
  if (cancelled) return null;
  return { status: 'warning', text: `Pairing ended without confirmation on the ${label}. Try again.` };
}

export function usbOutcomeNotice(outcome: unknown, label: string): Notice {
  switch (outcome) {
    case 'pending':
      return { status: 'info', text: `Your ${label} shows up as a USB drive once it’s awake and unlocked.` };
    case 'no_host':
      return { status: 'warning', text: `Your ${label} is on a charger, not a computer’s USB port, so there’s nothing to show it on.` };
    case 'replug':
      return { status: 'warning', text: `Unplug your ${label} and plug it back in to see it as a USB drive.` };
    case 'not_attached':
      return { status: 'info', text: `Saved. Your ${label} follows it the next time it’s plugged in.` };
    case 'unsupported':
      return { status: 'warning', text: `This ${label} can’t change whether it shows as a USB drive.` };
    case 'failed':
      return { status: 'warning', text: `Your ${label} didn’t take the change. Corvane asks it again shortly.` };
    case 'in_use':
      return {
        status: 'warning',
        text: `This computer is still using your ${label}’s drive, so it’s still showing. Close anything open on it, and Corvane hides it the next time your ${label} is plugged in.`,
      };
    default:
      return null; // "done", "corvane_ejects"
  }
}

/** The banner of a device that shows its storage as a drive. */
export function driveBanner(device: DeviceRecord, usbShown: boolean | null): string {
  const name = device.display_name || 'This device';
  const mount = typeof device['mount_path'] === 'string' && device['mount_path'] !== '' ? ` at ${device['mount_path']}` : '';
  return `${name} is showing as a USB drive on this computer${mount}. ${driveModeAction(device, usbShown, deviceLabel(device))} to change settings and see your drafts here.`;
}

/** The word for "unknown" tiles and their spoken form. */
export const UNKNOWN_VALUE = '—';
export const unknownAria = (label: string) => `${label}: not known right now`;

/**
 * What a typed sleep timeout sends: whole minutes clamped to 1..120, or null when the text holds
 * no number or the clamped value is the one stored.
 */
export function sleepTimeoutToSend(typed: string, current: number | null | undefined): string | null {
  const parsed = Number.parseInt(typed.trim(), 10);
  if (!Number.isFinite(parsed)) return null;
  const clamped = Math.min(120, Math.max(1, parsed));
  return clamped === current ? null : String(clamped);
}

/** The wire's text form of a configuration value ("1"/"0" for switches, digits for numbers). */
export function wireText(value: unknown): string | null {
  if (typeof value === 'boolean') return value ? '1' : '0';
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  if (typeof value === 'string') return value;
  return null;
}

/** The configuration member that a written field reads back as. */
export const CONFIG_MEMBER: Readonly<Record<string, string>> = {
  'active-keyboard-layout': 'active_keyboard_layout',
  font: 'font',
  timezone: 'timezone',
  'sync-folder': 'sync_folder',
  'lock-enabled': 'lock_enabled',
  'stay-awake-connected': 'stay_awake_connected',
  'timeout-connected-min': 'timeout_connected_min',
  'timeout-disconnected-min': 'timeout_disconnected_min',
};

/** A refusal: the device said why, or what it reads back differs from what was sent. */
export function configRefused(config: Record<string, unknown>, field: string, sent: string): boolean {
  if (typeof config['refusal'] === 'string' && config['refusal'] !== '') return true;
  const member = CONFIG_MEMBER[field];
  return member !== undefined && wireText(config[member]) !== sent;
}

export const CONFIG_WHAT: Readonly<Record<string, string>> = {
  'active-keyboard-layout': 'keyboard layout',
  font: 'font',
  timezone: 'timezone',
  'lock-enabled': 'lockscreen',
  'stay-awake-connected': 'stay-awake',
  'timeout-connected-min': 'connected sleep timeout',
  'timeout-disconnected-min': 'battery sleep timeout',
};

export function refusalText(field: string, reason: unknown): string {
  const what = CONFIG_WHAT[field] ?? field;
  return typeof reason === 'string' && reason !== ''
    ? `The device declined the ${what} change: ${reason}`
    : `The device declined the ${what} change.`;
}

/** Zones the web view supports and the current one, each with its UTC offset now. */
export function timezoneOptions(current: string | null | undefined, now = new Date()): Array<{ value: string; label: string; group: string }> {
  const supported: string[] =
    typeof Intl.supportedValuesOf === 'function' ? (Intl.supportedValuesOf('timeZone') as string[]) : [];
  const zones = [...supported];
  if (current && !zones.includes(current)) zones.unshift(current);
  return zones.map((zone) => ({ value: zone, label: `${zone} (${utcOffset(zone, now)})`, group: zone.split('/')[0] ?? zone }));
}

export function utcOffset(zone: string, now: Date): string {
  try {
    const part = new Intl.DateTimeFormat('en-US', { timeZone: zone, timeZoneName: 'longOffset' })
      .formatToParts(now)
      .find((p) => p.type === 'timeZoneName')?.value;
    return part === 'GMT' || part === undefined ? 'UTC' : part.replace('GMT', 'UTC');
  } catch {
    return 'UTC';
  }
}
