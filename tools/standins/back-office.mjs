// The Ledgerhall back-office service's stand-in: HTTPS on 127.0.0.1 with a certificate from
// make-test-ca.sh, taking problem reports and serving release notes, with a plain-HTTP control
// channel on its own port.
//
// Usage: node back-office.mjs --cert FILE --key FILE [--port N] [--control-port N]
// Prints one JSON line {"event":"ready","port":..,"control_port":..}, then one line per request.
//
//   POST /api/ingest/corvane-reports      both Content-Type and Accept "application/json" and a
//                                         body with every report key of the right type → 201
//                                         {ticket_number} from 1042 up; 415/406/400 otherwise
//   GET /api/public/release-notes/<family>[?channel=C]   {entries}; 404 for an unknown family
//
// Control: GET /state {reports, requests, next_ticket}; POST /answer {kind, times?} makes the next
// `times` report submissions (all when absent) answer "text-ticket" (200 with the ticket as
// text), "rate-limited" (429), "server-error" (500) or "non-json" (200 with an HTML body);
// DELETE /answer clears it; POST /release-notes {family, entries} sets a family's notes;
// POST /reset forgets everything.
import { readFileSync } from 'node:fs';
import { createServer as createHttpServer } from 'node:http';
import { createServer } from 'node:https';
import { parseArgs } from 'node:util';

const FIRST_TICKET = 1042;

const DEMO_NOTES = {
  tallowmere: [
    { version: '2.4.0', title: 'Smoother knob', body_md: '- The knob reports finer steps.\n- Bluetooth reconnects faster.', date: 'March 3, 2026', channel: 'stable' },
    { version: '2.5.0-beta.1', title: 'Drum colours', body_md: '- Timer and wordometer drums take custom colours.', date: 'April 9, 2026', channel: 'beta' },
    { version: '2.3.1', title: 'Fixes', body_md: '- A stuck key after sleep no longer repeats.', date: 'January 20, 2026', channel: 'stable' },
  ],
  nimbo: [{ version: '1.8.2', title: 'Battery estimate', body_md: '- The battery estimate settles sooner.', date: 'February 11, 2026', channel: 'stable' }],
  marrowin: [],
  'smart-hearthdeck': [],
};

// Each key of a report and the types its value may have.
const REPORT_KEYS = {
  description: ['string'],
  email: ['string'],
  install_id: ['string'],
  app_version: ['string'],
  daemon_version: ['string', 'null'],
  channel: ['string', 'null'],
  os: ['string', 'null'],
  devices: ['array'],
  report_text: ['string'],
};
const DEVICE_KEYS = {
  family: ['string'],
  display_name: ['string'],
  serial: ['string', 'null'],
  firmware_version: ['string', 'null'],
  connection: ['string', 'null'],
  battery_percent: ['number', 'null'],
};

const typeOf = (v) => (v === null ? 'null' : Array.isArray(v) ? 'array' : typeof v);

function wrongKeys(value, keys) {
  if (typeOf(value) !== 'object') return ['(not an object)'];
  const wrong = Object.entries(keys)
    .filter(([key, types]) => !Object.hasOwn(value, key) || !types.includes(typeOf(value[key])))
    .map(([key]) => key);
  return wrong.concat(Object.keys(value).filter((key) => !Object.hasOwn(keys, key)));
}

/** The keys of a report body that are missing, of the wrong type or unknown. */
export function reportProblems(body) {
  const problems = wrongKeys(body, REPORT_KEYS);
  if (problems.length === 0) {
    body.devices.forEach((device, i) => {
      for (const key of wrongKeys(device, DEVICE_KEYS)) problems.push(`devices[${i}].${key}`);
    });
  }
  return problems;
}

function freshState() {
  return {
    nextTicket: FIRST_TICKET,
    reports: [],
    requests: [],
    answer: null, // {kind, times}
    notes: structuredClone(DEMO_NOTES),
  };
}

let state = freshState();
// Request lines go to standard output only when run as a program.
let logRequests = false;

function readText(req) {
  return new Promise((resolve) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
  });
}

