// The problem report: what is gathered on this computer, the plain text made of it (never over
// the size limit, warnings and newer rows first), and the body sent to support.
import type { DaemonStatus, DeviceRecord } from '../../app/daemon-seam';
import type { CallFailure } from '../../daemon/failures';
import type { ProblemReport, ReportDevice } from '../../host/back-office';
import { utf8Length } from '../device-live/drafts/draft-fill';
import { levelRank, mergeRows, type LogRow } from './log-rows';

export { utf8Length };

export const REPORT_WINDOW_HOURS = 24;
export const REPORT_RECENT_LINES = 500;
export const REPORT_WARN_LINES = 2000;
export const REPORT_SIZE_LIMIT = 262_144;
export const REPORT_SLACK_BYTES = 512;
export const RECENT_FAILURES = 20;

export interface ReportBundle {
  appVersion: string;
  serviceVersion: string | null;
  channel: string | null;
  os: string | null;
  devices: ReportDevice[];
  rows: LogRow[];
  logsTruncated: boolean;
  warningsTruncated: boolean;
  failedCalls: CallFailure[];
  generatedAtMs: number;
}

const iso = (ms: number) => new Date(ms).toISOString();
const isWarning = (row: LogRow) => levelRank(row.level) >= levelRank('warn');

function deviceLine(d: ReportDevice): string {
  return [
    `- ${d.family} "${d.display_name}"`,
    `serial=${d.serial ?? 'unset'}`,
    `firmware=${d.firmware_version ?? 'unknown'}`,
    `transport=${d.connection ?? 'unknown'}`,
    `battery=${d.battery_percent === null ? 'n/a' : `${d.battery_percent}%`}`,
  ].join(' ');
}

export function logLine(row: LogRow): string {
  return `${row.timestampMs === null ? '—' : iso(row.timestampMs)} [${row.source}] ${row.level.toUpperCase()} ${row.target}: ${row.message}`;
}

export function renderReport(bundle: ReportBundle): string {
  const cutoff = bundle.generatedAtMs - REPORT_WINDOW_HOURS * 3_600_000;
  const rows = bundle.rows.filter((r) => r.timestampMs !== null && r.timestampMs >= cutoff);
  const calls = bundle.failedCalls.filter((c) => c.atMs >= cutoff);

  const header = [
    '── Quillmoor Corvane problem report ──',
    `Generated: ${iso(bundle.generatedAtMs)}`,
    'Assembled locally; nothing was uploaded automatically.',
    '',
    '[Versions]',
    `Corvane app: ${bundle.appVersion}`,
    `Background service: ${bundle.serviceVersion ?? 'not reachable'}`,
    `Update channel: ${bundle.channel ?? 'unknown'}`,
    `OS: ${bundle.os ?? 'unknown'}`,
    '',
    '[Connected devices]',
    ...(bundle.devices.length > 0 ? bundle.devices.map(deviceLine) : ['- none connected']),
    '',
  ];
  const footer = [
    '',
    `[Recent failed service requests — ${calls.length}; name, error code and trace id only]`,
    ...(calls.length > 0 ? calls.map((c) => `${iso(c.atMs)} ${c.method} code=${c.code} trace=${c.trace}`) : ['(none)']),
  ];

  // Warnings and errors first, then newer before older; every row whose line still fits is taken.
  let budget = REPORT_SIZE_LIMIT - utf8Length(header.join('\n')) - utf8Length(footer.join('\n')) - REPORT_SLACK_BYTES;
  const lines = rows.map(logLine);
  const ranking = rows.map((_, i) => i);
  ranking.sort((a, b) => Number(isWarning(rows[b]!)) - Number(isWarning(rows[a]!)) || rows[b]!.timestampMs! - rows[a]!.timestampMs! || b - a);
  const taken = new Uint8Array(rows.length);
  let takenCount = 0;
  for (const i of ranking) {
    const cost = utf8Length(lines[i]!) + 1;
    if (cost <= budget) {
      budget -= cost;
      taken[i] = 1;
      takenCount++;
    }
  }
  const leftOut = rows.length - takenCount;

  const parts: string[] = [];
  if (bundle.warningsTruncated) parts.push('some older warnings and errors not read');
  if (bundle.logsTruncated) parts.push(`other activity capped at the newest ${REPORT_RECENT_LINES} service-log lines`);
  if (leftOut > 0) {
    parts.push(`${leftOut} ${leftOut === 1 ? 'older entry' : 'older entries'} left out to fit the ${REPORT_SIZE_LIMIT / 1024} KB report limit`);
  }
  const note = parts.length > 0 ? `; ${parts.join('; ')} — older entries remain on disk` : '';
  const heading = `[Logs — last ${REPORT_WINDOW_HOURS} h, ${takenCount} entries, scrubbed${note}]`;
  // The rows are in time order already, so the taken ones print in that order.
  const body = lines.filter((_, i) => taken[i] === 1);
  return [...header, heading, ...(body.length > 0 ? body : ['(no recent log entries)']), ...footer].join('\n');
}

export function reportDevice(device: DeviceRecord): ReportDevice {
  const percent = device.battery?.percent;
  return {
    family: device.family,
    display_name: device.display_name ?? '',
    serial: device.serial ?? null,
    firmware_version: device.firmware_version ?? null,
    connection: device.transport ?? null,
    battery_percent: typeof percent === 'number' && Number.isFinite(percent) ? percent : null,
  };
}

export interface AssembleDeps {
  tailServiceLogs(params: Record<string, unknown>): Promise<unknown>;
  tailAppLogs(maxLines?: number): Promise<unknown>;
  hostOs(): Promise<unknown>;
  status: DaemonStatus | null;
  devices: readonly DeviceRecord[];
  failedCalls(): CallFailure[];
  appVersion: string;
  now(): number;
}

const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

export async function assembleReport(deps: AssembleDeps): Promise<ReportBundle> {
  const [service, app, os] = await Promise.all([
    deps
      .tailServiceLogs({ maxAgeHours: REPORT_WINDOW_HOURS, minLevel: 'warn', maxLines: REPORT_WARN_LINES, recentLines: REPORT_RECENT_LINES })
      .catch(() => null),
    deps.tailAppLogs().catch(() => []),
    deps.hostOs().catch(() => null),
  ]);
  const tail = (service ?? {}) as { entries?: unknown; tail_truncated?: unknown; recent_truncated?: unknown };
  const connected = deps.status?.kind === 'connected' ? deps.status : null;
  return {
    appVersion: deps.appVersion,
    serviceVersion: connected?.daemon_version ?? null,
    channel: connected?.channel ?? null,
    os: typeof os === 'string' ? os : null,
    devices: deps.devices.map(reportDevice),
    rows: mergeRows(list(tail.entries), list(app)),
    logsTruncated: tail.recent_truncated === true,
    warningsTruncated: tail.tail_truncated === true,
    failedCalls: deps.failedCalls(),
    generatedAtMs: deps.now(),
  };
}

/** Support's reply address: no white space, one at sign with text before it, and a dot with text on both sides after it. */
export function replyAddressValid(email: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email.trim());
}

export function problemReport(fields: { description: string; email: string; installId: string | null; bundle: ReportBundle; text: string }): ProblemReport {
  return {
    description: fields.description.trim(),
    email: fields.email.trim(),
    install_id: fields.installId ?? 'unknown',
    app_version: fields.bundle.appVersion,
    daemon_version: fields.bundle.serviceVersion,
    channel: fields.bundle.channel,
    os: fields.bundle.os,
    devices: fields.bundle.devices,
    report_text: fields.text,
  };
}
