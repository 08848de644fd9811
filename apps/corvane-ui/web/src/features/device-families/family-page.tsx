// "/device/$family": the family-wide settings the cloud account keeps for one family, and the
// account's registered devices of that family.
import { useNavigate, useParams } from '@tanstack/react-router';
import { useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import { useAccountView } from '../../app/daemon-seam';
import { familyInfo } from '../../app/families';
import { Alert, Button, LoadingState, PageHeader, useApiClient, useToast, infoToast } from '../../kit';
import type { DesktopRestClient } from '../../cloud/desktop-client';
import { cloudErrorToast } from '../../cloud/error-text';
import { ApiError } from '../../cloud/rest-request';
import { NotFoundPage } from '../not-found/not-found-page';
import { PasswordSignInNotice } from '../account/password-sign-in-notice';
import { useNeedsPasswordSignIn } from '../account/account-provider';
import { familyDefaults, familyFields, READ_ONLY_SAVE, settingWriter, withStored, type FamilySettingValues } from './family-settings';
import { FamilySettingsList } from './family-settings-list';
import { RegisteredDevices, type DevicesClient } from './registered-devices';
import { FamilySoftwareSection } from '../firmware/family-software-section';
import './device-families.css';

export type SettingsNote = 'loading' | 'synced' | 'not-set-up' | 'load-error' | 'signed-out';
export type FamilyClient = Pick<DesktopRestClient, 'getDeviceSettings' | 'updateDeviceSettings'>;

export interface FamilyPageProps {
  client?: FamilyClient;
  devices?: DevicesClient;
  /** The family's firmware section, between the device list and the settings. */
  firmware?: (family: string) => ReactNode;
}

export function FamilyPage(props: FamilyPageProps) {
  const { family } = useParams({ strict: false }) as { family?: string };
  const info = family ? familyInfo(family) : null;
  const fields = family && info ? (familyFields(family) ?? familyFields(info.code)) : null;
  if (!family || !info || !fields) return <NotFoundPage />;
  return <FamilyPageBody key={family} family={family} code={info.code} label={info.label} {...props} />;
}

function useFamilySettings(client: FamilyClient, code: string, family: string, signedIn: boolean) {
  const defaults = useMemo(() => familyDefaults(family), [family]);
  const [values, setValues] = useState<FamilySettingValues>(defaults);
  const [note, setNote] = useState<SettingsNote>(signedIn ? 'loading' : 'signed-out');
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    if (!signedIn) {
      setValues(defaults);
      setNote('signed-out');
      return;
    }
    let live = true;
    setNote('loading');
    client.getDeviceSettings(code).then(
      (answer) => {
        if (!live) return;
        setValues(withStored(defaults, answer.settings));
        setNote('synced');
      },
      (error: unknown) => {
        if (!live) return;
        setValues(defaults);
        setNote(error instanceof ApiError && error.status === 404 ? 'not-set-up' : 'load-error');
      },
    );
    return () => {
      live = false;
    };
  }, [client, code, defaults, signedIn, attempt]);
  return { values, setValues, note, retry: () => setAttempt((n) => n + 1) };
}

function FamilyPageBody({ family, code, label, client: given, devices, firmware }: FamilyPageProps & { family: string; code: string; label: string }) {
  const client = useApiClient<FamilyClient>(given);
  const { signedIn } = useAccountView();
  const needsPassword = useNeedsPasswordSignIn();
  const navigate = useNavigate();
  const toast = useToast();
  const { values, setValues, note, retry } = useFamilySettings(client, code, family, signedIn);
  const write = useMemo(() => settingWriter((changes) => client.updateDeviceSettings(code, changes)), [client, code]);

  const save = useCallback(
    (changes: Partial<FamilySettingValues>) => {
      if (note !== 'synced') return Promise.reject(new Error(READ_ONLY_SAVE));
      setValues((v) => ({ ...v, ...changes }) as FamilySettingValues);
      return write(changes).then(
        () => void infoToast(toast, 'Device settings saved.'),
        (error: unknown) => void cloudErrorToast(toast, error, { fallback: 'Failed to save settings.', closable: true }),
      );
    },
    [note, write, setValues, toast],
  );

  const notice = (() => {
    switch (note) {
      case 'loading':
        return <LoadingState label="Loading your settings" />;
      case 'synced':
        return (
          <Alert status="info">
            <strong>Applies to all your {label}s</strong> These settings are family-wide. Saving updates your Sendrel account, and every registered {label} uses them. Each
            device applies changes on its next sync.
          </Alert>
        );
      case 'not-set-up':
        return (
          <Alert status="info">
            <strong>Read-only until a device is registered</strong> This device family has no settings on your account. Fields show defaults and are read-only until a{' '}
            {label} is registered.
          </Alert>
        );
      case 'load-error':
        if (needsPassword) {
          return (
            <PasswordSignInNotice
              text={`Your ${label} settings are stored on your Quillmoor account, and reading them needs a sign-in with your email and password. The defaults below are read-only until then.`}
            />
          );
        }
        return (
          <Alert status="warning" action={<Button variant="outlined" onClick={retry}>Retry</Button>}>
            <strong>Saved settings unavailable</strong> Couldn’t load saved settings. The defaults below are read-only.
          </Alert>
        );
      case 'signed-out':
        return (
          <Alert status="info" action={<Button variant="outlined" onClick={() => void navigate({ to: '/signin' })}>Sign in</Button>}>
            <strong>Sign in to see your settings</strong> Sign in to Sendrel to see and change the settings for your {label}s. The defaults below are read-only.
          </Alert>
        );
    }
  })();

  return (
    <div className="qm-page qm-family-page" data-testid="family-page" data-note={note}>
      <PageHeader title={label} />
      {notice}
      <RegisteredDevices code={code} label={label} signedIn={signedIn} client={devices} />
      {firmware ? firmware(family) : <FamilySoftwareSection family={family} label={label} />}
      {note !== 'loading' && <FamilySettingsList family={family} values={values} editable={note === 'synced'} onSave={save} />}
    </div>
  );
}
