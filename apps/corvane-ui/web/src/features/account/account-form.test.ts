import { describe, expect, it } from 'vitest';
import { accountChange, accountFormValues, CURRENT_PASSWORD_NEEDED, PASSWORDS_DIFFER, validateAccountForm, type AccountFormValues } from './account-form';
import { remainingTimeWords } from './remaining-time';
import { filterZoneOptions, offsetLabeller, timeZoneOptions } from './time-zones';

const saved = { email: 'ada@sendrel.test', timezone: 'Europe/Lisbon' };
const form = (changes: Partial<AccountFormValues>): AccountFormValues => ({ ...accountFormValues(saved), ...changes });

describe('the account form', () => {
  it.each([
    ['nothing typed', {}, {}],
    ['only the time zone', { timezone: 'UTC' }, {}],
    ['a new email without the current password', { email: 'new@x.test' }, { old_password: CURRENT_PASSWORD_NEEDED }],
    [
      'only "Confirm Password"',
      { new_password_repeat: 'secret' },
      { old_password: CURRENT_PASSWORD_NEEDED, new_password: 'Required', new_password_repeat: PASSWORDS_DIFFER },
    ],
    ['two different new passwords', { old_password: 'o', new_password: 'a', new_password_repeat: 'b' }, { new_password_repeat: PASSWORDS_DIFFER }],
    ['a new password confirmed', { old_password: 'o', new_password: 'a', new_password_repeat: 'a' }, {}],
  ])('checks: %s', (_name, changes, errors) => {
    expect(validateAccountForm(form(changes), saved)).toEqual(errors);
  });

  it.each([
    ['only the time zone sends only `timezone`', { timezone: 'UTC', old_password: 'typed anyway' }, { timezone: 'UTC' }],
    ['the email with the current password', { email: ' new@x.test ', old_password: 'o' }, { email: 'new@x.test', old_password: 'o' }],
    ['a new password', { old_password: 'o', new_password: 'n', new_password_repeat: 'n' }, { old_password: 'o', new_password: 'n' }],
    ['nothing changed', { old_password: 'o' }, {}],
  ])('change: %s', (_name, changes, sent) => {
    expect(accountChange(form(changes), saved)).toEqual(sent);
  });
});

describe('the time left before deletion', () => {
  const now = Date.parse('2026-03-01T12:00:00Z');
  const ahead = (ms: number) => new Date(now + ms).toISOString();
  const H = 3_600_000;
  it.each([
    [ahead(50 * 60_000), '<1 hour'],
    [ahead(-5 * H), '<1 hour'],
    [ahead(H), 'an hour'],
    [ahead(23.9 * H), '23 hours'],
    [ahead(24 * H), 'a day'],
    [ahead(36 * H), '2 days'],
    [ahead(7 * 24 * H), '7 days'],
    [ahead(45 * 24 * H), '2 months'],
    [ahead(31 * 24 * H), 'a month'],
    [ahead(400 * 24 * H), 'a year'],
    [ahead(800 * 24 * H), '2 years'],
    ['not a date', 'some time'],
    [null, 'some time'],
  ])('%s → %s', (deleteAt, words) => {
    expect(remainingTimeWords(deleteAt, now)).toBe(words);
  });
});

describe('time-zone options', () => {
  const now = new Date('2026-01-15T12:00:00Z');
  it.each([
    ['UTC', 'GMT+00:00'],
    ['Etc/GMT', 'GMT+00:00'],
    ['Not/AZone', 'GMT+00:00'],
    ['Asia/Kolkata', 'GMT+05:30'],
    ['America/New_York', 'GMT-05:00'],
  ])('%s is labelled %s', (zone, label) => {
    expect(offsetLabeller()(zone, now)).toBe(label);
  });

  it('adds the saved and chosen zones, and searches by zone, region and offset', () => {
    const options = timeZoneOptions(['UTC', 'Europe/Berlin'], ['Asia/Kolkata', 'UTC', null], offsetLabeller(), now);
    expect(options.map((o) => o.label)).toEqual(['UTC (GMT+00:00)', 'Europe/Berlin (GMT+01:00)', 'Asia/Kolkata (GMT+05:30)']);
    expect(filterZoneOptions(options, 'asia').map((o) => o.value)).toEqual(['Asia/Kolkata']);
    expect(filterZoneOptions(options, '+05:30').map((o) => o.value)).toEqual(['Asia/Kolkata']);
    expect(filterZoneOptions(options, 'berl').map((o) => o.value)).toEqual(['Europe/Berlin']);
    expect(filterZoneOptions(options, '  ')).toHaveLength(3);
  });
});
