// Page 4 of a run: both drums' prescribed test, the operator's judging of the end readings, the
// emergency stop and manual jogs, with the drawing showing the live drum readouts.
import { useEffect, useRef, useState } from 'react';
import { useDaemon } from '../../app/daemon-seam';
import { Alert, Button, InputField, Text } from '../../kit';
import { formatDrumTime } from '../devices/drum-readouts';
import { TallowmereDevice } from '../devices/tallowmere-device';
import { useDrumReadouts, type DrumReadoutDevice } from '../devices/use-drum-readouts';
import {
  DRUM_STATE_TEXT,
  DRUMS,
  END_READING,
  MOTORS_CONFIRM,
  MOTORS_FAILED,
  MOTORS_INTRO,
  MOTORS_VERIFY,
  MotorRun,
  NO_TELEMETRY,
  SKIP_OUTCOMES,
  type Drum,
  type MotorView,
} from './motor-run';
import { BACKLIGHT_COLOURS, motorJogs } from './outputs-model';
import { realClock, type PageClock } from './page-clock';
import './hands-on.css';
import type { RunPageProps } from './run-model';
import type { FactorySettings } from './station-settings';
import { unitDevices } from './unit-check';

type JogSettings = Pick<FactorySettings, 'timerTestJogs' | 'wordometerTestJogs'>;

const DRUM_TITLES: Readonly<Record<Drum, string>> = { timer: 'Timer', wordometer: 'Wordometer' };
const RUNNING_RED = BACKLIGHT_COLOURS[0]!.swatch;
const MANUAL_STEPS = [-10, -1, 1, 10] as const;

function runLabel(view: MotorView): string {
  if (view.state === 'running') return 'Running…';
  if (view.state === 'settling') return 'Settling…';
  return view.ran ? 'Run again' : 'Run';
}

function DrumPanelView({ drum, view, motors }: { drum: Drum; view: MotorView; motors: MotorRun }) {
  const panel = view.drums[drum];
  const [ticks, setTicks] = useState('');
  const judging = (view.state === 'settling' || view.state === 'verify') && panel.state === 'verify';
  const manualOff = view.state === 'running' || view.state === 'settling';
  const reading = END_READING[drum];
  return (
    <section className="qm-factory-drum" aria-label={DRUM_TITLES[drum]} data-drum={drum} data-state={panel.state}>
      <Text variant="h3">{DRUM_TITLES[drum]}</Text>
      <Text weight="bold">{DRUM_STATE_TEXT[panel.state]}</Text>
      {panel.detail !== '' && <Text colour="base-text-weak">{panel.detail}</Text>}
      {judging && (
        <div className="qm-factory-actions">
          <Button variant="outlined" onClick={() => motors.judge(drum, true)}>{`Reads ${reading} ✓`}</Button>
          <Button variant="outlined" colour="error" onClick={() => motors.judge(drum, false)}>
            Wrong ✕
          </Button>
        </div>
      )}
      <div className="qm-factory-actions">
        {MANUAL_STEPS.map((step) => (
          <Button key={step} variant="outlined" disabled={manualOff} onClick={() => motors.manualJog(drum, step)} aria-label={`${DRUM_TITLES[drum]} ${step > 0 ? '+' : ''}${step}`}>
            {step > 0 ? `+${step}` : `${step}`}
          </Button>
        ))}
        <InputField label="± ticks" width="120px" value={ticks} disabled={manualOff} inputMode="numeric" onChange={(e) => setTicks(e.target.value.replace(/[^0-9-]/g, ''))} />
        <Button variant="outlined" disabled={manualOff} onClick={() => motors.manualJog(drum, Number(ticks))}>
          Jog
        </Button>
        {drum === 'timer' && (
          <Button variant="outlined" disabled={manualOff} onClick={() => motors.manualHome()}>
            Home
          </Button>
        )}
      </div>
      {view.manual[drum] && <Text colour="error-surface-text">{view.manual[drum]}</Text>}
    </section>
  );
}

