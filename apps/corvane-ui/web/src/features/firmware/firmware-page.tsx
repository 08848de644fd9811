// "/firmware": the active Tallowmere's firmware: installed versions, the update check with its
// notes and pre-flight checks, the install with its stage list and bar, the version history and
// the device's update channel.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useDaemon, type DeviceRecord } from '../../app/daemon-seam';
import { Button, ConfirmDialog, RadioGroup } from '../../kit';
import {
  checkRows,
  checkStateOf,
  FIRMWARE_CHANNELS,
  firmwareChannel,
  sameVersion,
  staleReasonOf,
  UNKNOWN_CHANNEL,
  versionText,
  type CheckRow,
  type CheckState,
  type FirmwareChannel,
  type Release,
} from './firmware-check';
import { channelPhrase } from './channels';
import { endsInstall, feedInstallEvent, IDLE, startFailureText, updateFooter, type InstallEvent, type InstallState } from './install-progress';
import { InstallPanel } from './install-panel';
import { useReleaseNotes } from './release-notes';
import { AllReleaseNotesLink, ReleaseNotesEntryView, VersionList } from './version-history';
import './firmware.css';

export const RESUME_POLL_MS = 1500;
const PRODUCT = 'tallowmere';

type FirmwareApi = ReturnType<typeof useDaemon>['apis']['firmware'];

const failureText = (error: unknown) => (error instanceof Error ? error.message : String(error));

function activeTallowmere(devices: readonly DeviceRecord[], activeId: string | null): DeviceRecord | null {
  return devices.find((d) => d.device_id === activeId && d.family === 'tallowmere') ?? null;
}

function useChannel(firmware: FirmwareApi, deviceId: string | null, onChanged: () => void) {
  const [channel, setChannel] = useState<FirmwareChannel | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    setChannel(null);
    setError(null);
    if (!deviceId) return;
    let live = true;
    firmware.channelGet(deviceId).then(
      (answer: unknown) => live && setChannel(firmwareChannel((answer as { channel?: unknown } | null)?.channel)),
      () => live && setError('Couldn’t read this device’s update channel'),
    );
    return () => {
      live = false;
    };
  }, [firmware, deviceId]);
  const choose = async (next: FirmwareChannel) => {
    if (!deviceId) return;
    try {
      const answer = (await firmware.channelSet(deviceId, next)) as { channel?: unknown } | null;
      setChannel(firmwareChannel(answer?.channel));
      setError(null);
      onChanged();
    } catch {
      setError('Couldn’t change the update channel');
    }
  };
  return { channel, error, choose };
}

