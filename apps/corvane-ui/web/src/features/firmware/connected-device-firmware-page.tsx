// "/device-live/$deviceId/firmware": what a connected writing device runs, what changed in that
// version and before it, and how the device updates.
import { useParams } from '@tanstack/react-router';
import { useDaemon, type DeviceRecord } from '../../app/daemon-seam';
import { familyInfo } from '../../app/families';
import { hasCapability } from '../../daemon/capabilities';
import { PageHeader } from '../../kit';
import { DeviceLiveFrame } from '../device-live/connected-device-page';
import { Section } from '../device-live/device-live-sections';
import { SoftwareCard, updatesOverWifi } from './family-software-section';
import { sameVersion, versionText } from './firmware-check';
import { releaseNotesProduct, useReleaseNotes } from './release-notes';
import { ReleaseNotesEntryView, VersionList } from './version-history';
import './firmware.css';

export function ConnectedDeviceFirmwarePage({ deviceId: given }: { deviceId?: string }) {
  const params = useParams({ strict: false }) as { deviceId?: string };
  const deviceId = given ?? params.deviceId ?? '';
  return (
    <DeviceLiveFrame deviceId={deviceId} what="software" missing="This device is no longer attached. Reconnect it to see its firmware.">
      {(device) => <DeviceFirmware key={device.device_id} device={device} />}
    </DeviceLiveFrame>
  );
}

function DeviceFirmware({ device }: { device: DeviceRecord }) {
  const { apis, connectEpoch } = useDaemon();
  const label = familyInfo(device.family)?.label ?? 'device';
  const product = releaseNotesProduct(device.family);
  const notes = useReleaseNotes(product);
  const entries = notes.kind === 'ready' ? notes.entries : [];
  const version = device.firmware_version ?? null;
  const current = product && version ? entries.find((e) => sameVersion(e.version, version)) : undefined;
  const earlier = entries.filter((e) => e !== current);
  return (
    <div className="qm-page qm-fw-page">
      <PageHeader title="Firmware" subtitle={`What ${device.display_name || label} is running, and how it updates.`} />
      <Section title="INSTALLED">
        <dl className="qm-fw-facts">
          <dt>Version</dt>
          <dd>{version ? versionText(version) : 'Unknown'}</dd>
          {device.serial && (
            <>
              <dt>Serial</dt>
              <dd>{device.serial}</dd>
            </>
          )}
        </dl>
      </Section>
      {current && product && (
        <Section title={`WHAT’S IN ${versionText(current.version)}`}>
          <ReleaseNotesEntryView entry={current} product={product} showDate />
        </Section>
      )}
      {earlier.length > 0 && (
        <Section title="EARLIER VERSIONS">
          <VersionList entries={earlier} installedVersion={version} />
        </Section>
      )}
      {updatesOverWifi(device.family) ? (
        <SoftwareCard api={apis.devices} device={device} label={label} epoch={connectEpoch} />
      ) : (
        <Section title="UPDATES">
          {hasCapability(device, 'dfu') ? (
            <>
              <p className="qm-fw-muted">{`Corvane can install firmware on this ${label} over the wire.`}</p>
              <p className="qm-fw-muted">Update checks for this device aren’t available in Corvane yet.</p>
            </>
          ) : (
            <p className="qm-fw-muted">{`This ${label} downloads and installs firmware over Wi-Fi. Corvane can’t install firmware over USB. Check for updates on the device.`}</p>
          )}
        </Section>
      )}
    </div>
  );
}
