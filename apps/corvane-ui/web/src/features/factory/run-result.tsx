// The end of a run: the recorded result in its colour, the line with the time and fail summary,
// what the operator does with the unit, and every step of the record.
import { Button, Text } from '../../kit';
import { Lamp } from './lamp';
import { resultAdvice, resultColour, resultLine, resultText, stepLabel, type RunRecord, type StepRecord } from './run-model';

const WAIVED_NOTE = 'Bench run: the USB-PD check was waived, so this is not a production result. The record says so.';

function stepDetail(step: Pick<StepRecord, 'status' | 'detail'>): string {
  if (step.status !== 'skip') return step.detail ?? '';
  return step.detail ? `${step.detail} — skipped` : 'skipped';
}

export function RunResult({ record, onNext }: { record: RunRecord; onNext(): void }) {
  const colour = resultColour(record);
  const advice = resultAdvice(record);
  return (
    <section className="qm-factory-result" aria-label="Result" style={{ borderLeftColor: `var(--qm-${colour})` }}>
      <Text variant="h2" colour={colour}>
        {resultText(record)}
      </Text>
      <Text>{resultLine(record)}</Text>
      {advice && <Text>{advice}</Text>}
      {record.pdWaived && <Text colour="warning-text-strong">{WAIVED_NOTE}</Text>}
      <ul className="qm-factory-rows qm-factory-rows-large" aria-label="Recorded steps">
        {record.steps.map((step) => (
          <li key={step.id}>
            <Lamp status={step.status} /> <Text as="span">{stepLabel(step.id)}</Text>{' '}
            <Text as="span" colour="base-text-weak">
              {stepDetail(step)}
            </Text>
          </li>
        ))}
      </ul>
      <Button colour="primary" onClick={onNext}>
        Test next unit
      </Button>
    </section>
  );
}
