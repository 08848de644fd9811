// The station settings and their form: what the Settings tab shows, what it refuses, and what the
// motors page runs when a jog list is left empty.

export interface FactorySettings {
  expectedFirmware: string | null;
  expectedGitSha: string | null;
  pdRequiredMv: number;
  batteryMinPercent: number;
  rssiMinDbm: number;
  wordometerTestJogs: number[];
  timerTestJogs: number[];
  exportDir: string | null;
  benchWaivePd: boolean;
  /** Members the station does not edit go back to the service unchanged. */
  [other: string]: unknown;
}

export const DEFAULT_WORDOMETER_JOGS: readonly number[] = [100000, -100001, 1];
export const DEFAULT_TIMER_JOGS: readonly number[] = [60, -60];

export const jogsOrDefault = (jogs: readonly number[], fallback: readonly number[]): readonly number[] =>
  jogs.length > 0 ? jogs : fallback;

export interface SettingsForm {
  expectedFirmware: string;
  expectedGitSha: string;
  pdVolts: string;
  batteryMinPercent: string;
  rssiMinDbm: string;
  wordometerTestJogs: string;
  timerTestJogs: string;
  exportDir: string;
  benchWaivePd: boolean;
}

const numberText = (value: unknown, scale = 1): string => (typeof value === 'number' ? String(value / scale) : '');
const listText = (value: unknown): string => (Array.isArray(value) ? value.join(', ') : '');
const textOf = (value: unknown): string => (typeof value === 'string' ? value : '');

/** The form over the settings read; a member the answer lacks shows blank rather than breaking the tab. */
export function formOf(settings: FactorySettings): SettingsForm {
  return {
    expectedFirmware: textOf(settings.expectedFirmware),
    expectedGitSha: textOf(settings.expectedGitSha),
    pdVolts: numberText(settings.pdRequiredMv, 1000),
    batteryMinPercent: numberText(settings.batteryMinPercent),
    rssiMinDbm: numberText(settings.rssiMinDbm),
    wordometerTestJogs: listText(settings.wordometerTestJogs),
    timerTestJogs: listText(settings.timerTestJogs),
    exportDir: textOf(settings.exportDir),
    benchWaivePd: settings.benchWaivePd === true,
  };
}

/** What each text field lets through as it is typed. */
export const FIELD_FILTERS = {
  expectedGitSha: (text: string) => text.replace(/[^0-9a-fA-F]/g, ''),
  pdVolts: (text: string) => text.replace(/[^0-9.]/g, ''),
  batteryMinPercent: (text: string) => text.replace(/[^0-9]/g, ''),
  rssiMinDbm: (text: string) => text.replace(/[^0-9-]/g, ''),
} as const;

export const JOG_ERROR = 'Jog sequences must be comma-separated nonzero integers (e.g. 100000, -100001, 1).';
export const FLOORS_ERROR =
  'PD voltage must be a positive number of volts; battery floor (0–100) and RSSI floor must be whole numbers.';
export const SHA_ERROR = 'Expected git SHA must be 8–40 hex characters (the firmware commit the bundle was built from).';

/** A jog list as typed: blanks and empty parts dropped; null when a part is not a nonzero integer. */
export function parseJogs(text: string): number[] | null {
  const parts = text
    .split(',')
    .map((part) => part.trim())
    .filter((part) => part !== '');
  const jogs: number[] = [];
  for (const part of parts) {
    if (!/^[+-]?\d+$/.test(part)) return null;
    const value = Number(part);
    if (value === 0 || !Number.isSafeInteger(value)) return null;
    jogs.push(value);
  }
  return jogs;
}

const wholeNumber = (text: string): number | null => (/^-?\d+$/.test(text.trim()) ? Number(text.trim()) : null);

const blankAsNull = (text: string): string | null => (text.trim() === '' ? null : text.trim());

export type SettingsCheck = { ok: true; settings: FactorySettings } | { ok: false; error: string };

/** The settings to store: those read, with the form's edits over them, checked in the order the operator reads the errors. */
export function settingsFromForm(read: FactorySettings, form: SettingsForm): SettingsCheck {
  const wordometerTestJogs = parseJogs(form.wordometerTestJogs);
  const timerTestJogs = parseJogs(form.timerTestJogs);
  if (wordometerTestJogs === null || timerTestJogs === null) return { ok: false, error: JOG_ERROR };

  const volts = form.pdVolts.trim() === '' ? NaN : Number(form.pdVolts);
  const pdRequiredMv = Math.round(volts * 1000);
  const batteryMinPercent = wholeNumber(form.batteryMinPercent);
  const rssiMinDbm = wholeNumber(form.rssiMinDbm);
  if (
    !Number.isFinite(pdRequiredMv) ||
    pdRequiredMv <= 0 ||
    batteryMinPercent === null ||
    batteryMinPercent < 0 ||
    batteryMinPercent > 100 ||
    rssiMinDbm === null
  ) {
    return { ok: false, error: FLOORS_ERROR };
  }

  const sha = form.expectedGitSha.trim().toLowerCase();
  if (sha !== '' && !/^[0-9a-f]{8,40}$/.test(sha)) return { ok: false, error: SHA_ERROR };

  return {
    ok: true,
    settings: {
      ...read,
      expectedFirmware: blankAsNull(form.expectedFirmware),
      expectedGitSha: sha === '' ? null : sha,
      pdRequiredMv,
      batteryMinPercent,
      rssiMinDbm,
      wordometerTestJogs,
      timerTestJogs,
      exportDir: blankAsNull(form.exportDir),
      benchWaivePd: form.benchWaivePd,
    },
  };
}

const grouped = new Intl.NumberFormat('en-US');
const groupedOneDecimal = new Intl.NumberFormat('en-US', { minimumFractionDigits: 1, maximumFractionDigits: 1 });

/** The warning under the timer jogs when one of them turns the drum more than twice round; null otherwise or while unreadable. */
export function timerJogWarning(text: string): string | null {
  const jogs = parseJogs(text);
  if (jogs === null || jogs.length === 0) return null;
  const largest = Math.max(...jogs.map(Math.abs));
  if (largest <= 120) return null;
  return (
    `${grouped.format(largest)} ticks is ${groupedOneDecimal.format(largest / 60)} full drum rotations — roughly ` +
    `${grouped.format(Math.round(largest * 0.1))} s of travel each way at ~0.1 s per tick. Ticks are minutes on the ` +
    'timer drum, not wordometer counts; 60, -60 is the full-rotation test.'
  );
}
