// The troubleshooting page: the Tallowmere's health at a glance, its live readings, the
// hardware tests and the way to the logs and a support report.
import { useNavigate } from '@tanstack/react-router';
import { useDaemon, type DeviceRecord } from '../../app/daemon-seam';
import { useInternalBuild } from '../../app/shell-env';
import { transportLabel } from '../../daemon/transport-label';
import { Button, PageHeader } from '../../kit';
import { ConnectionDoctor, type DoctorServices } from './connection-doctor';
import { ConnectionCard, FieldDiagnosticsCard, PowerCard } from './live-cards';
import { Card } from './ui';

export const HARDWARE_TESTS = [
  { title: 'Keyswitch test', body: 'Press every switch and watch it register on the raw key matrix. Spots dead or chattering switches.', note: '88 switches', to: '/troubleshooting/keyswitch' },
  { title: 'Knob test', body: 'Turn, press, and tilt the knob through every direction.', note: '7 inputs', to: '/troubleshooting/knob' },
  { title: 'Keyboard backlight test', body: 'Light each key’s RGB backlight and confirm every channel comes on.', note: null, to: '/troubleshooting/backlight' },
  { title: 'Timer test', body: 'Drive the timer drum motor, light its backlight, and check the buttons.', note: null, to: '/troubleshooting/timer' },
  { title: 'Wordometer test', body: 'Drive the wordometer drum motor, light its backlight, and check the button.', note: null, to: '/troubleshooting/wordometer' },
] as const;

export const LOGS_CARD_TEXT =
  'See what Corvane and its background service have been doing, search recent logs, and copy or send a scrubbed support report. Nothing is uploaded automatically.';

/** The chosen device when it is a Tallowmere, else the first Tallowmere listed. */
export function troubleshootingDevice(devices: readonly DeviceRecord[], activeDeviceId: string | null): DeviceRecord | null {
  const tallowmeres = devices.filter((d) => d.family === 'tallowmere');
  return tallowmeres.find((d) => d.device_id === activeDeviceId) ?? tallowmeres[0] ?? null;
}

function Fact({ label, value }: { label: string; value: string }) {
  return (
    <div className="dg-readout">
      <dt>{label}</dt>
      <dd>{value}</dd>
    </div>
  );
}

export function TroubleshootingPage({ doctorServices }: { doctorServices?: DoctorServices }) {
  const { devices, activeDeviceId, apis, connectEpoch } = useDaemon();
  const internal = useInternalBuild();
  const navigate = useNavigate();
  const device = troubleshootingDevice(devices, activeDeviceId);
  const name = device?.display_name || 'Tallowmere';
  const firmware = device?.firmware_version;
  return (
    <div className="dg-page" data-testid="troubleshooting-page">
      <div className="dg-header">
        <PageHeader title="Troubleshooting" subtitle={`Check ${name}, then run a hardware test. Results can be shared with support.`} />
        <dl className="dg-header-facts" data-testid="device-facts">
          <Fact label="SERIAL" value={device?.serial || '—'} />
          <Fact label="FIRMWARE" value={firmware ? `v${firmware}` : '—'} />
          <Fact label="LINK" value={device?.transport ? transportLabel(device) : '—'} />
        </dl>
      </div>

      <section className="dg-section" aria-labelledby="dg-health">
        <h2 className="dg-section-title" id="dg-health">CONNECTION HEALTH</h2>
        <ConnectionDoctor scope="tallowmere" {...(doctorServices ? { services: doctorServices } : {})} />
      </section>

      <section className="dg-section" aria-labelledby="dg-live">
        <h2 className="dg-section-title" id="dg-live">LIVE READINGS</h2>
        <div className="dg-grid-2">
          <PowerCard key={`power-${device?.device_id ?? ''}`} apis={apis} device={device} />
          <ConnectionCard key={`link-${device?.device_id ?? ''}`} apis={apis} device={device} connectEpoch={connectEpoch} />
        </div>
        {internal && <FieldDiagnosticsCard key={`diag-${device?.device_id ?? ''}`} apis={apis} device={device} />}
      </section>

      <section className="dg-section" aria-labelledby="dg-tests">
        <h2 className="dg-section-title" id="dg-tests">HARDWARE TESTS</h2>
        <div className="dg-tests">
          {HARDWARE_TESTS.map((t) => (
            <Card key={t.to} label="Hardware test" title={t.title} description={t.body}>
              <div className="dg-card-foot">
                <span className="dg-note">{t.note ?? ''}</span>
                <Button variant="outlined" onClick={() => void navigate({ to: t.to })}>
                  Run test →
                </Button>
              </div>
            </Card>
          ))}
        </div>
      </section>

      <section className="dg-section" aria-labelledby="dg-support">
        <h2 className="dg-section-title" id="dg-support">LOGS &amp; SUPPORT</h2>
        <Card label="Logs & support" title="Logs & report a problem" description={LOGS_CARD_TEXT}>
          <div className="dg-card-foot">
            <span />
            <Button variant="outlined" onClick={() => void navigate({ to: '/troubleshooting/logs' })}>
              Open →
            </Button>
          </div>
        </Card>
      </section>
    </div>
  );
}
