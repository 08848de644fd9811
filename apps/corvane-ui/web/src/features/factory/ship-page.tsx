// Page 5 of a run: the unit's identity, the steps so far, the ship command with the operator's
// confirmation of a power-off the service could not see, and the record that finishes the run.
import { useEffect, useRef, useState } from 'react';
import { Alert, Button, Text } from '../../kit';
import { errorText } from '../../daemon/errors';
import { Lamp } from './lamp';
import { stepLabel, type RunRecord, type RunSession } from './run-model';
import { recordOf, shipNeedsConfirmation, type RunCalls, type ShipAnswer } from './run-pages';
import type { UnitDevice } from './unit-check';

const SHIP_CAPTION =
  'Factory reset (clears bonds + settings, serial preserved), hardware ship mode, power off. Over Bluetooth the link drops when the unit sleeps — you’ll confirm the power-off. Skip records the run as Incomplete (never a PASS).';

type Phase =
  | { kind: 'idle' }
  | { kind: 'shipping' }
  | { kind: 'confirm'; detail: string }
  | { kind: 'finishing' }
  /** a failure; `retry` ships again when the ship answer never came, else repeats the finish */
  | { kind: 'failed'; retry: 'ship' | { confirmed: boolean | null } };

function firmwareText(unit: UnitDevice): string {
  return unit.firmware_version ? `primary ${unit.firmware_version} · motor ${unit.motor_firmware_version ?? '—'}` : '—';
}

export interface ShipPageProps {
  calls: RunCalls;
  run: RunSession;
  unit: UnitDevice;
  onRecord(record: RunRecord): void;
  /** the page's last failure for the frame's footer, or null */
  onError(text: string | null): void;
}

export function ShipPage({ calls, run, unit, onRecord, onError }: ShipPageProps) {
  const [phase, setPhase] = useState<Phase>({ kind: 'idle' });
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const fail = (failure: unknown, retry: 'ship' | { confirmed: boolean | null }) => {
    if (!live.current) return;
    onError(errorText(failure));
    setPhase({ kind: 'failed', retry });
  };

  const finish = async (confirmed: boolean | null) => {
    onError(null);
    setPhase({ kind: 'finishing' });
    try {
      const record = recordOf(await calls.wizardFinish(run.runId, confirmed));
      if (live.current) onRecord(record);
    } catch (failure) {
      fail(failure, { confirmed });
    }
  };

  const ship = async () => {
    onError(null);
    setPhase({ kind: 'shipping' });
    let answer: ShipAnswer;
    try {
      answer = (await calls.wizardShip(run.runId)) as ShipAnswer;
    } catch (failure) {
      fail(failure, 'ship');
      return;
    }
    if (!live.current) return;
    if (shipNeedsConfirmation(answer)) setPhase({ kind: 'confirm', detail: answer.detail ?? '' });
    else await finish(null);
  };

  const busy = phase.kind === 'shipping' || phase.kind === 'finishing';
  const identity: [string, string][] = [
    ['Serial', unit.serial ?? run.serial],
    ['BLE MAC', unit.ble_mac ?? '—'],
    ['nRF device ID', unit.nrf_device_id ?? '—'],
    ['Firmware', firmwareText(unit)],
  ];

  return (
    <div className="qm-factory-ship">
      <dl className="qm-factory-identity">
        {identity.map(([label, value]) => (
          <div key={label}>
            <dt>{label.toUpperCase()}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      <ul className="qm-factory-rows" aria-label="Steps so far">
        {run.steps.map((step) => (
          <li key={step.id}>
            <Lamp status={step.status} /> <Text as="span">{stepLabel(step.id)}</Text>{' '}
            <Text as="span" colour="base-text-weak">
              {step.detail ?? ''}
            </Text>
          </li>
        ))}
      </ul>
      <Text colour="base-text-weak">{SHIP_CAPTION}</Text>
      {phase.kind === 'confirm' ? (
        <Alert status="info">
          <div data-testid="ship-confirm">
            <Text>{phase.detail}</Text>
            <Text>Did the unit power off (display dark, no response)?</Text>
            <div className="qm-factory-actions">
              <Button colour="primary" onClick={() => void finish(true)}>
                Yes — powered off
              </Button>
              <Button variant="outlined" onClick={() => void finish(false)}>
                No — still on
              </Button>
            </div>
          </div>
        </Alert>
      ) : (
        <div className="qm-factory-actions">
          {phase.kind === 'failed' ? (
            <Button colour="primary" onClick={() => void (phase.retry === 'ship' ? ship() : finish(phase.retry.confirmed))}>
              Retry save
            </Button>
          ) : (
            <Button colour="primary" disabled={busy} loading={phase.kind === 'shipping'} onClick={() => void ship()}>
              {phase.kind === 'shipping' ? 'Sending ship command…' : phase.kind === 'finishing' ? 'Recording…' : 'Ship it'}
            </Button>
          )}
          <Button variant="outlined" disabled={busy} onClick={() => void finish(null)}>
            Skip
          </Button>
        </div>
      )}
    </div>
  );
}
