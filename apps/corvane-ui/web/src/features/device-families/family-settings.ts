// The family-wide settings a family page edits: fields per family, defaults, and writes sent one
// after another.
import { ApiError, bodyCode } from '../../cloud/rest-request';

export type FieldKey = 'font_size' | 'require_password_on_resume' | 'blank_screensaver' | 'languages';

export interface FamilySettingValues {
  font_size: string;
  require_password_on_resume: boolean;
  blank_screensaver: boolean;
  english_keyboard_layout: boolean;
  languages: string[];
  [key: string]: unknown;
}

export const FONT_SIZES = [
  { value: 'small', label: 'Small' },
  { value: 'medium', label: 'Medium' },
  { value: 'large', label: 'Large' },
];

export const FIELD_TEXTS: Record<FieldKey, { label: string; help?: string }> = {
  font_size: { label: 'Font size' },
  require_password_on_resume: { label: 'Enable Lockscreen', help: 'Require the use of a password to unlock your Quillmoor when turning it on.' },
  blank_screensaver: { label: 'Enable Simple Screensaver', help: 'Use a simpler screensaver on your Quillmoor which only includes the Quillmoor logo.' },
  languages: { label: 'Keyboard Layout', help: 'Add additional typing languages to your device. Type your desired language below.' },
};

const FULL: readonly FieldKey[] = ['font_size', 'require_password_on_resume', 'blank_screensaver', 'languages'];
const FIELDS: Record<string, readonly FieldKey[]> = {
  'smart-hearthdeck': FULL,
  quillmoor: FULL,
  marrowin: FULL,
  nimbo: ['font_size', 'require_password_on_resume', 'languages'],
};

export const familyFields = (family: string): readonly FieldKey[] | null => FIELDS[family] ?? null;

export function familyDefaults(family: string): FamilySettingValues {
  const values: FamilySettingValues = { font_size: 'large', require_password_on_resume: false, blank_screensaver: false, english_keyboard_layout: true, languages: [] };
  if (family === 'nimbo') delete (values as Partial<FamilySettingValues>).blank_screensaver;
  return values;
}

/** The defaults with the stored settings laid over them (values of the wrong kind are ignored). */
export function withStored(defaults: FamilySettingValues, stored: Record<string, unknown>): FamilySettingValues {
  const out = { ...defaults };
  for (const [key, value] of Object.entries(stored)) {
    const current = defaults[key];
    if (current === undefined) continue;
    if (Array.isArray(current) ? Array.isArray(value) && value.every((v) => typeof v === 'string') : typeof value === typeof current) out[key] = value;
  }
  return out;
}

export const READ_ONLY_SAVE = 'These settings save once a device of this family is registered to your account.';
export const NOT_AVAILABLE_YET = 'This setting isn’t available yet.';
const FEATURE_GATE_CODE = 'feature_not_available';

/** The cloud's feature gate reads as its own text; other errors pass through. */
export function settingWriteError(error: unknown): unknown {
  if (error instanceof ApiError && bodyCode(error) === FEATURE_GATE_CODE) return new Error(NOT_AVAILABLE_YET);
  return error;
}

/** Each write waits for the one before it, whose failure it ignores. */
export function settingWriter(write: (changes: Record<string, unknown>) => Promise<unknown>) {
  let last: Promise<unknown> = Promise.resolve();
  return (changes: Record<string, unknown>): Promise<unknown> => {
    const next = last.catch(() => {}).then(() => write(changes).catch((error: unknown) => Promise.reject(settingWriteError(error))));
    last = next;
    return next;
  };
}
