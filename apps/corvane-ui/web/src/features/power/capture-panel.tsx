// Starting, following and stopping a labelled capture.
import { useEffect, useState } from 'react';
import { Button, Text } from '../../kit';
import { clockText } from './conditions';
import { noInstrumentText } from './power-errors';

export interface RunningCapture {
  captureId: string;
  label: string;
  durationS: number | null;
  startedAt: number;
  stoppedByUser: boolean;
}

export interface CaptureKind {
  button: string;
  label: string;
  kind: 'idle' | 'manual-typing';
  durationS: number;
}

export const CAPTURE_KINDS: readonly CaptureKind[] = [
  { button: `Capture ${30}s (idle)`, label: `Idle ${30}s`, kind: 'idle', durationS: 30 },
  { button: `Active: type for ${2} min`, label: `Active typing ${2} min`, kind: 'manual-typing', durationS: 120 },
];

export function progressText(elapsedS: number, durationS: number | null): string {
  if (durationS === null) return `${clockText(elapsedS)} elapsed`;
  // Whole seconds on both sides, so elapsed and remaining always add up to the duration.
  const shown = Math.min(Math.floor(elapsedS), durationS);
  return `${clockText(shown)} / ${clockText(durationS)} · ${clockText(durationS - shown)} left`;
}

export const TICK_MS = 250;

function useElapsed(startedAt: number | null): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (startedAt === null) return;
    setNow(Date.now());
    const t = setInterval(() => setNow(Date.now()), TICK_MS);
    return () => clearInterval(t);
  }, [startedAt]);
  return startedAt === null ? 0 : Math.max(0, (now - startedAt) / 1000);
}

export interface CapturePanelProps {
  running: RunningCapture | null;
  busy: boolean;
  hasInstruments: boolean;
  streaming: boolean;
  onStart(kind: CaptureKind): void;
  onStop(): void;
}

export function CapturePanel({ running, busy, hasInstruments, streaming, onStart, onStop }: CapturePanelProps) {
  const elapsed = useElapsed(running?.startedAt ?? null);
  return (
    <section className="pw-panel" aria-labelledby="pw-capture">
      <h2 id="pw-capture" className="pw-heading">Capture</h2>
      <div className="pw-row">
        {CAPTURE_KINDS.map((k) => (
          <Button key={k.kind} disabled={busy || running !== null || !hasInstruments} onClick={() => onStart(k)}>
            {k.button}
          </Button>
        ))}
      </div>
      {running ? (
        <div className="pw-running" data-testid="capture-running">
          <Text weight="semibold">Capturing "{running.label}"…</Text>
          <Text variant="body2" data-testid="capture-time">
            {progressText(elapsed, running.durationS)}
          </Text>
          {running.durationS !== null && (
            <progress className="pw-progress" max={running.durationS} value={Math.min(elapsed, running.durationS)} aria-label="Capture progress" />
          )}
          <Text variant="caption" colour="base-text-weak">
            {running.durationS !== null
              ? 'The persisted record arrives on the Results tab when the window completes.'
              : 'Stop to finish. The record appears on the Results tab.'}
          </Text>
          <Button variant="outlined" onClick={onStop}>
            Stop
          </Button>
        </div>
      ) : !hasInstruments ? (
        <Text variant="body2" colour="base-text-weak">{noInstrumentText}</Text>
      ) : !streaming ? (
        <Text variant="body2" colour="base-text-weak">Capturing will start the monitor automatically.</Text>
      ) : null}
    </section>
  );
}
