// The "/device-live/$deviceId/keymaps" route: a writing device's custom keymaps, kept on the
// user's account. The editor opens only when the account can be read and the cloud offers the
// feature; once it has been open, a later loss of availability only blocks saving.
import { useNavigate, useParams, useSearch } from '@tanstack/react-router';
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { Alert, Button, LoadingState, PageHeader, errorToast, errorToastText, useApiClient, useToast, warningToast } from '../../kit';
import { useDaemon } from '../../app/daemon-seam';
import { cloudCodeOfDeviceFamily, deviceFamilies } from '../../app/families';
import { restClient } from '../../cloud';
import { ApiError, bodyCode } from '../../cloud/rest-request';
import { hasCapability, listsCapability } from '../../daemon/capabilities';
import { PasswordSignInNotice } from '../account/password-sign-in-notice';
import { useDeviceConfig } from '../device-live/use-device-config';
import { featureAvailability } from './availability-store';
import { followAvailability, type Availability, type SessionState } from './feature-availability';
import { KeymapsEditor, type KeymapSettingsOps } from './keymaps-editor';
import { keymapFamilyOf } from './keymap-tables';
import { useCloudSignIn } from './use-cloud-sign-in';
import './custom-keymaps.css';

export const PASSWORD_TEXT =
  'Your keymaps are stored on your Quillmoor account, and reading them needs a sign-in with your email and password. Editing stays off until then, so nothing stored is overwritten.';
const UNREADABLE_START = 'Couldn’t check whether custom keymaps are available, ';

function useKeymapAvailability(cloudCode: string | null, session: SessionState, enabled: boolean): Availability {
  useEffect(() => {
    if (!enabled) return;
    return followAvailability(featureAvailability, session, document);
  }, [enabled, session]);
  const subscribe = useCallback((l: () => void) => featureAvailability.subscribe(l), []);
  useSyncExternalStore(subscribe, () => featureAvailability.revision());
  return featureAvailability.availability('keymaps', cloudCode, session);
}

type Load = { state: 'loading' } | { state: 'failed'; error: unknown } | { state: 'ready'; stored: unknown };

export function CustomKeymapsPage({ client }: { client?: KeymapSettingsOps } = {}) {
  const { deviceId } = useParams({ strict: false }) as { deviceId: string };
  const search = useSearch({ strict: false }) as { key?: number };
  const { devices } = useDaemon();
  const device = devices.find((d) => d.device_id === deviceId) ?? null;
  if (device === null) {
    return (
      <div className="ck-page">
        <PageHeader title="Device disconnected" subtitle="This device is no longer attached. Reconnect it to edit its keymaps." />
      </div>
    );
  }
  return <DeviceKeymaps key={deviceId} device={device} client={client} initialKey={search.key} />;
}

