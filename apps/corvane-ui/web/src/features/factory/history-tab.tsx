// Run history: the recorded runs with their step reports, the filters, the summary export and the
// upload line.
import { Fragment, useEffect, useState } from 'react';
import { Button, FormError, InputField, Text } from '../../kit';
import {
  RECORDS_LIMIT,
  RESULT_FILTERS,
  attemptsText,
  exportWrittenText,
  localTime,
  recordQuery,
  reportHeader,
  uploadLine,
  type HistoryFilters,
  type SyncStatus,
  type UploadLine,
} from './history-model';
import { resultColour, resultText, stepLabel, type RunRecord } from './run-model';
import { Lamp } from './lamp';
import { errorText } from '../../daemon/errors';

export interface HistoryCalls {
  recordsListFiltered(limit: number, serial: string | null, disposition: string | null, from: string | null, to: string | null): Promise<unknown>;
  exportSummary(serial: string | null, disposition: string | null, from: string | null, to: string | null): Promise<unknown>;
  syncStatus(): Promise<unknown>;
}

export const UPLOAD_REFRESH_MS = 15_000;

function useUploadLine(calls: HistoryCalls): UploadLine | null {
  const [line, setLine] = useState<UploadLine | null>(null);
  useEffect(() => {
    let live = true;
    const read = () =>
      calls.syncStatus().then(
        (status) => live && setLine(uploadLine(status as SyncStatus)),
        () => undefined,
      );
    void read();
    const timer = setInterval(() => void read(), UPLOAD_REFRESH_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [calls]);
  return line;
}

function Report({ record }: { record: RunRecord }) {
  return (
    <div className="qm-factory-report">
      <Text colour="base-text-weak">{reportHeader(record)}</Text>
      {record.failSummary && <Text colour="error-surface-text">{record.failSummary}</Text>}
      <ul>
        {record.steps.map((step) => (
          <li key={step.id}>
            <Lamp status={step.status} small /> {stepLabel(step.id)} {step.detail ?? ''}
            {attemptsText(step)}
          </li>
        ))}
      </ul>
    </div>
  );
}

export function HistoryTab({ calls }: { calls: HistoryCalls }) {
  const [filters, setFilters] = useState<HistoryFilters>({ serial: '', result: 'all', from: '', to: '' });
  const [records, setRecords] = useState<RunRecord[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [open, setOpen] = useState<string | null>(null);
  const [written, setWritten] = useState<string | null>(null);
  const upload = useUploadLine(calls);

  useEffect(() => {
    let live = true;
    const query = recordQuery(filters);
    calls.recordsListFiltered(RECORDS_LIMIT, query.serial, query.disposition, query.from, query.to).then(
      (answer) => {
        if (!live) return;
        setRecords((answer as { records: RunRecord[] }).records);
        setError(null);
      },
      (failure: unknown) => live && setError(errorText(failure)),
    );
    return () => {
      live = false;
    };
  }, [calls, filters]);

  const exportSummary = async () => {
    const query = recordQuery(filters);
    try {
      const answer = (await calls.exportSummary(query.serial, query.disposition, query.from, query.to)) as { rows: number; path: string };
      setWritten(exportWrittenText(answer.rows, answer.path));
      setError(null);
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  return (
    <section className="qm-factory-history" aria-label="Run history">
      <Text variant="h2">Run history</Text>
      <Text colour="base-text-weak">Every finished-goods-test run and its result. Click a row for the full step report. Read-only.</Text>
      {upload && (
        <Text colour={upload.error ? 'error-surface-text' : 'base-text-weak'}>
          <span data-testid="upload-line">{upload.text}</span>
        </Text>
      )}
      <div className="qm-factory-filters">
        <InputField
          label="Serial"
          placeholder="Search serial…"
          value={filters.serial}
          onChange={(event) => setFilters({ ...filters, serial: event.target.value.toUpperCase() })}
        />
        <div role="group" aria-label="Result">
          {RESULT_FILTERS.map((filter) => (
            <Button
              key={filter.value}
              colour={filters.result === filter.value ? 'primary' : 'secondary'}
              aria-pressed={filters.result === filter.value}
              onClick={() => setFilters({ ...filters, result: filter.value })}
            >
              {filter.label}
            </Button>
          ))}
        </div>
        <InputField label="From" type="date" value={filters.from} onChange={(event) => setFilters({ ...filters, from: event.target.value })} />
        <InputField label="To" type="date" value={filters.to} onChange={(event) => setFilters({ ...filters, to: event.target.value })} />
        <Button onClick={() => void exportSummary()}>Export summary CSV</Button>
      </div>
      {written && <Text colour="success-text-strong">{written}</Text>}
      <FormError message={error} />
      {records && records.length === 0 && <Text colour="base-text-weak">No runs recorded yet. Completed FGT runs land here (and queue to Ledgerhall).</Text>}
      {records && records.length > 0 && (
        <table className="qm-factory-table">
          <thead>
            <tr>
              <th aria-label="Open" />
              <th>Serial</th>
              <th>Result</th>
              <th>Finished</th>
            </tr>
          </thead>
          <tbody>
            {records.map((record) => {
              const isOpen = open === record.runId;
              return (
                <Fragment key={record.runId}>
                  <tr className="qm-factory-row" onClick={() => setOpen(isOpen ? null : record.runId)}>
                    <td>
                      <button type="button" className="qm-factory-open" aria-label={`Report of ${record.serial}`} aria-expanded={isOpen}>
                        {isOpen ? '▾' : '▸'}
                      </button>
                    </td>
                    <td>{record.serial}</td>
                    <td>
                      <Text as="span" colour={resultColour(record)}>
                        {resultText(record)}
                      </Text>
                    </td>
                    <td>{localTime(record.endedAt)}</td>
                  </tr>
                  {isOpen && (
                    <tr>
                      <td colSpan={4}>
                        <Report record={record} />
                      </td>
                    </tr>
                  )}
                </Fragment>
              );
            })}
          </tbody>
        </table>
      )}
    </section>
  );
}
