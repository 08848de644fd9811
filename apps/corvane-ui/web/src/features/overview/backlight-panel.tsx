// BACKLIGHT & POWER: the keyboard backlight (switch, colour, brightness), sent to the device as
// the user changes it and following what the device reports, and the idle timeouts.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Button, InputField, Popover, Switch } from '../../kit';
import { deviceToField, fieldToHex, PRESET_COLORS, type DeviceColor, type FieldColor } from '../devices/color-picker-math';
import { RichColorField } from '../devices/rich-color-field';
import { backlightAt, checkIdle, DEFAULT_IDLE, DEFAULT_LEVEL, LEVELS, levelOfDevice, levelTitle, matchesPreset } from './overview-rules';

export const BACKLIGHT_DEBOUNCE_MS = 100;
export const BACKLIGHT_FAILED = 'Couldn’t set the backlight. Restored the device’s last reported state.';

export interface BacklightDevice {
  device_id: string;
  backlight?: DeviceColor | null;
  backlight_captured_ms?: number | null;
}

interface Look {
  on: boolean;
  hue: Pick<FieldColor, 'h' | 's'>;
  level: number;
}

const WHITE = { h: 0, s: 0 };

function lookOf(reported: DeviceColor | null | undefined, keep?: Look): Look {
  if (!reported) return keep ?? { on: false, hue: WHITE, level: DEFAULT_LEVEL };
  if (reported.v <= 0) return { on: false, hue: keep?.hue ?? WHITE, level: keep?.level ?? DEFAULT_LEVEL };
  const f = deviceToField(reported);
  return { on: true, hue: { h: f.h, s: f.s }, level: levelOfDevice(reported) };
}

export function BacklightPanel({ device, send, children }: { device: BacklightDevice | null; send(color: DeviceColor): Promise<unknown>; children?: ReactNode }) {
  const [look, setLook] = useState<Look>(() => lookOf(device?.backlight));
  const [error, setError] = useState<string | null>(null);
  const [customOpen, setCustomOpen] = useState(false);
  const customRef = useRef<HTMLButtonElement | null>(null);
  const changedAt = useRef<number | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const deviceRef = useRef(device);
  deviceRef.current = device;
  const captured = device?.backlight_captured_ms ?? 0;

  // A report newer than the user's last change wins.
  useEffect(() => {
    if (changedAt.current !== null && captured <= changedAt.current) return;
    setLook((l) => lookOf(deviceRef.current?.backlight, l));
  }, [captured, device?.device_id]);

  useEffect(() => () => { if (timer.current) clearTimeout(timer.current); }, []);

  const transmit = (color: DeviceColor) => {
    send(color).catch(() => {
      setError(BACKLIGHT_FAILED);
      changedAt.current = null;
      setLook((l) => lookOf(deviceRef.current?.backlight, l));
    });
  };
  const change = (next: Look, now: boolean) => {
    if (!device) return;
    changedAt.current = captured;
    setError(null);
    setLook(next);
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    const color = next.on ? backlightAt(next.hue, next.level) : { h: 0, s: 0, v: 0 };
    if (now) transmit(color);
    else if (next.on) timer.current = setTimeout(() => transmit(color), BACKLIGHT_DEBOUNCE_MS);
  };

  const isWhite = look.hue.s <= 4;
  const field: FieldColor = { ...look.hue, v: 100 };
  return (
    <section className="ov-panel" aria-labelledby="ov-backlight-title">
      <h2 id="ov-backlight-title" className="ov-section-title">BACKLIGHT &amp; POWER</h2>
      <div className="ov-row">
        <span className="ov-label-strong" id="ov-kb-label">Keyboard backlight</span>
        <Switch label="Keyboard backlight" checked={look.on} disabled={!device} onCheckedChange={(on) => change({ ...look, on }, true)} />
      </div>
      <p className="ov-note">Function + Escape toggles the backlights. Function + Up and Function + Down change brightness. Backlights above brightness 2 draw significant battery power; connect USB for continuous use.</p>
      <div className="ov-group" role="group" aria-label="COLOR">
        <span className="ov-label">COLOR</span>
        <div className="ov-swatches">
          {PRESET_COLORS.map((p) => (
            <button
              key={p.label}
              type="button"
              className="ov-swatch"
              title={p.label === 'White' ? 'White (default)' : p.label}
              aria-label={p.label === 'White' ? 'White (default)' : p.label}
              aria-pressed={matchesPreset(look.hue, p)}
              disabled={!device}
              style={{ background: fieldToHex({ h: p.h, s: p.s, v: 100 }) }}
              onClick={() => change({ ...look, on: true, hue: { h: p.h, s: p.s } }, !look.on)}
            />
          ))}
          <Button ref={customRef} variant="text" disabled={!device} onClick={() => setCustomOpen(!customOpen)} aria-expanded={customOpen}>
            Custom…
          </Button>
        </div>
      </div>
      <div className="ov-group" role="group" aria-label="BRIGHTNESS">
        <span className="ov-label">BRIGHTNESS</span>
        <div className="ov-levels">
          {LEVELS.map((n) => (
            <button key={n} type="button" className="ov-level" title={levelTitle(n)} aria-label={levelTitle(n)} aria-pressed={look.level === n} disabled={!device} onClick={() => change({ ...look, on: true, level: n }, !look.on)}>
              {n}
            </button>
          ))}
        </div>
        {(!isWhite || look.level !== DEFAULT_LEVEL) && (
          <Button variant="text" disabled={!device} onClick={() => change({ ...look, hue: WHITE, level: DEFAULT_LEVEL }, !look.on)}>
            Reset to default
          </Button>
        )}
      </div>
      {look.on && look.level >= 3 && <p className="ov-warning" role="status">USB power recommended</p>}
      {error && <p className="ov-error" role="alert">{error}</p>}
      {children}
      <Popover anchor={customRef.current} open={customOpen} onClose={() => setCustomOpen(false)} width={252} label="Custom color">
        <RichColorField hsv={field} onChange={(f) => change({ ...look, on: true, hue: { h: f.h, s: f.s } }, !look.on)} />
      </Popover>
    </section>
  );
}

