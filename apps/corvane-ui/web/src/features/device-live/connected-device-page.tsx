// The page of one attached writing device: identity and state, its drawing with live key
// lighting, the writing session, pairing, the USB-drive switch, display settings and the device
// configuration. The frame (no device, reconnecting, unavailable) is shared with its sister pages.
import { Suspense, useCallback, useState, type ReactNode } from 'react';
import { useParams } from '@tanstack/react-router';
import { useAccountView, useDaemon, type DeviceRecord } from '../../app/daemon-seam';
import { cloudCodeOfDeviceFamily } from '../../app/families';
import { FamilyGlyphIcon } from '../../app/family-glyph';
import { openDrivePath } from '../../app/host-openers';
import { hasCapability, listsCapability } from '../../daemon/capabilities';
import { LazyMarrowinDevice, LazyNimboDevice, LazySmartHearthdeckDevice } from '../../features/devices/device-drawings';
import { formatSessionTime } from '../../features/devices/session-time';
import { useDeviceHeldKeys } from '../../features/devices/use-device-held-keys';
import type { PanelName } from '../../features/devices/key-tables';
import { Alert, Button, errorToastText, PageHeader, Switch, useToast } from '../../kit';
import { BatteryIndicator } from '../devices/battery-indicator';
import { useWritingMirror } from './drafts/writing-mirror';
import {
  connectionLine,
  deviceLabel,
  deviceTitle,
  driveBanner,
  inDriveMode,
  isConnected,
  keyLightHint,
  lockoutText,
  signedInLine,
  UNKNOWN_VALUE,
  unknownAria,
  type LiveState,
} from './device-live-texts';
import { DeviceConfigSection, PairingSection, Section, SettingsSection, UsbDriveSection, useUsbDrive } from './device-live-sections';
import { TypingSpeedReadout } from '../typing-speed/typing-speed-panels';
import { useDeviceConfig } from './use-device-config';
import { useIdentity, useLiveState, useWritingStats } from './use-live-state';
import './device-live.css';

type Sister = 'details' | 'drafts' | 'software';

/** The device of the route, or the page that says why there is none to show. */
export function DeviceLiveFrame({
  deviceId,
  what,
  missing,
  children,
}: {
  deviceId: string;
  what: Sister;
  /** the line under "Device disconnected", when the page says it its own way */
  missing?: string;
  children: (device: DeviceRecord) => ReactNode;
}) {
  const { devices, dataFreshness } = useDaemon();
  const device = devices.find((d) => d.device_id === deviceId) ?? null;
  // A device that is gone is said first; only a device still listed is shown as not current.
  if (!device) {
    return (
      <div className="qm-page qm-live" data-testid="device-live-frame">
        <PageHeader
          title="Device disconnected"
          subtitle={missing ?? `This device is no longer attached. Reconnect it to see its ${what === 'details' ? 'details' : what === 'drafts' ? 'drafts' : 'firmware'}.`}
        />
      </div>
    );
  }
  if (dataFreshness !== 'live') {
    const title = deviceTitle(device);
    const name = device.display_name || 'this device';
    const reconnecting = dataFreshness !== 'unavailable';
    return (
      <div className="qm-page qm-live" data-testid="device-live-frame">
        <PageHeader title={title} />
        <Alert status={reconnecting ? 'info' : 'error'}>
          <strong>{reconnecting ? 'Reconnecting…' : 'Data unavailable'}</strong>{' '}
          {reconnecting
            ? `Corvane is reconnecting to its background service. ${name}’s ${what} come back once it has; until then nothing here is current.`
            : `Corvane can’t reach its background service, so it can’t show ${name}’s ${what} right now.`}
        </Alert>
      </div>
    );
  }
  return <>{children(device)}</>;
}

export function ConnectedDevicePage() {
  const { deviceId } = useParams({ strict: false }) as { deviceId: string };
  return (
    <DeviceLiveFrame deviceId={deviceId} what="details">
      {(device) => <DeviceDetails key={device.device_id} device={device} />}
    </DeviceLiveFrame>
  );
}

