import { describe, expect, test } from 'vitest';
import { filterRows, mergeRows, NO_FILTER, rowClock, type LogRow } from './log-rows';
import { assembleReport, renderReport, replyAddressValid, REPORT_SIZE_LIMIT, utf8Length, type ReportBundle } from './report';

const NOW = Date.parse('2026-05-01T12:00:00.000Z');
const HOUR = 3_600_000;

describe('merging and filtering', () => {
  const service = [
    { timestamp: '2026-05-01T11:00:00Z', level: 'warn', target: 'ipc', message: 'slow answer', raw: 'R1' },
    { timestamp: 'garbled', level: 'info', target: 'usb', message: 'undated', raw: 'R2' },
    { timestamp: '2026-05-01T10:00:00Z', level: 'error', target: 'ble', message: 'Bond lost', raw: 'R3' },
  ];
  const app = [
    { timestamp_ms: Date.parse('2026-05-01T11:00:00Z'), level: 'loud', target: 'page', message: 'same time as the warning' },
    { timestamp_ms: Date.parse('2026-05-01T09:00:00Z'), level: 'debug', target: 'page', message: 'oldest' },
  ];
  const rows = mergeRows(service, app);

  test('null times first, then by time; equal times keep service before app; unknown levels read info', () => {
    expect(rows.map((r) => [r.source, r.message, r.level, rowClock(r.timestampMs) === '—'])).toEqual([
      ['service', 'undated', 'info', true],
      ['app', 'oldest', 'debug', false],
      ['service', 'Bond lost', 'error', false],
      ['service', 'slow answer', 'warn', false],
      ['app', 'same time as the warning', 'info', false],
    ]);
    expect(rows[4]!.raw).toBe('same time as the warning');
  });

  test.each<[string, Partial<typeof NO_FILTER>, string[]]>([
    ['no filter', {}, ['undated', 'oldest', 'Bond lost', 'slow answer', 'same time as the warning']],
    ['warn and up', { minLevel: 'warn' }, ['Bond lost', 'slow answer']],
    ['app only', { source: 'app' }, ['oldest', 'same time as the warning']],
    ['query in the target, any case, trimmed', { query: '  BLE ' }, ['Bond lost']],
    ['query in the raw line', { query: 'r2' }, ['undated']],
    ['all three', { minLevel: 'info', source: 'service', query: 'o' }, ['Bond lost', 'slow answer']],
  ])('%s', (_name, filter, messages) => {
    expect(filterRows(rows, { ...NO_FILTER, ...filter }).map((r) => r.message)).toEqual(messages);
  });
});

const bundle = (patch: Partial<ReportBundle> = {}): ReportBundle => ({
  appVersion: '1.0.1',
  serviceVersion: null,
  channel: null,
  os: null,
  devices: [],
  rows: [],
  logsTruncated: false,
  warningsTruncated: false,
  failedCalls: [],
  generatedAtMs: NOW,
  ...patch,
});
const row = (hoursAgo: number, level: LogRow['level'], message: string, source: LogRow['source'] = 'service'): LogRow => ({
  source,
  timestampMs: NOW - hoursAgo * HOUR,
  level,
  target: 'quillmoor_corvaned',
  message,
  raw: message,
});