export function MotorsPage({ run, onOutcome, posting, settings, clock = realClock }: RunPageProps & { settings: JogSettings | null; clock?: PageClock }) {
  const { apis, devices } = useDaemon();
  const deviceId = run.deviceId;
  const device = devices.find((d) => d.device_id === deviceId) ?? null;
  const readouts = useDrumReadouts(device as DrumReadoutDevice | null, apis);
  const jogs = motorJogs(settings ?? { timerTestJogs: [], wordometerTestJogs: [] });
  const jogKey = `${jogs.timer.join(',')}|${jogs.wordometer.join(',')}`;
  const motors = useRef<MotorRun | null>(null);
  const [view, setView] = useState<MotorView | null>(null);

  useEffect(() => {
    const [timer, wordometer] = jogKey.split('|').map((list) => list.split(',').map(Number)) as [number[], number[]];
    const machine = new MotorRun(
      {
        health: () => apis.devices.drumMotorHealth(deviceId),
        jog: (drum, ticks) => apis.devices.drumMotorJog(deviceId, drum, ticks),
        home: () => apis.devices.drumMotorDisplay(deviceId, { kind: 'home' }),
        halt: () => apis.devices.drumMotorHalt(deviceId),
        unit: async () => unitDevices(await apis.devices.list()).find((d) => d.device_id === deviceId) ?? null,
      },
      { timer, wordometer },
      clock,
      setView,
    );
    motors.current = machine;
    setView(machine.current());
    return () => {
      machine.dispose();
      if (motors.current === machine) motors.current = null;
    };
  }, [apis, deviceId, jogKey, clock]);

  const machine = motors.current;
  if (view === null || machine === null) return null;
  const busy = view.state === 'running' || view.state === 'settling';
  const lit = (drum: Drum) => (view.drums[drum].state === 'running' ? RUNNING_RED : null);

  return (
    <div className="qm-factory-hands-on" data-testid="motors-page" data-state={view.state}>
      <Text>{MOTORS_INTRO}</Text>
      <div className="qm-factory-actions">
        <Button disabled={busy || view.state === 'confirm-reset'} onClick={() => machine.askRun()}>
          {runLabel(view)}
        </Button>
        <Button colour="error" onClick={() => machine.emergencyStop()}>
          E-STOP
        </Button>
      </div>
      {view.state === 'confirm-reset' && (
        <Alert
          status="warning"
          action={
            <>
              <Button onClick={() => machine.confirmRun()}>Confirmed — run</Button>
              <Button variant="outlined" onClick={() => machine.cancelRun()}>
                Cancel
              </Button>
            </>
          }
        >
          {MOTORS_CONFIRM}
        </Alert>
      )}
      {view.estop && (
        <Text colour="error-surface-text" weight="bold">
          {view.estop}
        </Text>
      )}
      {view.motion && busy && <Text colour="base-text-weak">{view.motion}</Text>}
      {view.fallback && view.state === 'settling' && <Alert status="warning">{NO_TELEMETRY}</Alert>}
      <div className="qm-factory-drums">
        {DRUMS.map((drum) => (
          <DrumPanelView key={drum} drum={drum} view={view} motors={machine} />
        ))}
      </div>
      {view.state === 'verify' && <Text>{MOTORS_VERIFY}</Text>}
      {view.state === 'failed' && <Text colour="error-surface-text">{MOTORS_FAILED}</Text>}
      <div className="qm-factory-drawing">
        <TallowmereDevice
          timerValue={formatDrumTime(readouts.timerSeconds)}
          wordometerValue={readouts.displayedWordoCount ?? 0}
          timerLitColor={lit('timer')}
          wordometerLitColor={lit('wordometer')}
        />
      </div>
      <div className="qm-factory-actions">
        <Button disabled={view.state !== 'done' || posting} onClick={() => onOutcome(machine.drumOutcomes())}>
          Done
        </Button>
        <Button variant="outlined" colour="error" disabled={busy || posting} onClick={() => onOutcome(machine.failOutcomes())}>
          Fail
        </Button>
        <Button variant="outlined" disabled={busy || posting} onClick={() => onOutcome(SKIP_OUTCOMES)}>
          Skip
        </Button>
      </div>
    </div>
  );
}