/** The "TYPING SPEED" section with this device's live readout. */
export function TypingSpeedReadoutSlot({ deviceId }: { deviceId: string }) {
  return (
    <Section title="TYPING SPEED">
      <TypingSpeedReadout deviceId={deviceId} />
    </Section>
  );
}

function DeviceDetails({ device }: { device: DeviceRecord }) {
  const account = useAccountView();
  const live = useLiveState(device);
  const identity = useIdentity(device, live);
  const label = deviceLabel(device);
  const usbSwitch = listsCapability(device, 'usb-drive-switch');
  const usb = useUsbDrive(device.device_id, usbSwitch);
  const lockout = lockoutText(device, live, usb.value?.shown ?? null);
  const driveMode = inDriveMode(device);
  const ghosted = driveMode || live?.awake === false || !isConnected(device);
  const configApi = useDeviceConfig(device.device_id, {
    signedIn: typeof live?.signed_in === 'boolean' ? live.signed_in : null,
    configGeneration: typeof device['config_generation'] === 'number' ? device['config_generation'] : null,
    enabled: hasCapability(device, 'device-config'),
  });
  const line = live ? signedInLine(device, live, identity, account.email) : null;
  const subtitle = [device.serial, device.firmware_version ? `v${device.firmware_version}` : null].filter(Boolean).join(' · ');

  return (
    <div className="qm-page qm-live" data-testid="connected-device-page">
      <header className="qm-live-header">
        <div>
          <h1 className="qm-page-header-title">{deviceTitle(device)}</h1>
          {subtitle && <p className="qm-live-caption">{subtitle}</p>}
          {line && (
            <p className={line.alarm ? 'qm-live-alarm' : 'qm-live-caption'} data-testid="signed-in-line">
              {line.text}
            </p>
          )}
        </div>
        {device.battery && <BatteryIndicator percent={device.battery.percent} charging={device.battery.charging} />}
      </header>

      {driveMode && <DriveBanner device={device} usbShown={usb.value?.shown ?? null} />}
      {device['account_match'] === 'mismatch' && <Alert status="error">{`This ${label} is signed in to a different Quillmoor account.`}</Alert>}

      <DrawingPanel device={device} live={live} ghosted={ghosted} font={configApi.config?.['font']} />
      <p className="qm-live-connection" data-testid="connection-line">
        {connectionLine(device)}
      </p>

      {listsCapability(device, 'stats') && <WritingSession device={device} live={live} label={label} />}
      {hasCapability(device, 'keycode-stream') && <TypingSpeedReadoutSlot deviceId={device.device_id} />}
      {device['pairing'] !== null && device['pairing'] !== undefined && <PairingSection device={device} live={live} label={label} />}
      {usbSwitch && <UsbDriveSection device={device} label={label} usb={usb} />}
      {hasCapability(device, 'backlight') && <SettingsSection deviceId={device.device_id} lockout={lockout} />}
      {hasCapability(device, 'device-config') && <DeviceConfigSection api={configApi} lockout={lockout} />}
    </div>
  );
}

/** The banner of a device showing as a USB drive, with "Open drive →" when its mount path is known. */
export function DriveBanner({ device, usbShown }: { device: DeviceRecord; usbShown: boolean | null }) {
  const toast = useToast();
  const mountPath = typeof device['mount_path'] === 'string' ? device['mount_path'] : '';
  const openDrive = () =>
    openDrivePath(mountPath).catch((e: unknown) =>
      toast.enqueueToast(errorToastText('Couldn’t open the drive', e), { status: 'error', duration: 8000, closable: true }),
    );
  return (
    <Alert
      status="info"
      action={
        mountPath !== '' ? (
          <Button variant="text" onClick={openDrive}>
            Open drive →
          </Button>
        ) : undefined
      }
    >
      <span data-testid="drive-banner">{driveBanner(device, usbShown)}</span>
    </Alert>
  );
}

