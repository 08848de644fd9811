// The problem report and the log viewer against their floor, in the same run: renderReport of
// 3 500 rows of 200 bytes, and the viewer's merge and filter of 1 000 rows, each against a plain
// join of the same lines. Target: at most 10x.
// Usage: node --import tsx bench/report.mjs [rounds]   (exits 1 when a ratio is over the target)
import { performance } from 'node:perf_hooks';
import { filterRows, mergeRows, serviceRow } from '../apps/corvane-ui/web/src/features/diagnostics/log-rows.ts';
import { logLine, renderReport } from '../apps/corvane-ui/web/src/features/diagnostics/report.ts';

const TARGET = 10;
const rounds = Number(process.argv[2] ?? 30);
const NOW = Date.parse('2026-05-01T12:00:00Z');
const LEVELS = ['trace', 'debug', 'info', 'warn', 'error'];

function serviceEntry(i, count) {
  const timestamp = new Date(NOW - (count - i) * 20_000).toISOString();
  const level = LEVELS[i % LEVELS.length];
  const message = `request ${i} ` + 'x'.repeat(200 - 60);
  return { timestamp, level, target: 'quillmoor_corvaned::ipc', message, raw: `${timestamp} ${level.toUpperCase()} ${message}` };
}

const reportEntries = Array.from({ length: 3500 }, (_, i) => serviceEntry(i, 3500));
const reportRows = reportEntries.map(serviceRow);
const bundle = {
  appVersion: '1.0.1',
  serviceVersion: '2.1.0',
  channel: 'stable',
  os: 'linux',
  devices: [{ family: 'tallowmere', display_name: 'Desk', serial: 'TM-1', firmware_version: '2.4.1', connection: 'usb', battery_percent: 87 }],
  rows: reportRows,
  logsTruncated: false,
  warningsTruncated: false,
  failedCalls: [],
  generatedAtMs: NOW,
};
const reportLines = reportRows.map(logLine);

const viewerService = Array.from({ length: 500 }, (_, i) => serviceEntry(i * 2, 1000));
const viewerApp = Array.from({ length: 500 }, (_, i) => ({ timestamp_ms: NOW - (1000 - i * 2 - 1) * 20_000, level: 'info', target: 'page', message: `app ${i} ` + 'y'.repeat(140) }));
const viewerLines = [...viewerService.map((e) => e.raw), ...viewerApp.map((e) => e.message)];
const filter = { minLevel: 'info', source: 'all', query: 'request 9' };

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function measure(work, floor) {
  const ours = [];
  const base = [];
  for (let r = 0; r < rounds + 3; r++) {
    let t = performance.now();
    work();
    const oursMs = performance.now() - t;
    t = performance.now();
    floor();
    const floorMs = performance.now() - t;
    if (r >= 3) {
      ours.push(oursMs);
      base.push(floorMs);
    }
  }
  return [median(ours), median(base)];
}

let sink = 0;
const results = [
  ['renderReport of 3 500 rows', ...measure(() => (sink += renderReport(bundle).length), () => (sink += reportLines.join('\n').length))],
  ['viewer merge + filter of 1 000 rows', ...measure(() => (sink += filterRows(mergeRows(viewerService, viewerApp), filter).length), () => (sink += viewerLines.join('\n').length))],
];
let over = false;
for (const [name, ours, floor] of results) {
  const ratio = ours / floor;
  if (ratio > TARGET) over = true;
  console.log(`${name}: median ${ours.toFixed(3)} ms; plain join of the same lines: ${floor.toFixed(3)} ms; ratio ${ratio.toFixed(2)} (target <= ${TARGET})`);
}
if (sink === 0) console.log('');
process.exit(over ? 1 : 0);
