// The device condition recorded with each capture, and the part of it the program can command.
import type { DeviceRecord } from '../../app/daemon-seam';
import type { Apis } from '../../app/daemon-seam';
import { Button, Switch, Text } from '../../kit';
import { conditionIntro, drumLedValue, keyLedValue, presetsFor } from './conditions';
import type { DeviceCondition } from './power-types';

/** Sends the condition's commandable axes to the device. */
export async function commandDevice(apis: Apis, device: DeviceRecord | null, c: DeviceCondition): Promise<void> {
  if (!device) return;
  if (device.family === 'tallowmere') {
    await apis.devices.ledSetAll(device.device_id, 0, 0, keyLedValue(c));
    const drum = drumLedValue(c);
    await apis.devices.drumLedSetAll(device.device_id, 'timer', 0, 0, drum);
    await apis.devices.drumLedSetAll(device.device_id, 'wordometer', 0, 0, drum);
  } else if (device.family === 'nimbo') {
    const percent = c.backlightPercent ?? 0;
    await apis.devices.deviceSettingsSet(device.device_id, { backlight_enabled: percent > 0, backlight_brightness: percent });
  }
}

const RADIO = { off: 'Off', 'on-idle': 'On · advertising', connected: 'Connected' } as const;
const WIFI = { off: 'Off', 'on-idle': 'On · idle', connected: 'Connected · syncing' } as const;
const POWER = { awake: 'Awake', sleep: 'Sleep' } as const;

function Recorded({ label, value }: { label: string; value: string }) {
  return (
    <div className="pw-recorded">
      <span className="pw-tile-label">{label}</span> <span>{value}</span>
    </div>
  );
}

export function ConditionPanel({ device, condition, onChange }: { device: DeviceRecord | null; condition: DeviceCondition; onChange(c: DeviceCondition): void }) {
  const family = device?.family ?? null;
  const tallowmere = family === 'tallowmere';
  const nimbo = family === 'nimbo';
  const percent = condition.backlightPercent ?? 0;
  const set = (patch: Partial<DeviceCondition>) => onChange({ ...condition, ...patch });
  return (
    <section className="pw-panel" aria-labelledby="pw-condition">
      <h2 id="pw-condition" className="pw-heading">Condition</h2>
      <Text variant="body2" colour="base-text-weak">{conditionIntro(family, device?.display_name ?? null, device !== null)}</Text>
      <div className="pw-row">
        {presetsFor(family).map((p) => (
          <Button key={p.id} variant="outlined" onClick={() => onChange(p.condition)}>
            {p.label}
          </Button>
        ))}
      </div>
      {!nimbo && (
        <div className="pw-row">
          <span className="pw-switch">
            Key LEDs <Switch label="Key LEDs" checked={condition.keyLedsOn === true} disabled={!tallowmere} onCheckedChange={(on) => set({ keyLedsOn: on })} />
          </span>
          <span className="pw-switch">
            Drum LEDs <Switch label="Drum LEDs" checked={condition.drumLedsOn === true} disabled={!tallowmere} onCheckedChange={(on) => set({ drumLedsOn: on })} />
          </span>
        </div>
      )}
      <label className="pw-slider">
        <span>Brightness</span>
        <input
          type="range"
          min={0}
          max={100}
          value={percent}
          disabled={!tallowmere && !nimbo}
          onChange={(e) => set({ backlightPercent: Number(e.currentTarget.value) })}
        />
        <span>{percent}%</span>
      </label>
      {nimbo ? (
        <>
          <Recorded label="WiFi" value={condition.wifi ? WIFI[condition.wifi] : '—'} />
          <Recorded label="BLE" value={condition.radio ? RADIO[condition.radio] : '—'} />
          <Recorded label="Sleep" value={condition.power ? POWER[condition.power] : '—'} />
          <Text variant="caption" colour="base-text-weak">
            Recorded only — Corvane can’t set WiFi / BLE / sleep on Nimbo yet (set them on the device, then pick the matching value via a preset).
          </Text>
        </>
      ) : (
        <>
          <Recorded label="Radio" value={condition.radio ? RADIO[condition.radio] : '—'} />
          <Recorded label="Power" value={condition.power ? POWER[condition.power] : '—'} />
          <Text variant="caption" colour="base-text-weak">
            Radio + power can’t be set from Corvane yet — recorded only (set them on the device, then pick the matching value via a preset).
          </Text>
        </>
      )}
    </section>
  );
}