function parseJson(text) {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

function takeAnswer() {
  const answer = state.answer;
  if (!answer) return null;
  if (answer.times !== null) {
    answer.times -= 1;
    if (answer.times <= 0) state.answer = null;
  }
  return answer.kind;
}

function submit(req, text, reply) {
  const type = (req.headers['content-type'] ?? '').split(';')[0].trim().toLowerCase();
  if (type !== 'application/json') return reply(415, { error: 'Content-Type must be application/json' });
  if ((req.headers.accept ?? '').trim().toLowerCase() !== 'application/json') return reply(406, { error: 'Accept must be application/json' });
  const body = parseJson(text);
  const problems = reportProblems(body);
  if (problems.length > 0) return reply(400, { error: 'invalid report', fields: problems });
  const told = takeAnswer();
  if (told === 'rate-limited') return reply(429, { error: 'too many reports' });
  if (told === 'server-error') return reply(500, { error: 'ingest unavailable' });
  if (told === 'non-json') return reply(200, '<html><body>maintenance</body></html>', 'text/html');
  const ticket = state.nextTicket++;
  state.reports.push(body);
  if (told === 'text-ticket') return reply(200, { ticket_number: String(ticket) });
  return reply(201, { ticket_number: ticket });
}

function releaseNotes(family, channel, reply) {
  const notes = Object.hasOwn(state.notes, family) ? state.notes[family] : null;
  if (!notes) return reply(404, { error: 'unknown family' });
  const shown = channel ? notes.filter((n) => (n.channel ?? 'stable') === channel || (n.channel ?? 'stable') === 'stable') : notes;
  return reply(200, { entries: shown.map(({ channel: _channel, ...entry }) => entry) });
}

function handle(req, res) {
  void readText(req).then((text) => {
    const url = new URL(req.url, 'https://back-office');
    const reply = (status, value, type = 'application/json') => {
      state.requests.push({ method: req.method, path: url.pathname + url.search, status });
      if (logRequests) process.stdout.write(JSON.stringify({ event: 'request', method: req.method, path: url.pathname, status }) + '\n');
      res.writeHead(status, { 'content-type': type });
      res.end(typeof value === 'string' ? value : JSON.stringify(value));
    };
    if (url.pathname === '/api/ingest/corvane-reports') {
      return req.method === 'POST' ? submit(req, text, reply) : reply(405, { error: 'POST only' });
    }
    const notes = /^\/api\/public\/release-notes\/([^/]+)$/.exec(url.pathname);
    if (notes) {
      if (req.method !== 'GET') return reply(405, { error: 'GET only' });
      return releaseNotes(decodeURIComponent(notes[1]), url.searchParams.get('channel'), reply);
    }
    return reply(404, { error: 'not found' });
  });
}

const ANSWER_KINDS = ['text-ticket', 'rate-limited', 'server-error', 'non-json'];

const control = {
  'GET /state': () => ({ reports: state.reports, requests: state.requests, next_ticket: state.nextTicket }),
  'POST /answer': (body) => {
    if (!ANSWER_KINDS.includes(body.kind)) throw new Error(`kind must be one of ${ANSWER_KINDS.join(', ')}`);
    const times = body.times === undefined ? null : Number(body.times);
    if (times !== null && !(Number.isInteger(times) && times > 0)) throw new Error('times must be a positive whole number');
    state.answer = { kind: body.kind, times };
    return {};
  },
  'DELETE /answer': () => {
    state.answer = null;
    return {};
  },
  'POST /release-notes': (body) => {
    if (typeof body.family !== 'string' || !Array.isArray(body.entries)) throw new Error('family and entries are required');
    state.notes[body.family] = body.entries;
    return {};
  },
  'POST /reset': () => {
    state = freshState();
    return {};
  },
};

function handleControl(req, res) {
  const reply = (status, value) => res.writeHead(status, { 'content-type': 'application/json' }).end(JSON.stringify(value) + '\n');
  const host = (req.headers.host ?? '').toLowerCase().replace(/:[0-9]*$/, '');
  if (req.headers.origin !== undefined || !['127.0.0.1', 'localhost', '[::1]'].includes(host)) {
    req.resume();
    return reply(403, { error: 'the control channel takes no requests from web pages' });
  }
  const op = control[`${req.method} ${new URL(req.url, 'http://x').pathname}`];
  if (!op) {
    req.resume();
    return reply(404, { error: 'no such control operation' });
  }
  void readText(req).then((text) => {
    const body = text === '' ? {} : parseJson(text);
    try {
      if (body === undefined || typeOf(body) !== 'object') throw new Error('the body must be a JSON object');
      reply(200, { ok: true, ...op(body) });
    } catch (e) {
      reply(400, { error: e.message });
    }
  });
}

function listen(server, port) {
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server.address().port)));
}

export async function startBackOfficeStandIn({ cert, key, port = 0, controlPort = 0 }) {
  state = freshState();
  const server = createServer({ cert, key }, handle);
  const controlServer = createHttpServer(handleControl);
  const [p, c] = await Promise.all([listen(server, port), listen(controlServer, controlPort)]);
  return {
    port: p,
    controlPort: c,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        controlServer.closeAllConnections?.();
        server.close(() => controlServer.close(() => resolve()));
      }),
  };
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const { values } = parseArgs({
    options: { cert: { type: 'string' }, key: { type: 'string' }, port: { type: 'string' }, 'control-port': { type: 'string' } },
  });
  if (!values.cert || !values.key) {
    process.stderr.write('usage: back-office.mjs --cert FILE --key FILE [--port N] [--control-port N]\n');
    process.exit(2);
  }
  logRequests = true;
  const standIn = await startBackOfficeStandIn({
    cert: readFileSync(values.cert),
    key: readFileSync(values.key),
    port: Number(values.port ?? 0),
    controlPort: Number(values['control-port'] ?? 0),
  });
  process.stdout.write(JSON.stringify({ event: 'ready', port: standIn.port, control_port: standIn.controlPort }) + '\n');
  for (const signal of ['SIGTERM', 'SIGINT']) process.on(signal, () => void standIn.close().then(() => process.exit(0)));
}