export function FirmwarePage() {
  const { devices, activeDeviceId, apis } = useDaemon();
  const firmware = apis.firmware;
  const device = activeTallowmere(devices, activeDeviceId);
  const deviceId = device?.device_id ?? null;

  const [check, setCheck] = useState<CheckState>({ kind: 'no-device' });
  const [checks, setChecks] = useState<CheckRow[] | null>(null);
  const [staleReason, setStaleReason] = useState<string | null>(null);
  const [rechecking, setRechecking] = useState(false);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [install, setInstall] = useState<InstallState>(IDLE);
  const installRef = useRef(install);
  installRef.current = install;
  const checkRun = useRef(0);
  const startedHere = useRef(false);
  const stopFollowing = useRef<(() => void) | null>(null);
  useEffect(() => () => stopFollowing.current?.(), []);

  const runCheck = useCallback(
    (quiet = false) => {
      const run = ++checkRun.current;
      if (!deviceId) {
        setCheck({ kind: 'no-device' });
        setChecks(null);
        setDialogOpen(false);
        setStaleReason(null);
        return;
      }
      if (!quiet) setCheck({ kind: 'loading' });
      setStaleReason(null);
      firmware.checkForUpdate(deviceId).then(
        (answer: unknown) => {
          if (run !== checkRun.current) return;
          const next = checkStateOf(answer);
          // Right after an install the card keeps the release just installed, so its outcome stays in view.
          setCheck((current) => (quiet && installRef.current.kind === 'done' && current.kind === 'available' && next.kind !== 'available' ? current : next));
        },
        (error: unknown) => run === checkRun.current && setCheck({ kind: 'error', message: failureText(error) }),
      );
      firmware.preflightStatus(deviceId).then(
        (answer: unknown) => run === checkRun.current && setChecks(checkRows(answer)),
        () => run === checkRun.current && setChecks(null),
      );
    },
    [firmware, deviceId],
  );

  const channel = useChannel(firmware, deviceId, () => runCheck());

  useEffect(() => {
    runCheck();
  }, [runCheck, device?.reachability]);

  const feed = useCallback((event: InstallEvent) => setInstall((state) => feedInstallEvent(state, event, Date.now())), []);

  // An install another window (or an earlier visit) started is followed until it ends.
  useEffect(() => {
    setInstall(IDLE);
    if (!deviceId || startedHere.current) return;
    let live = true;
    let seenRunning = false;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const ask = async () => {
      let event: InstallEvent | null = null;
      try {
        event = ((await firmware.activeInstall(deviceId)) as { event?: InstallEvent | null } | null)?.event ?? null;
      } catch {
        event = null;
      }
      if (!live || startedHere.current) return;
      if (event && !endsInstall(event.step)) {
        seenRunning = true;
        feed(event);
        timer = setTimeout(() => void ask(), RESUME_POLL_MS);
      } else if (seenRunning && event) {
        feed(event);
        runCheck(true);
      }
    };
    void ask();
    return () => {
      live = false;
      if (timer) clearTimeout(timer);
    };
  }, [firmware, deviceId, feed, runCheck]);

  const rows = checks;
  const installable = rows !== null && rows.every((r) => r.pass) && !rechecking && install.kind !== 'running';

  const pressInstall = async () => {
    if (!deviceId) return;
    setRechecking(true);
    setStaleReason(null);
    try {
      const fresh = checkRows(await firmware.preflightStatus(deviceId)) ?? [];
      setChecks(fresh);
      if (fresh.every((r) => r.pass)) setDialogOpen(true);
      else setStaleReason(staleReasonOf(fresh));
    } catch (error) {
      console.warn('[firmware] pre-flight re-check failed:', error);
      setStaleReason('Couldn’t re-check the device before installing. Try again.');
    } finally {
      setRechecking(false);
    }
  };

  const confirmInstall = async () => {
    if (!deviceId) return;
    startedHere.current = true;
    setDialogOpen(false);
    setInstall({ kind: 'running', step: 'verifying', mcu: null, percent: null, message: null, motorSeen: false, startedAt: Date.now() });
    try {
      stopFollowing.current = await firmware.update(
        deviceId,
        '',
        (event: unknown) => {
          const e = event as InstallEvent;
          feed(e);
          if (e.step === 'done') runCheck(true);
        },
        { allowActive: true },
      );
    } catch (error) {
      console.warn('[firmware] update failed:', error);
      feed({ step: 'failed', message: startFailureText(failureText(error)) });
    }
  };

  const version = device?.firmware_version ?? null;
  const motor = device?.motor_firmware_version ?? null;
  const releaseChannel = device ? (channel.channel ?? undefined) : undefined;
  const notes = useReleaseNotes(PRODUCT, releaseChannel, !device || channel.channel !== null);
  const entries = notes.kind === 'ready' ? notes.entries : [];

  return (
    <div className="qm-page qm-fw-page">
      <header className="qm-fw-header">
        <div className="qm-fw-title-row">
          <h1 className="qm-page-header-title">Firmware</h1>
          <span className="qm-fw-badge">{device ? `primary ${version ? versionText(version) : '—'}` : 'Not connected'}</span>
          {version && (
            <span className="qm-fw-badge" title="Motor (STM32) MCU firmware version" data-mismatch={motor !== null && !sameVersion(motor, version) ? 'true' : undefined}>
              {motor ? `motor ${versionText(motor)}` : 'motor —'}
            </span>
          )}
        </div>
        <p className="qm-page-header-subtitle">Updates are signed end-to-end. Corvane snapshots settings before flashing and restores them afterward.</p>
      </header>

      <StateCard
        check={check}
        version={version}
        install={install}
        checks={rows}
        entries={entries}
        footer={updateFooter({ install: install.kind, staleReason, rechecking, installable })}
        canInstall={installable && install.kind !== 'done'}
        onInstall={() => void pressInstall()}
        onRetry={() => runCheck()}
        bluetooth={device?.transport === 'ble'}
      />

      {entries.length > 0 && (
        <section className="qm-fw-card" aria-label="Version history">
          <h2 className="qm-fw-card-label">VERSION HISTORY</h2>
          <p className="qm-fw-muted">What changed in every published Tallowmere firmware release.</p>
          <VersionList
            entries={entries}
            installedVersion={version}
            initiallyExpanded={(version && entries.find((e) => sameVersion(e.version, version))?.version) || entries[0]!.version}
          />
        </section>
      )}

      <section className="qm-fw-card" aria-label="Channel">
        <h2 className="qm-fw-card-label">CHANNEL</h2>
        <ChannelCard channel={channel.channel} disabled={!device || channel.channel === null} onChoose={(c) => void channel.choose(c)} />
        {channel.error && <p className="qm-fw-error">{channel.error}</p>}
        <p className="qm-fw-muted">Channel is per-device. Switching re-checks for updates on the new channel.</p>
      </section>

      <ConfirmDialog
        isOpen={dialogOpen}
        title={`Install Tallowmere firmware ${check.kind === 'available' ? check.release.version : ''}?`}
        body="This re-images your Tallowmere over its current connection (USB or Bluetooth). Corvane snapshots your settings first and restores them after the reboot. Keep the device connected and powered until it finishes."
        confirmText="Install now"
        onConfirm={() => void confirmInstall()}
        onCancel={() => setDialogOpen(false)}
      />
    </div>
  );
}

