// The drum test pages (timer and wordometer, one page driven by its drum's configuration): the
// motor with its sensors, jog and re-home; the drum's backlight; and its buttons.
import { useEffect, useRef, useState } from 'react';
import type { Apis, DeviceRecord } from '../../app/daemon-seam';
import { Button } from '../../kit';
import { auxControl, AuxArt } from '../devices/aux-controls';
import { fieldToDevice, fieldToHex, type DeviceColor, type FieldColor } from '../devices/color-picker-math';
import { drumWireKey } from '../devices/drum-color';
import { RichColorField } from '../devices/rich-color-field';
import { Card, DeviceRequired, StatusPill, TestScreen } from '../diagnostics/ui';
import { DEFAULT_TEST_COLOR } from './backlight-test-page';
import {
  DRUM_CONFIGS,
  ENCODER_POLL_MS,
  encoderText,
  HEALTH_POLL_MS,
  JOG_STEPS,
  jogText,
  REHOME_DONE,
  REHOME_REFUSED,
  REHOME_TIMED_OUT,
  watchRehome,
  type DrumConfig,
} from './drum-configs';
import { useAuxEvents } from './use-aux-events';
import { useTestDevice } from './use-test-device';
import './hardware-tests.css';

type Obj = Record<string, unknown>;

/** A reading asked every period, never with a request still in flight; late answers are dropped. */
function useSerialPoll(read: (() => Promise<unknown>) | null, periodMs: number, key: unknown): Obj | null {
  const [value, setValue] = useState<Obj | null>(null);
  const readRef = useRef(read);
  readRef.current = read;
  const on = read !== null;
  useEffect(() => {
    setValue(null);
    if (!on) return;
    let live = true;
    let inFlight = false;
    const ask = () => {
      const r = readRef.current;
      if (inFlight || !r) return;
      inFlight = true;
      r().then(
        (answer) => {
          inFlight = false;
          if (live) setValue(answer !== null && typeof answer === 'object' ? (answer as Obj) : null);
        },
        () => {
          inFlight = false;
          if (live) setValue(null);
        },
      );
    };
    ask();
    const timer = setInterval(ask, periodMs);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [on, periodMs, key]);
  return value;
}

type Calibration = { kind: 'idle' } | { kind: 'calibrating'; acceptedAt: number | null } | { kind: 'done' } | { kind: 'failed'; text: string };

function MotorCard({ config, apis, device, connected }: { config: DrumConfig; apis: Apis; device: DeviceRecord | null; connected: boolean }) {
  const id = connected && device ? device.device_id : null;
  const polls = config.homing && id !== null;
  const health = useSerialPoll(polls ? () => apis.devices.drumMotorHealth(id) : null, HEALTH_POLL_MS, id);
  const encoder = useSerialPoll(polls ? () => apis.devices.drumMotorEncoder(id) : null, ENCODER_POLL_MS, id);
  const [jog, setJog] = useState<{ kind: 'ready' } | { kind: 'moving' } | { kind: 'jogged'; ticks: number } | { kind: 'failed' }>({ kind: 'ready' });
  const [calibration, setCalibration] = useState<Calibration>({ kind: 'idle' });
  const busyRef = useRef(device?.motor_busy === true);
  busyRef.current = device?.motor_busy === true;

  useEffect(() => {
    setJog({ kind: 'ready' });
    setCalibration({ kind: 'idle' });
  }, [id]);

  useEffect(() => {
    if (calibration.kind !== 'calibrating' || calibration.acceptedAt === null) return;
    return watchRehome(calibration.acceptedAt, () => busyRef.current, (outcome) =>
      setCalibration(outcome === 'done' ? { kind: 'done' } : { kind: 'failed', text: REHOME_TIMED_OUT }),
    );
  }, [calibration]);

  const live = useRef(0);
  useEffect(() => {
    live.current++;
  }, [id]);
  const guard = () => {
    const at = live.current;
    return () => at === live.current;
  };

  const calibrating = calibration.kind === 'calibrating';
  const moving = jog.kind === 'moving';
  const doJog = (ticks: number) => {
    if (id === null) return;
    const same = guard();
    setJog({ kind: 'moving' });
    apis.devices.drumMotorJog(id, config.drum, ticks).then(
      () => same() && setJog({ kind: 'jogged', ticks }),
      () => same() && setJog({ kind: 'failed' }),
    );
  };
  const rehome = () => {
    if (id === null) return;
    const same = guard();
    setCalibration({ kind: 'calibrating', acceptedAt: null });
    apis.devices.timerRehome(id).then(
      () => same() && setCalibration({ kind: 'calibrating', acceptedAt: Date.now() }),
      (error: unknown) => {
        console.error('[drum-motor] rehome failed:', error);
        if (same()) setCalibration({ kind: 'failed', text: REHOME_REFUSED });
      },
    );
  };

  const present = health !== null;
  const value = typeof health?.['timer_displaying'] === 'number' ? Math.min(config.highest, Math.max(0, health['timer_displaying'])) : null;
  const readouts: [string, string][] = config.homing
    ? [
        [config.valueLabel, value === null ? '—' : config.format(value)],
        [config.tickLabel, present ? (health['timer_adopted'] === false ? 'Advancing' : 'Settled') : '—'],
        ['Drum-3 encoder', encoderText(encoder?.['sector'])],
      ]
    : [
        [config.valueLabel, '—'],
        [config.tickLabel, '—'],
        ['Reference', 'None · manual reset'],
      ];
  const jogStatus = jog.kind === 'moving' ? 'Moving…' : jog.kind === 'jogged' ? jogText(jog.ticks) : jog.kind === 'failed' ? 'The drum didn’t take the jog.' : 'Ready';
  const jogDisabled = id === null || moving || calibrating;

  return (
    <Card label="Motor" title={present ? 'Sensor readout live' : 'Sensor readout'} headerItem={<StatusPill tone={present ? 'ok' : 'neutral'}>{present ? 'Live' : '—'}</StatusPill>} testId="drum-motor">
      <AuxArt aux={config.art.aux} size={140} />
      <dl className="hw-readouts" data-testid="drum-readouts">
        {readouts.map(([label, text]) => (
          <div key={label}>
            <dt>{label}</dt>
            <dd>{text}</dd>
          </div>
        ))}
      </dl>
      <p className="dg-label">JOG</p>
      <div className="hw-jog">
        {JOG_STEPS.map((ticks) => (
          <Button key={ticks} variant="outlined" disabled={jogDisabled} onClick={() => doJog(ticks)} aria-label={`Jog ${ticks > 0 ? '+' : '−'}${Math.abs(ticks)}`}>
            {ticks > 0 ? `+${ticks}` : `−${-ticks}`}
          </Button>
        ))}
        <span className="dg-note" data-testid="jog-status">
          {jogStatus}
        </span>
      </div>
      <p className="dg-label">MOTION SELF-TEST</p>
      {config.homing ? (
        <div className="hw-jog">
          <Button variant="outlined" disabled={id === null || calibrating || moving} onClick={rehome}>
            {calibrating ? 'Calibrating…' : 'Calibrate home position'}
          </Button>
          <span className="dg-note" data-testid="rehome-status" role="status">
            {calibration.kind === 'calibrating' ? 'Calibrating… sweeps to zero, then returns' : calibration.kind === 'done' ? REHOME_DONE : calibration.kind === 'failed' ? calibration.text : ''}
          </span>
        </div>
      ) : (
        <div>
          <p className="dg-check-title">
            <strong>Mechanical — no homing</strong>
          </p>
          <p className="dg-note">No encoder or home position — advance only; reset the counter by hand.</p>
        </div>
      )}
      <p className="dg-note">{connected ? config.motorNote : 'Connect a Tallowmere over USB to read the motor’s live sensors and jog the drum.'}</p>
    </Card>
  );
}

const DRUM_LED_FAILED = 'Couldn’t set the drum backlight — the device didn’t accept the command.';

function DrumArtPreview({ config, litColor }: { config: DrumConfig; litColor: { hex: string; opacity: number } | null }) {
  const art = auxControl(config.art.aux);
  const [, , w, h] = config.art.viewBox.split(' ').map(Number);
  const { window: win } = config.art;
  return (
    <svg viewBox={config.art.viewBox} width={config.art.width} height={(config.art.width * h!) / w!} role="img" aria-label={`${config.title.replace(' test', '')} drum backlight preview`} data-testid="drum-preview" data-lit={litColor ? 'true' : 'false'}>
      {litColor && <rect x={win.x} y={win.y} width={win.w} height={win.h} rx={4} fill={litColor.hex} opacity={litColor.opacity} />}
      {art && <g dangerouslySetInnerHTML={{ __html: art.art }} />}
    </svg>
  );
}

function BacklightCard({ config, apis, device, connected }: { config: DrumConfig; apis: Apis; device: DeviceRecord | null; connected: boolean }) {
  const id = connected && device ? device.device_id : null;
  const [field, setField] = useState<FieldColor>(DEFAULT_TEST_COLOR);
  const [lit, setLit] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const touchedRef = useRef<{ lit: boolean }>({ lit: false });

  // The palette as it was when the page opened, and whether this test lit the drum since.
  useEffect(() => {
    setLit(false);
    setError(null);
    if (id === null) return;
    let palette: Record<string, DeviceColor> | null = null;
    let live = true;
    const touched = { lit: false };
    touchedRef.current = touched;
    apis.devices.drumColorsGet(id).then(
      (answer: unknown) => {
        if (live && answer !== null && typeof answer === 'object') palette = answer as Record<string, DeviceColor>;
      },
      () => {},
    );
    return () => {
      live = false;
      const saved = palette?.[drumWireKey(config.restoreState)];
      if (touched.lit && saved) void apis.devices.drumColorsSet(id, config.restoreState, saved).catch(() => {});
    };
  }, [id, apis, config]);

  const send = (color: DeviceColor, quiet: boolean) => {
    if (id === null) return Promise.resolve(false);
    return apis.devices.drumLedSetAll(id, config.drum, color.h, color.s, color.v).then(
      () => {
        setError(null);
        return true;
      },
      (e: unknown) => {
        if (!quiet) {
          console.error('[drum-backlight] command failed:', e);
          setError(DRUM_LED_FAILED);
        }
        return false;
      },
    );
  };
  const light = async () => {
    touchedRef.current.lit = true;
    if (await send(fieldToDevice(field), false)) setLit(true);
  };
  const off = async () => {
    if (await send({ h: 0, s: 0, v: 0 }, false)) setLit(false);
  };
  const change = (next: FieldColor) => {
    setField(next);
    if (lit) void send(fieldToDevice(next), true);
  };
  const pill = id === null ? 'No device' : lit ? 'Lit' : 'Ready';

  return (
    <Card label="Backlight" headerItem={<StatusPill tone={lit ? 'ok' : 'neutral'}>{pill}</StatusPill>} testId="drum-backlight">
      <DrumArtPreview config={config} litColor={lit ? { hex: fieldToHex({ ...field, v: 100 }), opacity: 0.3 + (field.v / 100) * 0.6 } : null} />
      <div className="hw-jog">
        <Button variant="filled" disabled={id === null} onClick={() => void light()}>
          Light backlight
        </Button>
        <Button variant="outlined" disabled={!lit} onClick={() => void off()}>
          Off
        </Button>
      </div>
      {error && (
        <p className="hw-error" role="alert">
          {error}
        </p>
      )}
      <RichColorField hsv={field} onChange={change} />
      <p className="dg-note">
        {connected ? 'Pick a color, then Light backlight — the drum’s number window glows in the commanded color on the device.' : 'Connect a Tallowmere over USB to test the drum backlight.'}
      </p>
    </Card>
  );
}

function ButtonsCard({ config, deviceId, connected }: { config: DrumConfig; deviceId: string | null; connected: boolean }) {
  const [detected, setDetected] = useState<ReadonlySet<string>>(new Set());
  useEffect(() => setDetected(new Set()), [deviceId]);
  useAuxEvents(connected ? deviceId : null, (event) => {
    const kind = event['kind'];
    if (typeof kind === 'string' && config.buttons.some((b) => b.kind === kind)) setDetected((d) => (d.has(kind) ? d : new Set([...d, kind])));
  });
  return (
    <Card label="Buttons" description="Press each button. Corvane reads the raw button signal, independent of the binding." testId="drum-buttons">
      <ul className="hw-buttons">
        {config.buttons.map((b) => (
          <li key={b.kind} data-kind={b.kind} data-detected={detected.has(b.kind) ? 'true' : 'false'}>
            <AuxArt aux={b.art} size={64} />
            <span>{b.label}</span>
            <span className="hw-button-state">{detected.has(b.kind) ? 'Detected' : 'Waiting'}</span>
          </li>
        ))}
      </ul>
      <div>
        <Button variant="outlined" onClick={() => setDetected(new Set())}>
          Reset
        </Button>
      </div>
      <DeviceRequired
        connected={connected}
        note="Each press lights its label, independent of the binding. Typing continues during the test."
        reason="Plug in over USB, then press each button. Each lights its label as its raw press registers."
      />
    </Card>
  );
}

export function DrumTestPage({ config }: { config: DrumConfig }) {
  const { device, deviceId, connected, apis } = useTestDevice();
  return (
    <TestScreen title={config.title} description={config.description} testId={`${config.drum}-test`}>
      <div className="hw-drum-cards">
        <MotorCard config={config} apis={apis} device={device} connected={connected} />
        <BacklightCard config={config} apis={apis} device={device} connected={connected} />
        <ButtonsCard config={config} deviceId={deviceId} connected={connected} />
      </div>
    </TestScreen>
  );
}

export const TimerTestPage = () => <DrumTestPage config={DRUM_CONFIGS.timer} />;
export const WordometerTestPage = () => <DrumTestPage config={DRUM_CONFIGS.wordometer} />;
