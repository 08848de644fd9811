// The troubleshooting page's live readings: power and USB-PD, the connection's slots and radio,
// and (in internal builds) the firmware's field counters. Each card polls while it is shown.
import type { Apis, DeviceRecord } from '../../app/daemon-seam';
import { hasCapability } from '../../daemon';
import { useSlots } from '../connections/use-slots';
import {
  BLUETOOTH_TEXTS,
  bluetoothFooter,
  classifyBattery,
  connectionPill,
  fieldReadouts,
  fieldStatus,
  gaugeFill,
  listedSlots,
  POWER_NOTES,
  slotRow,
  usbPdReadout,
  type BatteryInput,
  type SlotTrailing,
} from './readings';
import { formatDuration } from './duration';
import { answered, usePoll } from './use-poll';
import { CheckRow, StatusCard, StatusPill, TONE_COLOUR, type Tone } from './ui';

export const POWER_POLL_MS = 3000;
export const RADIO_POLL_MS = 5000;
export const DIAG_POLL_MS = 5000;

type Obj = Record<string, unknown>;
const member = (value: unknown, key: string): Obj | null => {
  const v = (value as Obj | null)?.[key];
  return v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as Obj) : null;
};

function BatteryGauge({ tone, fill, charging }: { tone: Tone; fill: number; charging: boolean }) {
  return (
    <svg className="dg-gauge" width="60" height="26" viewBox="0 0 60 26" aria-hidden="true">
      <rect x="1" y="1" width="54" height="24" rx="4" fill="none" stroke="currentColor" strokeWidth="2" />
      <rect x="56" y="8" width="3" height="10" rx="1" fill="currentColor" />
      {fill > 0 && <rect x="4" y="4" width={(48 * fill) / 100} height="18" rx="2" fill={TONE_COLOUR[tone]} />}
      {charging && <path d="M30 5l-6 9h5l-2 7 7-10h-5z" fill="var(--qm-base-text-strong)" stroke="var(--qm-base)" strokeWidth="1" />}
    </svg>
  );
}

export function PowerCard({ apis, device }: { apis: Apis; device: DeviceRecord | null }) {
  const id = device?.device_id ?? null;
  const battery = classifyBattery(device?.battery as BatteryInput | null | undefined, device !== null);
  const power = usePoll(id === null ? null : () => apis.devices.power(id), POWER_POLL_MS, [apis, id]);
  const storage = usePoll(id === null ? null : () => apis.devices.storageStats(id), POWER_POLL_MS, [apis, id]);
  const pd = usbPdReadout(member(answered(power), 'status'));
  const uptime = member(answered(storage), 'stats')?.['uptime_seconds'];
  return (
    <StatusCard label="Power & USB-PD" tone={battery.tone} status={battery.headline} testId="power-card">
      <div className="dg-battery">
        <BatteryGauge tone={battery.tone} fill={gaugeFill(battery.percent)} charging={battery.charging} />
        <span className="dg-battery-percent" data-testid="battery-percent">
          {battery.percent === null ? '—' : `${battery.percent}%`}
        </span>
        <p className="dg-note" data-testid="battery-note">
          {battery.note}
        </p>
      </div>
      <dl className="dg-readouts">
        <div className="dg-readout" data-testid="usb-pd">
          <dt>{pd?.label ?? 'USB-PD'}</dt>
          <dd>{pd ? pd.value : '—'}</dd>
          {pd && <dd className="dg-note">{pd.detail}</dd>}
        </div>
        <div className="dg-readout" data-testid="uptime">
          <dt>UPTIME</dt>
          <dd>{typeof uptime === 'number' && Number.isFinite(uptime) ? formatDuration(uptime, { seconds: true }) : '—'}</dd>
        </div>
      </dl>
      {/* Without an answer the device is not reachable over USB, which is what the note says. */}
      <p className="dg-note" data-testid="usb-pd-note">
        {pd?.note ?? POWER_NOTES.none}
      </p>
    </StatusCard>
  );
}