function DeviceKeymaps({ device, client, initialKey }: { device: ReturnType<typeof useDaemon>['devices'][number]; client?: KeymapSettingsOps; initialKey: number | undefined }) {
  const ops = useApiClient<KeymapSettingsOps>(client ?? restClient);
  const navigate = useNavigate();
  const toast = useToast();
  const label = deviceFamilies.find((f) => f.deviceFamily === device.family)?.label ?? (device.display_name || 'device');
  const family = keymapFamilyOf(device.family);
  const cloudCode = cloudCodeOfDeviceFamily(device.family);
  const capable = listsCapability(device, 'custom-keymaps');
  const session = useCloudSignIn();
  const usable = family !== null && cloudCode !== null && capable;
  const availability = useKeymapAvailability(cloudCode, session, usable);
  const shown = useRef(false);
  if (availability === 'open' && session.signedIn) shown.current = true;
  const [load, setLoad] = useState<Load>({ state: 'loading' });
  const [attempt, setAttempt] = useState(0);
  const canLoad = usable && session.signedIn && !session.passwordNeeded && (availability === 'open' || shown.current);

  useEffect(() => {
    if (!canLoad || cloudCode === null) return;
    let alive = true;
    setLoad({ state: 'loading' });
    ops.getDeviceSettings(cloudCode).then(
      (answer) => alive && setLoad({ state: 'ready', stored: answer.settings['custom_keymaps'] }),
      (error: unknown) => alive && setLoad({ state: 'failed', error }),
    );
    return () => {
      alive = false;
    };
  }, [canLoad, cloudCode, ops, attempt, session.epoch]);

  const configApi = useDeviceConfig(device.device_id, { signedIn: session.signedIn, configGeneration: null, enabled: hasCapability(device, 'device-config') });
  const config = configApi.config;
  const deviceControl = useMemo(() => {
    if (!hasCapability(device, 'device-config') || config === null) return null;
    return {
      displayName: device.display_name ?? '',
      active: typeof config['active_keyboard_layout'] === 'string' ? config['active_keyboard_layout'] : null,
      known: Array.isArray(config['keyboard_layouts']) ? (config['keyboard_layouts'] as string[]) : [],
      use: (code: string, name: string) =>
        void configApi.apply('active-keyboard-layout', code, {
          refused: (reason) => warningToast(toast, reason ? `The device declined switching to ${name}: ${reason}` : `The device declined switching to ${name}.`),
          failed: (error) => errorToast(toast, 'Couldn’t switch layouts', error),
        }),
    };
  }, [device, config, configApi, toast]);

  const takeRefusal = (error: unknown, epochAtStart: number | null) => {
    const notFound = error instanceof ApiError && error.status === 404 && bodyCode(error) === 'not_found';
    if (!notFound || epochAtStart !== session.epoch || cloudCode === null) return false;
    void featureAvailability.refuse('keymaps', cloudCode, session);
    return true;
  };

  const body = (() => {
    if (family === null || cloudCode === null) return <Alert status="info">This device doesn’t support custom keymaps.</Alert>;
    if (!capable) {
      const version = device.firmware_version ? `v${device.firmware_version}` : 'unknown version';
      const needs = family === 'nimbo' ? 'v2.0.0' : 'the 2026.7.11 image';
      return <Alert status="info">{`This ${label}'s firmware (${version}) predates custom keymaps, which require ${needs} or newer. Update the firmware on the device.`}</Alert>;
    }
    if (!session.signedIn) {
      return (
        <Alert status="info" action={<Button variant="outlined" onClick={() => void navigate({ to: '/signin' } as never)}>Sign in</Button>}>
          {`Custom keymaps live on your Quillmoor account — they follow you to every ${label} you sign in on. Sign in to Corvane to view and edit them.`}
        </Alert>
      );
    }
    if (session.passwordNeeded) return <PasswordSignInNotice text={PASSWORD_TEXT} />;
    if (!shown.current && availability === 'unreadable') {
      return (
        <Alert status="warning" action={<Button variant="outlined" onClick={() => void featureAvailability.refresh(session, true)}>Retry</Button>}>
          {`${UNREADABLE_START}so editing is off and nothing stored is overwritten.`}
        </Alert>
      );
    }
    if (!shown.current && availability === 'closed') return <Alert status="info">Custom keymaps aren’t available yet.</Alert>;
    if (load.state === 'loading') return <LoadingState label="Loading your keymaps" />;
    if (load.state === 'failed') {
      return (
        <Alert status="error" action={<Button variant="outlined" onClick={() => setAttempt((n) => n + 1)}>Retry</Button>}>
          {errorToastText('Couldn’t load your keymaps from your account, so editing is off and nothing stored is overwritten', load.error)}
        </Alert>
      );
    }
    const block =
      availability === 'unreadable'
        ? `${UNREADABLE_START}so saving is off. Your changes stay here.`
        : availability === 'closed'
          ? 'Custom keymaps aren’t available right now, so saving is off. Your changes stay here.'
          : null;
    return (
      <>
        {block && (
          <Alert status="warning" action={availability === 'unreadable' ? <Button variant="outlined" onClick={() => void featureAvailability.refresh(session, true)}>Retry</Button> : undefined}>
            {block}
          </Alert>
        )}
        <KeymapsEditor
          key={attempt}
          family={family}
          cloudCode={cloudCode}
          label={label}
          stored={load.stored}
          ops={ops}
          availabilityBlock={availability === 'open' ? null : (block ?? 'Saving is off while custom keymaps aren’t available.')}
          takeRefusal={takeRefusal}
          epoch={session.epoch}
          device={deviceControl}
          initialKey={initialKey}
        />
      </>
    );
  })();

  return (
    <div className="ck-page">
      <PageHeader
        title="Keymaps"
        subtitle={`Custom keyboard layouts for the ${label}. Click a key to change it. Keymaps are stored on your Quillmoor account and reach the device on the next sync.`}
      />
      {body}
    </div>
  );
}

