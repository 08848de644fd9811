// The key-switch test: every physical switch of the Tallowmere pressed once, read from the raw
// key matrix while the service holds the keyboard's typing.
import { useEffect, useState } from 'react';
import { Button, Chip, Dialog } from '../../kit';
import { KeyswitchDrawing } from './hardware-drawings';
import { DeviceRequired, StatusPill, TestScreen } from '../diagnostics/ui';
import {
  applySwitchEvent,
  EMPTY_RUN,
  progressPercent,
  progressText,
  readSwitchEvent,
  runPill,
  subscribeFailureText,
  SWITCH_COUNT,
  TEST_SWITCHES,
  UNSUBSCRIBE_FAILED,
  type RunState,
  type TestSwitch,
} from './switches';
import { useTestDevice } from './use-test-device';
import './hardware-tests.css';

export const KEYSWITCH_DESCRIPTION =
  'Press every switch on your Tallowmere once. It reads the raw key matrix — physical switch positions, independent of your keymap — so each switch lights up when it closes. A switch that never lights may have a fault.';

type Teardown = () => Promise<void>;

function SwitchChips({ title, empty, switches, current }: { title: string; empty: string; switches: readonly TestSwitch[]; current: string | null }) {
  return (
    <section className="hw-chip-list" aria-label={title}>
      <h3 className="dg-label">
        {title} <span className="hw-count">{switches.length}</span>
      </h3>
      {switches.length === 0 ? (
        <p className="dg-note">{empty}</p>
      ) : (
        <ul>
          {switches.map((s) => (
            <li key={s.id} data-current={s.id === current ? 'true' : undefined}>
              <Chip selected={s.id === current}>{s.name}</Chip>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function KeyswitchTestPage() {
  const { deviceId, connected, apis } = useTestDevice();
  const [run, setRun] = useState<RunState>(EMPTY_RUN);
  // A run belongs to the keyboard it started on: another device, or none, ends it in the same
  // render, so the new keyboard's typing is never held.
  const [runDevice, setRunDevice] = useState<string | null>(null);
  const running = runDevice !== null && runDevice === deviceId;
  const [confirmed, setConfirmed] = useState(false);
  const [streamError, setStreamError] = useState<string | null>(null);
  const [endFailed, setEndFailed] = useState(false);
  const [complete, setComplete] = useState(false);

  // Another device, or none: what the old one registered is not the new one's.
  useEffect(() => {
    setRunDevice(null);
    setRun(EMPTY_RUN);
  }, [deviceId]);

  useEffect(() => {
    if (!running || !connected || deviceId === null) return;
    let live = true;
    let teardown: Teardown | null = null;
    const end = (t: Teardown) => void t().catch(() => setEndFailed(true));
    setConfirmed(false);
    setStreamError(null);
    apis.devices
      .subscribeKeyswitch(deviceId, (raw: unknown) => {
        const event = readSwitchEvent(raw);
        if (live && event) setRun((r) => applySwitchEvent(r, event));
      })
      .then(
        (t: Teardown) => {
          if (!live) return end(t);
          teardown = t;
          setConfirmed(true);
        },
        (error: unknown) => {
          if (live) setStreamError(subscribeFailureText(error));
        },
      );
    return () => {
      live = false;
      if (teardown) end(teardown);
      teardown = null;
    };
  }, [running, connected, deviceId, apis]);

  const count = run.registered.size;
  useEffect(() => {
    if (running && count === SWITCH_COUNT) {
      setRunDevice(null);
      setComplete(true);
    }
  }, [running, count]);

  const start = () => {
    setEndFailed(false);
    setRunDevice(deviceId);
  };
  const reset = () => setRun(EMPTY_RUN);
  const pill = runPill({ streamError: streamError !== null, running, confirmed, allRegistered: count === SWITCH_COUNT });

  return (
    <TestScreen title="Keyswitch test" description={KEYSWITCH_DESCRIPTION} testId="keyswitch-test">
      <DeviceRequired
        connected={connected}
        note="The test reads each switch by its physical position, independent of the keymap. Typing is suspended until the test stops."
        reason="Plug in over USB to run the switch test. It reads each switch by its physical position, independent of your keymap."
      />
      {endFailed && (
        <p className="hw-banner" role="alert">
          {UNSUBSCRIBE_FAILED}
        </p>
      )}
      <section className="dg-card hw-stage-card" aria-label="Switches">
        <div className="hw-toolbar">
          {running ? (
            <Button variant="filled" onClick={() => setRunDevice(null)}>
              Stop test
            </Button>
          ) : (
            <Button variant="filled" onClick={start} disabled={!connected}>
              {count > 0 ? 'Resume test' : 'Start test'}
            </Button>
          )}
          <Button variant="outlined" onClick={reset} disabled={count === 0}>
            Reset
          </Button>
          {pill && (
            <StatusPill tone={pill.tone} testId="keyswitch-pill">
              {pill.text}
            </StatusPill>
          )}
        </div>
        <div className="hw-progress">
          <span data-testid="keyswitch-progress">{progressText(count)}</span>
          <div className="hw-bar" role="progressbar" aria-label="Switches registered" aria-valuemin={0} aria-valuemax={100} aria-valuenow={progressPercent(count)}>
            <span style={{ width: `${progressPercent(count)}%` }} />
          </div>
        </div>
        {streamError && (
          <p className="hw-error" role="alert">
            {streamError}
          </p>
        )}
        {running && <p className="dg-note">Press every switch on your Tallowmere — typing is suspended while the test runs.</p>}
        <div className="hw-drawing" data-testid="keyswitch-drawing">
          <KeyswitchDrawing run={run} running={running} />
        </div>
        <ul className="hw-legend" aria-label="Legend">
          <li data-swatch="untested">Untested</li>
          <li data-swatch="registered">Registered</li>
          <li data-swatch="closing">Closing now</li>
        </ul>
        {running && (
          <div className="hw-lists">
            <SwitchChips title="Remaining" empty="Every switch registered" switches={TEST_SWITCHES.filter((s) => !run.registered.has(s.id))} current={run.current} />
            <SwitchChips title="Registered" empty="None yet — start pressing keys" switches={TEST_SWITCHES.filter((s) => run.registered.has(s.id))} current={run.current} />
          </div>
        )}
      </section>
      <Dialog
        open={complete}
        onOpenChange={setComplete}
        title="Every switch registered"
        description={`All ${SWITCH_COUNT} switches registered. The test is complete and typing is restored.`}
        footer={
          <>
            <Button
              variant="outlined"
              onClick={() => {
                setComplete(false);
                setRun(EMPTY_RUN);
                start();
              }}
            >
              Test again
            </Button>
            <Button variant="filled" onClick={() => setComplete(false)}>
              Done
            </Button>
          </>
        }
      />
    </TestScreen>
  );
}
