// @vitest-environment node
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { request } from 'node:https';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { BACK_OFFICE_ORIGIN, createBackOfficeClient, RateLimitedError, releaseNotesPage, type Fetcher, type ProblemReport } from './back-office';
import { HttpAnswer, type HttpRequest } from './http';
import { releaseNotesProduct } from '../features/firmware/release-notes';

const standins = path.resolve(import.meta.dirname, '../../../../../tools/standins');

const answerWith = (status: number, body: string): Fetcher => async () => new HttpAnswer(status, [], new TextEncoder().encode(body));

const REPORT: ProblemReport = {
  description: 'Keys repeat',
  email: 'ada@example.com',
  install_id: '3f1c2f5e-2a65-4a0e-9d3c-7a1b2c3d4e5f',
  app_version: '1.0.1',
  daemon_version: '2.0.0',
  channel: 'stable',
  os: 'linux',
  devices: [{ family: 'tallowmere', display_name: 'Desk', serial: 'TM-1', firmware_version: '2.4.0', connection: 'usb', battery_percent: 80 }],
  report_text: '── Quillmoor Corvane problem report ──',
};

describe('the back-office answers as the page reads them', () => {
  const submitCases: [string, number, string, unknown][] = [
    ['201 with a numeric ticket', 201, '{"ticket_number":1042}', { ticket_number: 1042 }],
    ['200 with a numeric ticket', 200, '{"ticket_number":7}', { ticket_number: 7 }],
    ['200 with the ticket as text', 200, '{"ticket_number":"1042"}', new Error('report submit: malformed response')],
    ['200 without JSON', 200, '<html>', new Error('report submit: malformed response')],
    ['429', 429, '{}', new RateLimitedError()],
    ['500', 500, '{"ticket_number":1}', new Error('report submit failed: 500')],
    ['204', 204, '', new Error('report submit failed: 204')],
  ];
  test.each(submitCases)('submit: %s', async (_name, status, body, expected) => {
    const client = createBackOfficeClient(answerWith(status, body), 'https://bo.test');
    const result = client.submitProblemReport(REPORT);
    if (expected instanceof Error) {
      await expect(result).rejects.toThrow(expected.message);
      if (expected instanceof RateLimitedError) await expect(result).rejects.toBeInstanceOf(RateLimitedError);
    } else {
      await expect(result).resolves.toEqual(expected);
    }
  });

  const note = { version: '2.4.0', title: 'T', body_md: '- x', date: 'March 3, 2026' };
  const listCases: [string, number, string, unknown][] = [
    ['404 is no notes', 404, '{}', []],
    ['500 fails', 500, '{}', new Error('release-notes list failed: 500')],
    ['keeps only well-formed entries', 200, JSON.stringify({ entries: [note, { ...note, date: 3 }, null, 'x'] }), [note]],
    ['entries not a list', 200, '{"entries":{}}', []],
    ['not JSON', 200, 'nope', []],
  ];
  test.each(listCases)('release notes: %s', async (_name, status, body, expected) => {
    const client = createBackOfficeClient(answerWith(status, body), 'https://bo.test');
    const result = client.listReleaseNotes('tallowmere');
    if (expected instanceof Error) await expect(result).rejects.toThrow(expected.message);
    else await expect(result).resolves.toEqual(expected);
  });

  test('requests carry the addresses and headers the service expects', async () => {
    const seen: HttpRequest[] = [];
    const client = createBackOfficeClient(async (r) => {
      seen.push(r);
      return new HttpAnswer(201, [], new TextEncoder().encode('{"ticket_number":1}'));
    }, 'https://bo.test');
    await client.submitProblemReport(REPORT);
    await client.listReleaseNotes('tallowmere', 'beta & more');
    await client.listReleaseNotes('nimbo');
    expect(seen.map((r) => [r.method, r.url, r.headers])).toEqual([
      ['POST', 'https://bo.test/api/ingest/corvane-reports', [['Content-Type', 'application/json'], ['Accept', 'application/json']]],
      ['GET', 'https://bo.test/api/public/release-notes/tallowmere?channel=beta%20%26%20more', [['Accept', 'application/json']]],
      ['GET', 'https://bo.test/api/public/release-notes/nimbo', [['Accept', 'application/json']]],
    ]);
    expect(JSON.parse(new TextDecoder().decode(seen[0]!.body!))).toEqual(REPORT);
  });

  test('the base address is the build’s back-office host, the notes page the support site’s', () => {
    const cmake = readFileSync(path.join(import.meta.dirname, '../../../host/manifest/CMakeLists.txt'), 'utf8');
    const buildDefault = /set\(CORVANE_BACK_OFFICE_HOST "([^"]+)" CACHE/.exec(cmake)?.[1];
    expect(BACK_OFFICE_ORIGIN).toBe(`https://${process.env['CORVANE_BACK_OFFICE_HOST'] || buildDefault}`);
    expect(cmake).toContain('CORVANE_BACK_OFFICE_HOST=${CORVANE_BACK_OFFICE_HOST}');
    expect(releaseNotesPage('tallowmere')).toBe('https://support.quillmoor.com/release-notes/tallowmere');
  });
});

