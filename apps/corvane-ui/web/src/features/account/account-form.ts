// The "My Account" form: its values, the texts of its checks, and the change it sends.

export interface AccountFormValues {
  email: string;
  timezone: string;
  old_password: string;
  new_password: string;
  new_password_repeat: string;
}

export interface SavedAccount {
  email: string;
  timezone: string;
}

export type AccountFormErrors = Partial<Record<'old_password' | 'new_password' | 'new_password_repeat', string>>;

export const CURRENT_PASSWORD_NEEDED = 'Enter your current password to confirm email or password changes.';
export const NEW_PASSWORD_REQUIRED = 'Required';
export const PASSWORDS_DIFFER = 'New password and confirmation must match.';

export function accountFormValues(saved: SavedAccount): AccountFormValues {
  return { email: saved.email, timezone: saved.timezone, old_password: '', new_password: '', new_password_repeat: '' };
}

const emailChanged = (values: AccountFormValues, saved: SavedAccount) => values.email.trim() !== saved.email;

export function validateAccountForm(values: AccountFormValues, saved: SavedAccount): AccountFormErrors {
  const errors: AccountFormErrors = {};
  const typedPassword = values.new_password !== '' || values.new_password_repeat !== '';
  if ((emailChanged(values, saved) || typedPassword) && values.old_password === '') errors.old_password = CURRENT_PASSWORD_NEEDED;
  if (values.new_password_repeat !== '' && values.new_password === '') errors.new_password = NEW_PASSWORD_REQUIRED;
  if (values.new_password !== values.new_password_repeat) errors.new_password_repeat = PASSWORDS_DIFFER;
  return errors;
}

/** Only what changed: the email, the time zone against the last saved value, and the passwords they need. */
export function accountChange(values: AccountFormValues, saved: SavedAccount): Record<string, string> {
  const change: Record<string, string> = {};
  const email = values.email.trim();
  if (emailChanged(values, saved)) change['email'] = email;
  if (values.timezone !== saved.timezone) change['timezone'] = values.timezone;
  if (values.new_password !== '') {
    change['old_password'] = values.old_password;
    change['new_password'] = values.new_password;
  } else if ('email' in change) {
    change['old_password'] = values.old_password;
  }
  return change;
}