function WritingSession({ device, live, label }: { device: DeviceRecord; live: LiveState | null; label: string }) {
  const stats = useWritingStats(device, live, true);
  const tile = (name: string, value: string | null) => (
    <div className="qm-live-tile">
      <span className="qm-live-caption">{name}</span>
      <span className="qm-live-tile-value" aria-label={value === null ? unknownAria(label) : undefined}>
        {value ?? UNKNOWN_VALUE}
      </span>
    </div>
  );
  return (
    <Section title="WRITING SESSION">
      {stats.error !== null ? (
        <Alert status="error">{stats.error}</Alert>
      ) : (
        <div className="qm-live-tiles">
          {tile('Words', stats.words === null ? null : stats.words.toLocaleString())}
          {tile('Session time', stats.seconds === null ? null : formatSessionTime(stats.seconds))}
        </div>
      )}
    </Section>
  );
}

const PLACEHOLDER_ASPECT = 3370.39 / 2383.94;

function DrawingPlaceholder({ family }: { family: string }) {
  return (
    <div className="qm-live-placeholder" style={{ aspectRatio: String(PLACEHOLDER_ASPECT) }} aria-hidden="true">
      <FamilyGlyphIcon code={cloudCodeOfDeviceFamily(family) ?? family} size={56} />
    </div>
  );
}

function DrawingPanel({ device, live, ghosted, font }: { device: DeviceRecord; live: LiveState | null; ghosted: boolean; font: unknown }) {
  const [panel, setPanel] = useState<{ folder?: number | null; wifi?: number | null }>({});
  const onPanel = useCallback((name: PanelName, index: number) => setPanel((p) => ({ ...p, [name]: index })), []);
  const keyStream = hasCapability(device, 'keycode-stream') && !ghosted;
  const held = useDeviceHeldKeys(keyStream ? device.device_id : null, 'writing', onPanel) as number[];
  const screen = !ghosted && hasCapability(device, 'state-push') && live ? { wordCount: live.word_count ?? null, sessionSeconds: live.session_seconds ?? null } : null;
  const hint = !ghosted && live && hasCapability(device, 'keycode-stream') ? keyLightHint(device, live) : null;
  const drafts = hasCapability(device, 'drafts');
  const mirror = useWritingMirror(device, { ghosted: ghosted || !drafts, font });
  const writing = mirror.writing;
  let drawing: ReactNode = <DrawingPlaceholder family={device.family} />;
  if (device.family === 'nimbo') drawing = <LazyNimboDevice ghosted={ghosted} screen={screen} writing={writing} />;
  else if (device.family === 'marrowin') drawing = <LazyMarrowinDevice ghosted={ghosted} screen={screen} heldKeys={held} panel={panel} writing={writing} />;
  else if (device.family === 'smart-hearthdeck') drawing = <LazySmartHearthdeckDevice ghosted={ghosted} screen={screen} heldKeys={held} panel={panel} writing={writing} />;
  return (
    <div className="qm-live-drawing" data-testid="device-drawing" data-ghosted={ghosted ? 'true' : 'false'}>
      <Suspense fallback={<DrawingPlaceholder family={device.family} />}>{drawing}</Suspense>
      {hint && <p className="qm-live-caption">{hint}</p>}
      {drafts && (
        <div className="qm-live-row">
          <div className="qm-live-row-label">
            <span>Show my writing on the drawing</span>
            <span className="qm-live-caption">{`Your newest draft, as your ${deviceLabel(device)} shows it. On this computer only.`}</span>
          </div>
          <div className="qm-live-row-control">
            <Switch label="Show my writing on the drawing" checked={mirror.on} onCheckedChange={mirror.setOn} testId="writing-mirror-switch" />
          </div>
        </div>
      )}
    </div>
  );
}