function SignalBars({ bars }: { bars: number }) {
  return (
    <svg width="22" height="16" viewBox="0 0 22 16" aria-hidden="true">
      {[7, 10, 13, 16].map((h, i) => (
        <rect key={h} x={i * 6} y={16 - h} width="4" height={h} rx="1" fill={i < bars ? 'currentColor' : 'var(--qm-base-down)'} />
      ))}
    </svg>
  );
}

function SlotTrailingItem({ trailing }: { trailing: SlotTrailing }) {
  if (trailing.kind === 'stable') return <StatusPill tone="ok">Stable</StatusPill>;
  if (trailing.kind === 'text') return <span>{trailing.text}</span>;
  return (
    <span className="dg-signal" style={{ color: TONE_COLOUR[trailing.signal.tone] }}>
      <SignalBars bars={trailing.signal.bars} />
      <span className="dg-pill-text">{trailing.signal.label}</span>
    </span>
  );
}

export function ConnectionCard({ apis, device, connectEpoch }: { apis: Apis; device: DeviceRecord | null; connectEpoch: number }) {
  const id = device?.device_id ?? null;
  const slots = useSlots(apis, id, device !== null, connectEpoch);
  const radioCapable = device !== null && hasCapability(device, 'ble-radio-status');
  const radio = usePoll(radioCapable && id !== null ? () => apis.devices.bleRadioStatus(id) : null, RADIO_POLL_MS, [apis, id, radioCapable]);
  if (device === null) {
    return (
      <StatusCard label="Connection" tone="unknown" status="Offline" testId="connection-card">
        <p className="dg-note">Connect a Tallowmere over USB or Bluetooth to see link quality.</p>
      </StatusCard>
    );
  }
  const listed = listedSlots(slots ?? []);
  const pill = connectionPill(listed);
  const footer = bluetoothFooter(listed, member(answered(radio), 'status'));
  return (
    <StatusCard label="Connection" tone={pill.tone} status={pill.text} testId="connection-card">
      {listed.length === 0 ? (
        <p className="dg-note">{BLUETOOTH_TEXTS.noSlots}</p>
      ) : (
        <div className="dg-checks">
          {listed.map((slot) => {
            const row = slotRow(slot);
            return (
              <CheckRow
                key={slot.slot_index}
                tone={row.tone}
                title={row.title}
                tag={row.tag}
                detail={row.detail}
                trailing={<SlotTrailingItem trailing={row.trailing} />}
                testId={`slot-row-${slot.slot_index}`}
              />
            );
          })}
        </div>
      )}
      {footer && (
        <div className="dg-card-foot dg-bluetooth" data-testid="bluetooth-footer">
          {footer.hint && <p className="dg-note">{BLUETOOTH_TEXTS.hint}</p>}
          <p className="dg-note">{BLUETOOTH_TEXTS.fixed}</p>
          <p className="dg-note">{footer.radio}</p>
        </div>
      )}
    </StatusCard>
  );
}

export const FIELD_NOTES = {
  live: 'RAM-only health counters read live from the device. Include them in a support request.',
  offline: 'Reads from the device when connected over USB.',
} as const;

export function FieldDiagnosticsCard({ apis, device }: { apis: Apis; device: DeviceRecord | null }) {
  const id = device?.device_id ?? null;
  const diag = usePoll(id === null ? null : () => apis.devices.diag(id), DIAG_POLL_MS, [apis, id]);
  const counters = member(answered(diag), 'diag');
  const readouts = counters === null ? null : fieldReadouts(counters);
  const status = fieldStatus(readouts);
  return (
    <StatusCard label="Field diagnostics" tone={status.tone} status={status.text} testId="field-diagnostics">
      {readouts && (
        <dl className="dg-readouts">
          {readouts.map((r) => (
            <div key={r.label} className="dg-readout" data-tone={r.tone}>
              <dt>{r.label}</dt>
              <dd>{r.value}</dd>
            </div>
          ))}
        </dl>
      )}
      <p className="dg-note">{readouts ? FIELD_NOTES.live : FIELD_NOTES.offline}</p>
    </StatusCard>
  );
}
