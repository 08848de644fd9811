// Page 1 of a run: the serial, the unit check's rows and Start.
import { useEffect, useRef, useState } from 'react';
import { Alert, Button, FormError, InputField, Text } from '../../kit';
import { Lamp } from './lamp';
import { stepLabel, type Gate } from './run-model';
import type { FactorySettings } from './station-settings';
import { canStart, checkUnit, serialCounts, watchSerial, type UnitCheck, type UnitCheckCalls, type UnitDevice } from './unit-check';
import { errorText } from '../../daemon/errors';

export interface StartAnswer {
  accepted: boolean;
  runId: string | null;
  gates: Gate[];
}

export interface ScanCalls extends UnitCheckCalls {
  rescan(): Promise<unknown>;
  wizardStart(serial: string): Promise<unknown>;
}

export interface StartedRun {
  runId: string;
  serial: string;
  deviceId: string;
  gates: Gate[];
  unit: UnitDevice;
}


export const RESCAN_CAPTION =
  'Clears the daemon’s Bluetooth back-offs and re-probes within ~10 s. Use when a powered-on keyboard isn’t being detected — no need to restart Corvane.';

function RefusalBox({ gates }: { gates: Gate[] }) {
  return (
    <Alert status="error">
      <div data-testid="start-refused">
        <Text>Start refused — the daemon’s authoritative gate check failed:</Text>
        <ul>
          {gates
            .filter((gate) => gate.status !== 'pass' && gate.status !== 'skip')
            .map((gate) => (
              <li key={gate.id}>{`${stepLabel(gate.id)}: ${gate.detail ?? ''}`}</li>
            ))}
        </ul>
        <Text>This refusal was saved to Run History (and queued to Ledgerhall) with the details above.</Text>
      </div>
    </Alert>
  );
}

export function ScanPage({ calls, settings, onStarted }: { calls: ScanCalls; settings: FactorySettings | null; onStarted(run: StartedRun): void }) {
  const [serial, setSerial] = useState('');
  const [check, setCheck] = useState<UnitCheck | null>(null);
  const [starting, setStarting] = useState(false);
  const [refused, setRefused] = useState<Gate[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => field.current?.focus(), []);
  useEffect(() => {
    if (!settings) return undefined;
    return watchSerial(serial, (scan) => checkUnit(scan, calls, settings), setCheck);
  }, [serial, calls, settings]);

  const scan = serial.trim().toUpperCase();
  const current = check !== null && check.serial === scan ? check : null;
  const startable = canStart(serial, current) && !starting;

  const start = async () => {
    if (!startable || !current?.unit) return;
    const unit = current.unit;
    setStarting(true);
    setError(null);
    setRefused(null);
    try {
      const answer = (await calls.wizardStart(scan)) as StartAnswer;
      if (answer.accepted && answer.runId) onStarted({ runId: answer.runId, serial: scan, deviceId: unit.device_id, gates: answer.gates ?? [], unit });
      else setRefused(answer.gates ?? []);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setStarting(false);
    }
  };

  return (
    <section className="qm-factory-scan" aria-label="1. Scan unit">
      <Text variant="h2">1. Scan unit</Text>
      <InputField
        ref={field}
        label="Serial"
        placeholder="Scan or type serial"
        spellCheck={false}
        autoComplete="off"
        value={serial}
        onChange={(event) => setSerial(event.target.value.toUpperCase())}
        onKeyDown={(event) => {
          if (event.key === 'Enter') void start();
        }}
      />
      {!settings && <Text colour="base-text-weak">Loading factory settings…</Text>}
      {settings && serialCounts(serial) && !current && <Text colour="base-text-weak">Reading unit…</Text>}
      {current && (
        <ul className="qm-factory-rows" aria-label="Unit check">
          {current.rows.map((row) => (
            <li key={row.id} data-state={row.state}>
              <Lamp status={row.state} /> <Text as="span">{row.label}</Text>{' '}
              <Text as="span" colour="base-text-weak">
                {row.detail}
              </Text>
            </li>
          ))}
        </ul>
      )}
      {current && current.unit === null && (
        <div className="qm-factory-rescan">
          <Button onClick={() => void calls.rescan().catch((failure: unknown) => setError(errorText(failure)))}>Rescan Bluetooth</Button>
          <Text colour="base-text-weak">{RESCAN_CAPTION}</Text>
        </div>
      )}
      <Button colour="primary" disabled={!startable} loading={starting} onClick={() => void start()}>
        {starting ? 'Starting…' : 'Start'}
      </Button>
      {refused && <RefusalBox gates={refused} />}
      <FormError message={error} />
    </section>
  );
}
