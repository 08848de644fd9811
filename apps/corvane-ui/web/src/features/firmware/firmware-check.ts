// What the service's firmware check and pre-flight answers mean on the Tallowmere's firmware page.
export type FirmwareChannel = 'release' | 'beta';

export const FIRMWARE_CHANNELS: readonly { value: FirmwareChannel; label: string; hint: string }[] = [
  { value: 'release', label: 'Release', hint: 'Vetted, stable. The default for everyone.' },
  { value: 'beta', label: 'Beta', hint: 'New features arrive first. Generally stable; may include defects.' },
];

export const UNKNOWN_CHANNEL = { label: 'Unknown', hint: 'Corvane couldn’t verify which update channel this device uses.' };

/** Any channel text but "beta" counts as release. */
export const firmwareChannel = (value: unknown): FirmwareChannel => (value === 'beta' ? 'beta' : 'release');

export const withoutV = (version: string): string => version.replace(/^v/, '');
export const versionText = (version: string): string => `v${withoutV(version)}`;
export const sameVersion = (a: string, b: string): boolean => withoutV(a) === withoutV(b);

export interface Release {
  version: string;
  channel: FirmwareChannel;
  released: string;
  notes: string;
}

export type CheckState =
  | { kind: 'no-device' }
  | { kind: 'loading' }
  | { kind: 'available'; release: Release }
  | { kind: 'up-to-date' }
  | { kind: 'nothing-published'; channel: FirmwareChannel }
  | { kind: 'error'; message: string };

const member = (value: unknown, name: string): unknown =>
  value !== null && typeof value === 'object' ? (value as Record<string, unknown>)[name] : undefined;

export function checkStateOf(answer: unknown): CheckState {
  const nothing = member(answer, 'nothing_published_on');
  if (typeof nothing === 'string' && nothing !== '') return { kind: 'nothing-published', channel: firmwareChannel(nothing) };
  const manifest = member(answer, 'manifest');
  if (member(answer, 'update_available') === true && manifest !== null && typeof manifest === 'object') {
    const notes = String(member(manifest, 'release_notes') ?? '').trim();
    return {
      kind: 'available',
      release: {
        version: versionText(String(member(manifest, 'latest_version') ?? '')),
        channel: firmwareChannel(member(manifest, 'channel')),
        released: 'Available now',
        notes: notes || 'See release notes on the update page.',
      },
    };
  }
  return { kind: 'up-to-date' };
}

export interface CheckRow {
  name: string;
  label: string;
  hint: string;
  pass: boolean;
}

const KNOWN_CHECKS: Readonly<Record<string, { label: string; hint: string }>> = {
  usb_connected: { label: 'USB or Bluetooth connected', hint: 'Signed-bundle flashing works over either link' },
  battery_over_50: { label: 'Battery above 50%', hint: 'Above the safety floor for a flash' },
  exclusive_lock: { label: 'Exclusive device lock', hint: 'No other client (CLI, plugin) has the device claimed' },
  free_space: { label: 'Free space for the bundle', hint: 'Room on the host to stage the firmware bundle' },
  settings_compatible: { label: 'Settings compatible', hint: 'Manifest version range allows this update' },
};

function checkLabel(name: string): string {
  const spaced = name.replace(/_/g, ' ');
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

/** The rows of a pre-flight answer; null when the answer holds no list. */
export function checkRows(answer: unknown): CheckRow[] | null {
  const checks = member(answer, 'checks');
  if (!Array.isArray(checks)) return null;
  return checks.map((check) => {
    const name = String(member(check, 'name') ?? '');
    const status = member(check, 'status');
    const pass = member(status, 'kind') === 'ok';
    const reason = member(status, 'reason');
    const known = Object.hasOwn(KNOWN_CHECKS, name) ? KNOWN_CHECKS[name] : undefined;
    const hint = !pass && typeof reason === 'string' && reason !== '' ? reason : (known?.hint ?? '');
    return { name, label: known?.label ?? checkLabel(name), hint, pass };
  });
}

/** Why a re-check just before installing blocks the install. */
export function staleReasonOf(rows: readonly CheckRow[]): string {
  const failing = rows.find((r) => !r.pass);
  return failing && failing.label !== ''
    ? `Can’t install: ${failing.label.toLowerCase()} no longer passes.`
    : 'Can’t install: a pre-flight check no longer passes.';
}
