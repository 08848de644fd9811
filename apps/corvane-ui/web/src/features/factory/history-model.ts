// What the History tab derives from the service's answers: the upload line, the filter bounds
// sent to the records list, and the lines of a run's report.
import type { RunRecord, StepRecord } from './run-model';

export interface SyncStatus {
  configured: boolean;
  lastError: string | null;
  pending: number;
  ackedThisSession: number;
}

export interface UploadLine {
  text: string;
  error: boolean;
}

export function uploadLine(status: SyncStatus): UploadLine {
  if (!status.configured) {
    return { text: `Ledgerhall sync off (no station key provisioned) — ${status.pending} record(s) queued locally`, error: false };
  }
  if (status.lastError) return { text: `Ledgerhall sync error — ${status.pending} queued · ${status.lastError}`, error: true };
  if (status.pending > 0) return { text: `Ledgerhall: ${status.pending} record(s) uploading…`, error: false };
  return { text: `Ledgerhall: synced (${status.ackedThisSession} uploaded this session)`, error: false };
}

export type ResultFilter = 'all' | 'pass' | 'fail' | 'incomplete';

export const RESULT_FILTERS: readonly { value: ResultFilter; label: string; disposition: string | null }[] = [
  { value: 'all', label: 'All', disposition: null },
  { value: 'pass', label: 'Pass', disposition: 'pass' },
  { value: 'fail', label: 'Fail', disposition: 'rework' },
  { value: 'incomplete', label: 'Incomplete', disposition: 'incomplete' },
];

export interface HistoryFilters {
  serial: string;
  result: ResultFilter;
  /** Chosen days as "YYYY-MM-DD", or "". */
  from: string;
  to: string;
}

export interface RecordQuery {
  serial: string | null;
  disposition: string | null;
  from: string | null;
  to: string | null;
}

/** A chosen day's first or last instant on this computer's clock, as an ISO text. */
function dayBound(day: string, end: boolean): string | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day);
  if (!match) return null;
  const [year, month, date] = [Number(match[1]), Number(match[2]) - 1, Number(match[3])];
  const instant = end ? new Date(year, month, date, 23, 59, 59, 999) : new Date(year, month, date, 0, 0, 0, 0);
  return Number.isNaN(instant.getTime()) ? null : instant.toISOString();
}

export function recordQuery(filters: HistoryFilters): RecordQuery {
  const serial = filters.serial.trim().toUpperCase();
  return {
    serial: serial === '' ? null : serial,
    disposition: RESULT_FILTERS.find((filter) => filter.value === filters.result)?.disposition ?? null,
    from: dayBound(filters.from, false),
    to: dayBound(filters.to, true),
  };
}

export const RECORDS_LIMIT = 1000;

/** A stored time as this computer shows it; a time that does not read as one shows as stored. */
export function localTime(text: string): string {
  const instant = new Date(text);
  if (text === '' || Number.isNaN(instant.getTime())) return text;
  return `${instant.toLocaleDateString()} ${instant.toLocaleTimeString()}`;
}

/** The line at the head of an open report. */
export function reportHeader(record: RunRecord): string {
  let line = `${localTime(record.startedAt)} → ${localTime(record.endedAt)}`;
  if (record.firmwareVersion) line += ` · primary fw ${record.firmwareVersion}`;
  if (record.motorFirmwareVersion) line += ` · motor fw ${record.motorFirmwareVersion}`;
  if (record.bleMac) line += ` · MAC ${record.bleMac}`;
  if (record.nrfDeviceId) line += ` · nRF ${record.nrfDeviceId}`;
  return line;
}

export const attemptsText = (step: Pick<StepRecord, 'attempts'>): string => (step.attempts > 1 ? ` (${step.attempts} attempts)` : '');

export const exportWrittenText = (rows: number, path: string): string => `Written: ${rows} run(s) → ${path}`;