export interface PowerConfig {
  dim_secs: number;
  sleep_secs: number;
}

export function IdleSettings({ stored, save }: { stored: PowerConfig | null; save(config: PowerConfig): Promise<PowerConfig> }) {
  const [dim, setDim] = useState('');
  const [sleep, setSleep] = useState('');
  const [current, setCurrent] = useState<PowerConfig | null>(stored);
  const [message, setMessage] = useState<string | null>(null);
  useEffect(() => {
    setCurrent(stored);
    if (stored) {
      setDim(String(stored.dim_secs));
      setSleep(String(stored.sleep_secs));
    }
  }, [stored]);
  const differs = current !== null && (dim.trim() !== String(current.dim_secs) || sleep.trim() !== String(current.sleep_secs));
  const isDefault = current !== null && current.dim_secs === DEFAULT_IDLE.dim_secs && current.sleep_secs === DEFAULT_IDLE.sleep_secs;
  const write = async (config: PowerConfig, failure: string) => {
    try {
      const answer = await save(config);
      setCurrent(answer);
      setDim(String(answer.dim_secs));
      setSleep(String(answer.sleep_secs));
      setMessage(null);
    } catch {
      setMessage(failure);
    }
  };
  const submit = () => {
    const checked = checkIdle(dim, sleep);
    if ('error' in checked) setMessage(checked.error);
    else void write(checked, 'Couldn’t save the idle timeouts.');
  };
  return (
    <div className="ov-group" role="group" aria-label="Idle">
      <span className="ov-label">Idle</span>
      <div className="ov-row">
        <InputField label="Dim after (s)" inputMode="numeric" value={dim} disabled={current === null} onChange={(e) => setDim(e.target.value)} />
        <InputField label="Sleep after (s)" inputMode="numeric" value={sleep} disabled={current === null} onChange={(e) => setSleep(e.target.value)} />
        <Button variant="outlined" disabled={!differs} onClick={submit}>Save</Button>
        {current !== null && !isDefault && (
          <Button variant="text" onClick={() => void write({ ...DEFAULT_IDLE }, 'Couldn’t reset the idle timeouts.')}>Reset to default</Button>
        )}
      </div>
      {message && <p className="ov-error" role="alert">{message}</p>}
      <p className="ov-note">Seconds of inactivity before the keyboard dims its LEDs or sleeps on battery. 0 = never. Saved on the device.</p>
    </div>
  );
}
