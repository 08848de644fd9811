// The connection doctor's checks, summary and texts, worked out from what the page knows.
import type { DaemonStatus, DeviceRecord } from '../../app/daemon-seam';
import type { Tone } from './ui';

export type DoctorScope = 'tallowmere' | 'any';

export type DoctorAction = 'start-service' | 'go-connections' | 'add-device' | 'open-accessibility';

export interface DoctorCheck {
  id: 'service' | 'device' | 'accessibility';
  status: Tone;
  title: string;
  detail: string;
  action: DoctorAction | null;
}

export type AccessibilityState = 'reading' | 'failed' | { status: 'granted' | 'denied' | 'unknown'; needed: boolean; repairUrl: string | null };

export const DOCTOR_SCOPES: Record<DoctorScope, { noun: string; counts(device: DeviceRecord): boolean; missing: string; action: DoctorAction }> = {
  tallowmere: {
    noun: 'Tallowmere',
    counts: (d) => d.family === 'tallowmere',
    missing: 'Plug it in over USB, or pair it over Bluetooth.',
    action: 'go-connections',
  },
  any: { noun: 'Quillmoor', counts: () => true, missing: 'Plug it into this computer with a USB cable.', action: 'add-device' },
};

export const ACTION_LABELS: Record<DoctorAction, string> = {
  'start-service': 'Start service',
  'go-connections': 'Open Connections',
  'add-device': 'Add a device',
  'open-accessibility': 'Open System Settings',
};

export const doctorTexts = {
  serviceTitle: 'Corvane background service',
  checking: 'Checking…',
  incompatible: 'The app and the background service are on incompatible versions — restart Corvane to finish updating.',
  unreachable: 'Not reachable. Start it below. A failure reports the reason and the next step.',
  waitForService: 'Can’t check until the background service is connected.',
  accessibilityTitle: 'Accessibility permission',
  granted: 'Granted. Writer actions and per-app keymaps are available.',
  denied: 'Off. Writer actions and per-app keymaps require this permission in System Settings.',
  notRequired: 'Not required on this operating system.',
  readFailed: 'Couldn’t check the permission. Re-run checks to try again.',
  footer: 'Checks run live. Re-run after changing a setting or reconnecting.',
  rerun: 'Re-run checks',
  label: 'Connection doctor',
} as const;

/** The service's answer or event as the doctor holds it; null when it is not one. */
export function accessibilityStateOf(answer: unknown): AccessibilityState | null {
  const a = answer as { status?: unknown; needed?: unknown; repair_url?: unknown } | null;
  if (!a || typeof a !== 'object' || (a.status !== 'granted' && a.status !== 'denied' && a.status !== 'unknown')) return null;
  return { status: a.status, needed: a.needed === true, repairUrl: typeof a.repair_url === 'string' && a.repair_url !== '' ? a.repair_url : null };
}

export interface DoctorInput {
  scope: DoctorScope;
  status: DaemonStatus | null;
  devices: readonly DeviceRecord[];
  accessibility: AccessibilityState;
  /** The service start action: busy while it runs, and its status text when it has one. */
  start: { busy: boolean; statusText: string | null };
}

function serviceCheck(status: DaemonStatus | null, start: DoctorInput['start']): DoctorCheck {
  const base = { id: 'service', title: doctorTexts.serviceTitle, action: null } as const;
  let check: DoctorCheck;
  if (status === null) check = { ...base, status: 'pending', detail: doctorTexts.checking };
  else if (status.kind === 'connected') {
    const channel = status.channel ? ` (${status.channel})` : '';
    check = { ...base, status: 'ok', detail: `Connected over ${status.transport} · service ${status.daemon_version}${channel}` };
  } else if (status.kind === 'incompatible-version') check = { ...base, status: 'warn', detail: doctorTexts.incompatible };
  else check = { ...base, status: 'fail', detail: doctorTexts.unreachable, action: 'start-service' };
  if (check.action === 'start-service') {
    if (start.busy) check = { ...check, status: 'pending' };
    if (start.statusText) check = { ...check, detail: start.statusText };
  }
  return check;
}

function deviceCheck(scope: DoctorScope, connected: boolean, devices: readonly DeviceRecord[]): DoctorCheck {
  const { noun, counts, missing, action } = DOCTOR_SCOPES[scope];
  const base = { id: 'device', title: `${noun} connection`, action: null } as const;
  if (!connected) return { ...base, status: 'unknown', detail: doctorTexts.waitForService };
  const n = devices.filter(counts).length;
  if (n === 0) return { ...base, status: 'warn', detail: `No ${noun} detected. ${missing}`, action };
  return { ...base, status: 'ok', detail: n === 1 ? `A ${noun} is connected.` : `${n} ${noun}s are connected.` };
}

/** The permission check is shown when the service says it is needed, or while it cannot say yet. */
export function showsAccessibility(state: AccessibilityState, connected: boolean): boolean {
  if (state === 'reading' || state === 'failed') return connected;
  return state.needed;
}

function accessibilityCheck(state: AccessibilityState, connected: boolean): DoctorCheck {
  const base = { id: 'accessibility', title: doctorTexts.accessibilityTitle, action: null } as const;
  if (!connected) return { ...base, status: 'unknown', detail: doctorTexts.waitForService };
  if (state === 'reading') return { ...base, status: 'pending', detail: doctorTexts.checking };
  if (state === 'failed') return { ...base, status: 'warn', detail: doctorTexts.readFailed };
  if (state.status === 'granted') return { ...base, status: 'ok', detail: doctorTexts.granted };
  if (state.status === 'denied') return { ...base, status: 'fail', detail: doctorTexts.denied, action: 'open-accessibility' };
  return { ...base, status: 'unknown', detail: doctorTexts.notRequired };
}

export function doctorChecks({ scope, status, devices, accessibility, start }: DoctorInput): DoctorCheck[] {
  const connected = status?.kind === 'connected';
  const checks = [serviceCheck(status, start), deviceCheck(scope, connected, devices)];
  if (showsAccessibility(accessibility, connected)) checks.push(accessibilityCheck(accessibility, connected));
  return checks;
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export function doctorSummary(checks: readonly DoctorCheck[]): { tone: Tone; text: string } {
  const fails = checks.filter((c) => c.status === 'fail').length;
  if (fails > 0) return { tone: 'fail', text: `${plural(fails, 'issue', 'issues')} to fix` };
  const warns = checks.filter((c) => c.status === 'warn').length;
  if (warns > 0) return { tone: 'warn', text: `${plural(warns, 'thing', 'things')} to look at` };
  if (checks.some((c) => c.status === 'pending')) return { tone: 'pending', text: 'Running checks…' };
  return { tone: 'ok', text: 'All clear' };
}

export function doctorDescription(scope: DoctorScope, withAccessibility: boolean): string {
  const noun = DOCTOR_SCOPES[scope].noun;
  return withAccessibility
    ? `The service, your ${noun}, and permissions — checked in one pass.`
    : `The background service and your ${noun} — checked in one pass.`;
}