describe('report text', () => {
  test('an empty report names what is missing', () => {
    expect(renderReport(bundle())).toBe(
      [
        '── Quillmoor Corvane problem report ──',
        'Generated: 2026-05-01T12:00:00.000Z',
        'Assembled locally; nothing was uploaded automatically.',
        '',
        '[Versions]',
        'Corvane app: 1.0.1',
        'Background service: not reachable',
        'Update channel: unknown',
        'OS: unknown',
        '',
        '[Connected devices]',
        '- none connected',
        '',
        '[Logs — last 24 h, 0 entries, scrubbed]',
        '(no recent log entries)',
        '',
        '[Recent failed service requests — 0; name, error code and trace id only]',
        '(none)',
      ].join('\n'),
    );
  });

  test('devices, the day’s rows in time order, failed calls of the day; a 25-hour-old row is absent', () => {
    const text = renderReport(
      bundle({
        serviceVersion: '2.1.0',
        channel: 'beta',
        os: 'linux',
        devices: [
          { family: 'tallowmere', display_name: 'Desk', serial: 'TM-1', firmware_version: '2.4.1', connection: 'usb', battery_percent: 87 },
          { family: 'nimbo', display_name: 'Nimbo', serial: null, firmware_version: null, connection: 'ble', battery_percent: null },
        ],
        rows: [row(25, 'error', 'too old'), row(3, 'info', 'started'), row(1, 'warn', 'slow')],
        logsTruncated: true,
        warningsTruncated: true,
        failedCalls: [
          { method: 'keymap.get', code: 'timeout', trace: 'aa11', atMs: NOW - 26 * HOUR },
          { method: 'device.power', code: -32012, trace: 'bb22', atMs: NOW - HOUR },
        ],
      }),
    );
    expect(text).toContain('- tallowmere "Desk" serial=TM-1 firmware=2.4.1 transport=usb battery=87%\n- nimbo "Nimbo" serial=unset firmware=unknown transport=ble battery=n/a\n');
    expect(text).toContain(
      '[Logs — last 24 h, 2 entries, scrubbed; some older warnings and errors not read; other activity capped at the newest 500 service-log lines — older entries remain on disk]\n' +
        '2026-05-01T09:00:00.000Z [service] INFO quillmoor_corvaned: started\n' +
        '2026-05-01T11:00:00.000Z [service] WARN quillmoor_corvaned: slow\n\n' +
        '[Recent failed service requests — 1; name, error code and trace id only]\n' +
        '2026-05-01T11:00:00.000Z device.power code=-32012 trace=bb22',
    );
    expect(text).not.toContain('too old');
    expect(text).toMatch(/^Background service: 2\.1\.0$/m);
  });

  test('3 000 warnings of a day: the newest that fit, the rest counted, never over the limit', () => {
    const filler = 'x'.repeat(150) + 'é';
    const rows = Array.from({ length: 3000 }, (_, i) => row(23 - i * (23 / 3000), 'warn', `w${i} ${filler}`));
    rows.push(row(0.5, 'info', 'newest activity'));
    const text = renderReport(bundle({ rows }));
    expect(utf8Length(text)).toBeLessThanOrEqual(REPORT_SIZE_LIMIT);
    expect(new TextEncoder().encode(text).length).toBe(utf8Length(text));
    const kept = text.split('\n').filter((l) => l.includes(' WARN '));
    const heading = /\[Logs — last 24 h, (\d+) entries, scrubbed; (\d+) older entries left out to fit the 256 KB report limit — older entries remain on disk\]/.exec(text);
    expect(heading).not.toBeNull();
    const [taken, left] = [Number(heading![1]), Number(heading![2])];
    expect(taken).toBe(kept.length);
    expect(taken + left).toBe(3001);
    // Warnings rank before other activity, and the newest warnings are the ones kept, oldest first.
    expect(text).not.toContain('newest activity');
    expect(kept[0]).toContain(`w${3000 - kept.length} `);
    expect(kept[kept.length - 1]).toContain('w2999 ');
    // Nothing else would have fitted.
    expect(REPORT_SIZE_LIMIT - utf8Length(text)).toBeLessThan(512 + utf8Length(kept[0]!) + 1);
  });
});

describe('assembling', () => {
  test('asks the service for a day of warnings and recent lines; a failing service reads "not reachable"', async () => {
    const asked: unknown[] = [];
    const assembled = await assembleReport({
      tailServiceLogs: async (p) => {
        asked.push(p);
        throw new Error('daemon not connected');
      },
      tailAppLogs: async (n) => (n === undefined ? [{ timestamp_ms: NOW, level: 'info', target: 'page', message: 'hi' }] : []),
      hostOs: async () => 'linux',
      status: { kind: 'disconnected', reason: 'daemon not running' },
      devices: [{ device_id: 't', family: 'tallowmere', display_name: 'Desk', transport: 'ble', battery: { percent: 40, charging: true } }],
      failedCalls: () => [],
      appVersion: '1.0.1',
      now: () => NOW,
    });
    expect(asked).toEqual([{ maxAgeHours: 24, minLevel: 'warn', maxLines: 2000, recentLines: 500 }]);
    expect([assembled.serviceVersion, assembled.os, assembled.rows.map((r) => r.message), assembled.devices]).toEqual([
      null,
      'linux',
      ['hi'],
      [{ family: 'tallowmere', display_name: 'Desk', serial: null, firmware_version: null, connection: 'ble', battery_percent: 40 }],
    ]);
  });
});

test.each([
  ['a@b.c', true],
  ['  ada@example.co.uk ', true],
  ['a@b', false],
  ['@b.c', false],
  ['a@.c', false],
  ['a@b.', false],
  ['a@@b.c', false],
  ['a b@c.d', false],
  ['a@b@c.d', false],
  ['', false],
])('reply address %j is %s', (email, valid) => expect(replyAddressValid(email)).toBe(valid));
