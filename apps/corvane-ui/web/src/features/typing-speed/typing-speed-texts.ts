// The texts of the typing-speed views, from the device, its rate and its drum readouts.
import type { DeviceRecord } from '../../app/daemon-seam';
import { formatSessionTime } from '../devices/session-time';
import { transportLabel } from '../../daemon/transport-label';
import type { RateSnapshot } from './rate';

export const NO_VALUE = '\u2014';
const ODOMETER_MODULUS = 100_000_000;

/** The device the typing-speed views follow: the active device when it is a Tallowmere, else any Tallowmere. */
export function followedTallowmere(devices: readonly DeviceRecord[], activeDeviceId: string | null): DeviceRecord | null {
  const tallowmeres = devices.filter((d) => d.family === 'tallowmere');
  return tallowmeres.find((d) => d.device_id === activeDeviceId) ?? tallowmeres[0] ?? null;
}

/** Eight digits grouped two, three and three: "00,012,345"; undefined while the count is not known. */
export function odometerText(count: number | null | undefined): string | undefined {
  if (count === null || count === undefined || !Number.isFinite(count)) return undefined;
  const digits = String(Math.max(0, Math.floor(count)) % ODOMETER_MODULUS).padStart(8, '0');
  return `${digits.slice(0, 2)},${digits.slice(2, 5)},${digits.slice(5)}`;
}

export interface SubtitleInputs {
  device: DeviceRecord | null;
  supported: boolean;
  rate: Pick<RateSnapshot, 'sessionStartedAt'>;
  /** null while the word counter's state is not known. */
  wordCounterRunning: boolean | null;
  now: number;
}

export function pageSubtitle({ device, supported, rate, wordCounterRunning, now }: SubtitleInputs): string {
  if (!device) return 'Not connected. The dial follows the Tallowmere while typing.';
  const parts = [device.display_name || 'Tallowmere'];
  if (!supported) parts.push('this firmware can’t stream key presses, update it to see typing speed');
  else if (rate.sessionStartedAt !== null) parts.push(`session started ${formatSessionTime(Math.max(0, (now - rate.sessionStartedAt) / 1000))} ago`);
  else parts.push('nothing typed yet this session');
  if (wordCounterRunning !== null) parts.push(wordCounterRunning ? 'word counter running' : 'word counter paused');
  return parts.join(' · ');
}

/** "Active · USB" and the identity line beside the title. */
export function deviceBadge(device: DeviceRecord): { active: string; identity: string } {
  const identity = [
    device.serial || null,
    device.firmware_version ? `primary v${device.firmware_version}` : null,
    device.motor_firmware_version ? `motor v${device.motor_firmware_version}` : null,
  ].filter(Boolean);
  return { active: `Active · ${transportLabel(device)}`, identity: identity.join(' · ') };
}

/** The line under the dial: now, peak, average and the session's words. */
export function rateLine(hasDevice: boolean, rate: Pick<RateSnapshot, 'peakWpm' | 'averageWpm' | 'sessionWords'>, formatNumber: (n: number) => string = (n) => n.toLocaleString()): string {
  if (!hasDevice) return 'no device';
  const parts = ['now'];
  if (rate.peakWpm !== null) parts.push(`peak ${Math.round(rate.peakWpm)}`);
  if (rate.averageWpm !== null) parts.push(`average ${Math.round(rate.averageWpm)}`);
  parts.push(`${formatNumber(rate.sessionWords)} words this session`);
  return parts.join(' · ');
}
