// "/account": the account's email, password and time zone, the pending email change, deletion and
// reactivation, the colour theme, and the background service's account sync.
import { useNavigate, useSearch } from '@tanstack/react-router';
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Alert, Button, FormError, InputField, LoadingState, RadioGroup, Text, useApiClient, useTheme, type ThemePreference } from '../../kit';
import type { DesktopRestClient } from '../../cloud/desktop-client';
import { cloudErrorText } from '../../cloud/error-text';
import { AccountPagesFrame, AccountPanel, AccountSectionBlock } from './account-frame';
import { CloudSyncSection } from './cloud-sync-box';
import { accountChange, accountFormValues, validateAccountForm, type AccountFormErrors, type AccountFormValues, type SavedAccount } from './account-form';
import { DeleteAccountDialog, ReactivateDialog } from './deletion-dialogs';
import { EmailChangeNotice, emailChangeOutcome, type EmailChangeOutcome } from './email-change';
import { TimeZoneSelect } from './time-zone-select';
import { FALLBACK_TIME_ZONES, offsetLabeller, timeZoneOptions } from './time-zones';

export type AccountClient = Pick<
  DesktopRestClient,
  'getProfile' | 'updateProfile' | 'cancelPendingEmailChange' | 'getTimezones' | 'deleteAccount' | 'cancelAccountDeletion'
>;

