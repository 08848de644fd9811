// Page 2 of a run: every input of the unit pressed once, read in matrix mode, with the drawing
// showing what has come in.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useDaemon, type DeviceRecord } from '../../app/daemon-seam';
import { Button, Chip, Text } from '../../kit';
import type { KnobDirection } from '../devices/knob-marks';
import { TallowmereDevice } from '../devices/tallowmere-device';
import { readSwitchEvent } from '../hardware-tests/switches';
import { allKnobInputsIn, applyAux, applyKeyswitch, EMPTY_HMI, HMI_INPUTS, hmiSummary, knobCoverage, type HmiChange, type HmiInput } from './hmi-inputs';
import { realClock, type PageClock } from './page-clock';
import './hands-on.css';
import type { RunPageProps } from './run-model';
import { notArmedText, useMatrixArming, type DeviceStreams } from './use-matrix-arming';

export const HMI_INSTRUCTION =
  'Press every key and drum button, turn the knob both ways, and press the power button. Each input moves from Remaining to Registered.';
const KNOB_FLASH_MS = 350;

/** What, when it changes, calls for arming again: the connection, the transport kind and its slot. */
function transportOf(device: DeviceRecord | undefined): string {
  if (!device) return '';
  const kind = device.transport ?? '';
  const entry = device.transports?.find((t) => t.kind === kind);
  return `${kind}:${String(entry?.['ble_slot'] ?? device.ble_slot ?? '')}`;
}

function InputList({ title, empty, inputs, current }: { title: string; empty: string; inputs: readonly HmiInput[]; current: string | null }) {
  return (
    <section className="qm-factory-inputs" aria-label={title}>
      <Text variant="h3">
        {title} <span className="qm-factory-count">{inputs.length}</span>
      </Text>
      {inputs.length === 0 ? (
        <Text colour="base-text-weak">{empty}</Text>
      ) : (
        <ul>
          {inputs.map((input) => (
            <li key={input.id}>
              <Chip selected={input.id === current}>{input.label}</Chip>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function HmiPage({ run, onOutcome, posting, streams, clock = realClock }: RunPageProps & { streams?: DeviceStreams; clock?: PageClock }) {
  const { devices, connectEpoch, dataFreshness } = useDaemon();
  const device = devices.find((d) => d.device_id === run.deviceId);
  const live = dataFreshness === 'live';
  const [state, setState] = useState(EMPTY_HMI);
  const [retries, setRetries] = useState(0);
  const [flash, setFlash] = useState<KnobDirection | null>(null);
  const flashTimer = useRef<unknown>(null);

  useEffect(
    () => () => {
      if (flashTimer.current !== null) clock.clearTimeout(flashTimer.current);
    },
    [clock],
  );

  // Events are folded one at a time into the latest state, so a knob input is known at once.
  const latest = useRef(state);
  latest.current = state;
  const take = (change: (s: typeof state) => HmiChange) => {
    const { state: next, knob } = change(latest.current);
    latest.current = next;
    setState(next);
    if (knob === null) return;
    if (flashTimer.current !== null) clock.clearTimeout(flashTimer.current);
    setFlash(knob);
    flashTimer.current = clock.setTimeout(() => {
      flashTimer.current = null;
      setFlash(null);
    }, KNOB_FLASH_MS);
  };

  const arming = useMatrixArming(
    { deviceId: device ? run.deviceId : null, generation: `${connectEpoch}|${transportOf(device)}|${retries}`, live },
    (raw) => {
      const event = readSwitchEvent(raw);
      if (event) take((s) => applyKeyswitch(s, event));
    },
    (raw) => {
      if (raw !== null && typeof raw === 'object') take((s) => applyAux(s, raw as Record<string, unknown>));
    },
    streams,
  );

  const registered = HMI_INPUTS.filter((input) => state.registered.has(input.id));
  const remaining = HMI_INPUTS.filter((input) => !state.registered.has(input.id));
  const percent = Math.round((registered.length / HMI_INPUTS.length) * 100);
  const complete = remaining.length === 0;
  const heldKeys = useMemo(() => HMI_INPUTS.filter((i) => i.kind === 'key' && state.registered.has(i.id)).map((i) => i.id), [state.registered]);
  const heldAux = useMemo(
    () => [...HMI_INPUTS.filter((i) => i.kind === 'button' && state.registered.has(i.id)).map((i) => i.id), ...(allKnobInputsIn(state) ? ['knob'] : [])],
    [state],
  );
  const currentInput = HMI_INPUTS.find((i) => i.id === state.current);
  const summary = hmiSummary(state);

  return (
    <div className="qm-factory-hands-on" data-testid="hmi-page">
      {!live ? (
        <Text colour="warning-text-strong">Daemon reconnecting — not armed…</Text>
      ) : arming.kind === 'failed' ? (
        <div className="qm-factory-actions" role="alert">
          <Text colour="error-surface-text">{notArmedText(arming.error)}</Text>
          <Button variant="outlined" onClick={() => setRetries((n) => n + 1)}>
            Retry
          </Button>
        </div>
      ) : arming.kind === 'armed' ? null : (
        <Text colour="base-text-weak">Arming matrix mode…</Text>
      )}
      <div
        className="qm-factory-progress"
        data-complete={complete ? 'true' : 'false'}
        role="progressbar"
        aria-label="Inputs registered"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent}
      >
        <span style={{ width: `${percent}%` }} />
      </div>
      <div className="qm-factory-actions">
        <Text variant="h3">{`${registered.length} / ${HMI_INPUTS.length} registered`}</Text>
        <Button
          variant="outlined"
          onClick={() => {
            setState(EMPTY_HMI);
            setRetries((n) => n + 1);
          }}
        >
          Reset
        </Button>
      </div>
      <Text>{HMI_INSTRUCTION}</Text>
      <div className="qm-factory-drawing">
        <TallowmereDevice
          heldKeyIds={heldKeys}
          heldKeyOpacity={0.3}
          heldAuxIds={heldAux}
          selectedKeyId={currentInput?.kind === 'key' ? currentInput.id : null}
          selectedAuxId={currentInput?.kind === 'button' ? currentInput.id : null}
          knobActuation={flash}
          knobCoverage={knobCoverage(state)}
        />
      </div>
      <div className="qm-factory-lists">
        <InputList title="Remaining" empty="Every input registered" inputs={remaining} current={state.current} />
        <InputList title="Registered" empty="None yet — start pressing" inputs={registered} current={state.current} />
      </div>
      <div className="qm-factory-actions">
        <Button disabled={!complete || posting} onClick={() => onOutcome({ status: 'pass', detail: summary })}>
          Next
        </Button>
        <Button variant="outlined" colour="error" disabled={posting} onClick={() => onOutcome({ status: 'fail', detail: `operator failed HMI test — ${summary}` })}>
          Fail
        </Button>
        <Button variant="outlined" disabled={posting} onClick={() => onOutcome({ status: 'skip', detail: `operator skipped — ${summary}` })}>
          Skip
        </Button>
      </div>
    </div>
  );
}