describe('against the back-office stand-in', () => {
  let dir: string;
  let standIn: { port: number; controlPort: number; close(): Promise<void> };
  let client: ReturnType<typeof createBackOfficeClient>;
  let toStandIn: Fetcher;
  const control = async (method: string, route: string, body?: unknown) => {
    const res = await fetch(`http://127.0.0.1:${standIn.controlPort}${route}`, { method, ...(body !== undefined ? { body: JSON.stringify(body) } : {}) });
    return res.json() as Promise<Record<string, unknown>>;
  };

  beforeAll(async () => {
    dir = mkdtempSync(path.join(tmpdir(), 'corvane-back-office-'));
    execFileSync('bash', [path.join(standins, 'make-test-ca.sh'), dir, 'api.ledgerhall.com']);
    const { startBackOfficeStandIn } = (await import(path.join(standins, 'back-office.mjs'))) as {
      startBackOfficeStandIn(o: { cert: Buffer; key: Buffer }): Promise<typeof standIn>;
    };
    standIn = await startBackOfficeStandIn({ cert: readFileSync(path.join(dir, 'server.pem')), key: readFileSync(path.join(dir, 'server.key')) });
    const ca = readFileSync(path.join(dir, 'ca.pem'));
    // The shell's connect-to rewrite: the service's host name, reached at the stand-in.
    toStandIn = (r) =>
      new Promise((resolve, reject) => {
        const url = new URL(r.url);
        const req = request(
          { host: '127.0.0.1', port: standIn.port, servername: url.hostname, ca, method: r.method, path: url.pathname + url.search, headers: Object.fromEntries(r.headers) },
          (res) => {
            const chunks: Buffer[] = [];
            res.on('data', (c: Buffer) => chunks.push(c));
            res.on('end', () => resolve(new HttpAnswer(res.statusCode ?? 0, [], new Uint8Array(Buffer.concat(chunks)))));
          },
        );
        req.on('error', reject);
        req.end(r.body ? Buffer.from(r.body) : undefined);
      });
    client = createBackOfficeClient(toStandIn, 'https://api.ledgerhall.com');
  });

  afterAll(async () => {
    await standIn?.close();
    rmSync(dir, { recursive: true, force: true });
  });

  test('tickets count from 1042; told answers come once each; the body is kept as sent', async () => {
    await expect(client.submitProblemReport(REPORT)).resolves.toEqual({ ticket_number: 1042 });
    const told: [string, string][] = [
      ['rate-limited', RateLimitedError.name],
      ['server-error', 'report submit failed: 500'],
      ['text-ticket', 'report submit: malformed response'],
      ['non-json', 'report submit: malformed response'],
    ];
    for (const [kind, failure] of told) {
      await control('POST', '/answer', { kind, times: 1 });
      const error = await client.submitProblemReport(REPORT).catch((e: Error) => e);
      expect([kind, error instanceof RateLimitedError ? RateLimitedError.name : (error as Error).message]).toEqual([kind, failure]);
    }
    await expect(client.submitProblemReport(REPORT)).resolves.toEqual({ ticket_number: 1044 });
    const state = await control('GET', '/state');
    expect(state['reports']).toEqual([REPORT, REPORT, REPORT]);
  });

  test('a report missing a key or with a wrong header is refused', async () => {
    const { install_id: _dropped, ...partial } = REPORT;
    await expect(client.submitProblemReport(partial as ProblemReport)).rejects.toThrow('report submit failed: 400');
    const withAccept = (accept: string) =>
      createBackOfficeClient((r) => toStandIn({ ...r, headers: r.headers.map(([n, v]) => [n, n === 'Accept' ? accept : v] as const) }), 'https://api.ledgerhall.com');
    await expect(withAccept('*/*').submitProblemReport(REPORT)).rejects.toThrow('report submit failed: 406');
  });

  test('release notes of a known family, a channel, and an unknown family', async () => {
    const every = await client.listReleaseNotes('tallowmere');
    const stable = await client.listReleaseNotes('tallowmere', 'stable');
    expect(every[0]).toEqual({ version: '2.4.0', title: 'Smoother knob', body_md: '- The knob reports finer steps.\n- Bluetooth reconnects faster.', date: 'March 3, 2026' });
    expect([every.map((n) => n.version), stable.map((n) => n.version)]).toEqual([['2.4.0', '2.5.0-beta.1', '2.3.1'], ['2.4.0', '2.3.1']]);
    await expect(client.listReleaseNotes('stapler')).resolves.toEqual([]);
  });

  test('every product the firmware pages ask for is one the stand-in publishes', async () => {
    const products = ['tallowmere', 'smart-hearthdeck', 'marrowin', 'nimbo'].map(releaseNotesProduct);
    const statuses = await Promise.all(
      products.map(async (product) => [product, (await toStandIn({ method: 'GET', url: `https://api.ledgerhall.com/api/public/release-notes/${product}`, headers: [], body: null })).status]),
    );
    expect(statuses).toEqual(products.map((product) => [product, 200]));
  });
});