interface AccountRecord extends SavedAccount {
  deleteAt: string | null;
  pendingEmail: string | null;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const textOrNull = (value: unknown) => (typeof value === 'string' && value !== '' ? value : null);

function recordOf(body: Record<string, unknown>): AccountRecord {
  return {
    email: text(body['email']),
    timezone: text(body['timezone']) || 'UTC',
    deleteAt: textOrNull(body['delete_at']),
    pendingEmail: textOrNull(body['pending_email']),
  };
}

const LOAD_FAILED = 'Couldn’t load your account details from Sendrel.';
const FORM_DESCRIPTION = (
  <>
    Complete the form below to update your account. Any changes to your email or password will require you to log in again on your device.
    <br />
    <br />
    Changing your email address takes two steps: we send a confirmation link to your current address, then a verification link to the new one. Your account keeps
    its current address until both are clicked.
  </>
);

/** The account record: the shown one stays when a later reload fails. */
function useAccountRecord(client: AccountClient) {
  const [record, setRecord] = useState<AccountRecord | null>(null);
  const [failed, setFailed] = useState(false);
  const loaded = useRef(false);
  const load = useCallback(async () => {
    setFailed(false);
    try {
      const next = recordOf(await client.getProfile());
      loaded.current = true;
      setRecord(next);
    } catch (error) {
      console.warn(loaded.current ? '[account] reload failed:' : '[account] load failed:', error);
      if (!loaded.current) setFailed(true);
    }
  }, [client]);
  useEffect(() => {
    void load();
  }, [load]);
  return { record, setRecord, failed, retry: load };
}

export function MyAccountPage({ client: given, cloudSync = <CloudSyncSection /> }: { client?: AccountClient; cloudSync?: ReactNode }) {
  return (
    <AccountPagesFrame active="account">
      <MyAccountBody client={useApiClient<AccountClient>(given)} cloudSync={cloudSync} />
    </AccountPagesFrame>
  );
}

function MyAccountBody({ client, cloudSync }: { client: AccountClient; cloudSync?: ReactNode }) {
  const { record, setRecord, failed, retry } = useAccountRecord(client);
  const [zones, setZones] = useState<readonly string[]>(FALLBACK_TIME_ZONES);
  const loaded = record !== null;
  // Asked for once the account answered: an answer of the open list must not stand for the
  // account's own pages being readable.
  useEffect(() => {
    if (!loaded) return;
    let live = true;
    client.getTimezones().then(
      (listed) => live && listed.length > 0 && setZones(listed),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [client, loaded]);

  if (!record) {
    if (failed) {
      return (
        <Alert status="error" action={<Button variant="outlined" onClick={() => void retry()}>Retry</Button>}>
          {LOAD_FAILED}
        </Alert>
      );
    }
    return <LoadingState label="Loading your account" />;
  }
  return (
    <AccountPanel>
      <Text variant="caption" colour="base-text-weak">
        {record.email}
      </Text>
      <AccountForm client={client} record={record} zones={zones} onSaved={setRecord} />
      <AppearanceSection />
      {cloudSync}
    </AccountPanel>
  );
}

function useEmailOutcome(): [EmailChangeOutcome, () => void] {
  const search = useSearch({ strict: false }) as Record<string, unknown>;
  const navigate = useNavigate();
  const [outcome, setOutcome] = useState<EmailChangeOutcome>(() => emailChangeOutcome(search));
  useEffect(() => {
    if (!('email_change' in search) && !('error' in search)) return;
    void navigate({
      to: '.',
      replace: true,
      search: (prev: Record<string, unknown>) => {
        const next = { ...prev };
        delete next['email_change'];
        delete next['error'];
        return next;
      },
    } as never);
  }, [search, navigate]);
  return [outcome, () => setOutcome(null)];
}

function AccountForm({
  client,
  record,
  zones,
  onSaved,
}: {
  client: AccountClient;
  record: AccountRecord;
  zones: readonly string[];
  onSaved(next: AccountRecord): void;
}) {
  const [values, setValues] = useState<AccountFormValues>(() => accountFormValues(record));
  const [errors, setErrors] = useState<AccountFormErrors>({});
  const [submitting, setSubmitting] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [saved, setSaved] = useState(false);
  const [outcome, clearOutcome] = useEmailOutcome();
  const [keptEmail, setKeptEmail] = useState(false);
  const [keeping, setKeeping] = useState(false);
  const [keepError, setKeepError] = useState<string | null>(null);
  const [dialog, setDialog] = useState<null | 'delete' | 'reactivate'>(null);
  const labeller = useMemo(() => offsetLabeller(), []);
  const options = useMemo(() => timeZoneOptions(zones, [record.timezone, values.timezone], labeller), [zones, record.timezone, values.timezone, labeller]);

  const defaults = accountFormValues(record);
  const changed = (Object.keys(defaults) as (keyof AccountFormValues)[]).some((k) => values[k] !== defaults[k]);
  const set = (key: keyof AccountFormValues) => (value: string) => {
    setValues((v) => ({ ...v, [key]: value }));
    setSaved(false);
  };

  const submit = async () => {
    const found = validateAccountForm(values, record);
    setErrors(found);
    setSaveError(null);
    setSaved(false);
    if (Object.keys(found).length > 0) return;
    setSubmitting(true);
    try {
      const answer = await client.updateProfile(accountChange(values, record));
      const next = { ...record, ...recordOf(answer), deleteAt: record.deleteAt };
      next.pendingEmail = textOrNull(answer['pending_email']);
      clearOutcome();
      setKeptEmail(false);
      const fields = answer['changed_fields'];
      setSaved(Array.isArray(fields) && fields.length > 0);
      onSaved(next);
      setValues(accountFormValues(next));
    } catch (error) {
      setSaveError(cloudErrorText(error, { fallback: 'Failed to save changes.' }));
    } finally {
      setSubmitting(false);
    }
  };

  const keepCurrent = async () => {
    setKeeping(true);
    setKeepError(null);
    try {
      await client.cancelPendingEmailChange();
      onSaved({ ...record, pendingEmail: null });
      setKeptEmail(true);
    } catch {
      setKeepError('Failed to cancel the email change.');
    } finally {
      setKeeping(false);
    }
  };

  return (
    <AccountSectionBlock title="My Account" description={FORM_DESCRIPTION}>
      <EmailChangeNotice
        outcome={outcome}
        email={record.email}
        pendingEmail={record.pendingEmail}
        cancelled={keptEmail}
        busy={keeping}
        onKeepCurrent={() => void keepCurrent()}
      />
      <FormError message={keepError} />
      <form
        className="qm-account-form"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          if (changed && !submitting) void submit();
        }}
      >
        <div className="qm-account-form__grid">
          <InputField label="Email" type="email" autoComplete="email" value={values.email} onChange={(e) => set('email')(e.target.value)} />
          {PASSWORD_FIELDS.map((field) => (
            <InputField
              key={field.key}
              label={field.label}
              type="password"
              placeholder={field.placeholder}
              autoComplete={field.autoComplete}
              value={values[field.key]}
              error={errors[field.key]}
              onChange={(e) => set(field.key)(e.target.value)}
            />
          ))}
          <TimeZoneSelect label="Timezone" value={values.timezone} options={options} onChange={set('timezone')} placeholder="Search timezones" />
        </div>
        <FormError message={saveError} />
        {saved && <Alert status="info">Account updated.</Alert>}
        <div className="qm-account-form__actions">
          <Button type="submit" disabled={!changed || submitting}>
            Done
          </Button>
        </div>
      </form>
      <div className="qm-account-form__actions">
        {record.deleteAt ? (
          <Button variant="outlined" onClick={() => setDialog('reactivate')}>
            Reactivate My Account
          </Button>
        ) : (
          <Button variant="outlined" onClick={() => setDialog('delete')}>
            Delete My Account
          </Button>
        )}
      </div>
      <DeleteAccountDialog
        open={dialog === 'delete'}
        email={record.email}
        client={client}
        onClose={() => setDialog(null)}
        onScheduled={(deleteAt) => onSaved({ ...record, deleteAt })}
      />
      <ReactivateDialog
        open={dialog === 'reactivate'}
        deleteAt={record.deleteAt}
        client={client}
        onClose={() => setDialog(null)}
        onReactivated={() => onSaved({ ...record, deleteAt: null })}
      />
    </AccountSectionBlock>
  );
}

const PASSWORD_FIELDS = [
  { key: 'old_password', label: 'Password', placeholder: '********', autoComplete: 'current-password' },
  { key: 'new_password', label: 'New Password', placeholder: undefined, autoComplete: 'new-password' },
  { key: 'new_password_repeat', label: 'Confirm Password', placeholder: undefined, autoComplete: 'new-password' },
] as const;

const THEMES = [
  { value: 'light', label: 'Light' },
  { value: 'dark', label: 'Dark' },
  { value: 'system', label: 'System' },
];

function AppearanceSection() {
  const { preference, setPreference } = useTheme();
  return (
    <AccountSectionBlock
      title="Appearance"
      description="Choose how Corvane looks on this computer. System follows your computer’s light or dark setting."
    >
      <RadioGroup label="Theme" value={preference} options={THEMES} onValueChange={(v) => setPreference(v as ThemePreference)} />
    </AccountSectionBlock>
  );
}