function ChannelCard({ channel, disabled, onChoose }: { channel: FirmwareChannel | null; disabled: boolean; onChoose(channel: FirmwareChannel): void }) {
  const known = channel ? FIRMWARE_CHANNELS.find((c) => c.value === channel)! : UNKNOWN_CHANNEL;
  return (
    <>
      <p className="qm-fw-headline">{known.label}</p>
      <p className="qm-fw-muted">{known.hint}</p>
      <RadioGroup
        label="Channel"
        value={channel ?? ''}
        options={FIRMWARE_CHANNELS.map((c) => ({ value: c.value, label: c.label, disabled }))}
        onValueChange={(value) => onChoose(value as FirmwareChannel)}
      />
    </>
  );
}

interface StateCardProps {
  check: CheckState;
  version: string | null;
  install: InstallState;
  checks: CheckRow[] | null;
  entries: readonly { version: string; title: string; body_md: string; date: string }[];
  footer: ReturnType<typeof updateFooter>;
  canInstall: boolean;
  onInstall(): void;
  onRetry(): void;
  bluetooth: boolean;
}

function Card({ label, headline, children }: { label: string; headline?: string; children?: React.ReactNode }) {
  return (
    <section className="qm-fw-card" aria-label={label}>
      <h2 className="qm-fw-card-label">{label}</h2>
      {headline && <p className="qm-fw-headline">{headline}</p>}
      {children}
    </section>
  );
}

function StateCard(props: StateCardProps) {
  const { check, version } = props;
  switch (check.kind) {
    case 'no-device':
      return (
        <Card label="NO DEVICE" headline="Connect your Tallowmere">
          <p className="qm-fw-muted">Plug Tallowmere in over USB or connect it over Bluetooth to see its firmware version and check for updates.</p>
        </Card>
      );
    case 'loading':
      return <Card label="CHECKING" headline="Checking for updates…" />;
    case 'up-to-date':
      if (!version) return null;
      return (
        <Card label="UP TO DATE" headline={`Tallowmere is on ${versionText(version)}`}>
          <p className="qm-fw-muted">This is the latest firmware for this channel. Corvane re-checks automatically.</p>
        </Card>
      );
    case 'nothing-published':
      return (
        <Card label="NOTHING PUBLISHED" headline={version ? `Tallowmere is on ${versionText(version)}` : 'Tallowmere connected'}>
          <p className="qm-fw-muted">No firmware has been published on {channelPhrase(check.channel)} yet. Tallowmere keeps the firmware it has.</p>
        </Card>
      );
    case 'error':
      return (
        <Card label="COULDN’T CHECK FOR UPDATES" headline={version ? `Tallowmere is on ${versionText(version)}` : 'Tallowmere connected'}>
          <p className="qm-fw-muted">Corvane couldn’t reach the update service. Firmware is unchanged. Try again in a moment.</p>
          <p className="qm-fw-small">{check.message}</p>
          <div>
            <Button variant="outlined" onClick={props.onRetry}>
              Retry
            </Button>
          </div>
        </Card>
      );
    case 'available':
      return <UpdateCard {...props} release={check.release} />;
  }
}

function UpdateCard({ release, install, checks, entries, footer, canInstall, onInstall, bluetooth }: StateCardProps & { release: Release }) {
  const entry = entries.find((e) => sameVersion(e.version, release.version));
  return (
    <Card label="UPDATE AVAILABLE" headline={`Tallowmere firmware ${release.version}`}>
      <p className="qm-fw-muted">{`Released ${release.released} · ${release.channel === 'beta' ? 'Beta' : 'Release'} channel`}</p>
      {install.kind !== 'idle' && <InstallPanel install={install} version={release.version} bluetooth={bluetooth} />}
      <h3 className="qm-fw-sub-label">RELEASE NOTES</h3>
      {entry ? (
        <ReleaseNotesEntryView entry={entry} product={PRODUCT} />
      ) : (
        <div className="qm-fw-entry">
          <p>{release.notes}</p>
          <AllReleaseNotesLink product={PRODUCT} />
        </div>
      )}
      <h3 className="qm-fw-sub-label">PRE-FLIGHT</h3>
      {checks ? (
        <ul className="qm-fw-checks">
          {checks.map((c) => (
            <li key={c.name} className="qm-fw-check" data-pass={c.pass ? 'true' : 'false'}>
              <span className="qm-fw-check-mark" aria-label={c.pass ? 'Passes' : 'Fails'}>
                {c.pass ? '✓' : '✕'}
              </span>
              <span className="qm-fw-check-label">{c.label}</span>
              <span className="qm-fw-check-hint">{c.hint}</span>
            </li>
          ))}
        </ul>
      ) : (
        <p className="qm-fw-muted">Pre-flight checks couldn’t be read from the device right now.</p>
      )}
      <p className="qm-fw-muted">Corvane will snapshot your settings before flashing and restore them after the device reboots.</p>
      <footer className="qm-fw-footer">
        <p className={footer.error ? 'qm-fw-error' : 'qm-fw-muted'} data-testid="firmware-footer">
          {footer.text}
        </p>
        <Button variant="filled" disabled={!canInstall} onClick={onInstall}>
          {footer.button}
        </Button>
      </footer>
    </Card>
  );
}
