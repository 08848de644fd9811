// The crash-report ingest service's stand-in: HTTPS on 127.0.0.1 with a certificate from
// make-test-ca.sh, taking events the way the host's crash-report client sends them.
//
//   node crash-ingest.mjs --cert FILE --key FILE --ingest-key HEX32 --project DIGITS [--faults FILE] [--port N]
//
// POST /ingest/<project>/events, header "X-Corvane-Ingest-Key: <key>", body one JSON event object
// with a 32-hex "event_id". Answers 200 {"id": event_id}; 401 for a missing or wrong key; 404 for
// another path or project; 405 for another method; 400 for a body that is not such an object.
// Prints {"event":"ready","port":N}, then {"event":"request","status":S} for every request and
// {"event":"accepted","body":{...}} for every event taken. When the faults file holds
// {"status": 429|503|...}, every request is answered with that status and nothing is taken.
// Stops on SIGTERM or SIGINT.
import { readFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { parseArgs } from 'node:util';

const { values } = parseArgs({
  options: {
    cert: { type: 'string' },
    key: { type: 'string' },
    'ingest-key': { type: 'string' },
    project: { type: 'string' },
    faults: { type: 'string' },
    port: { type: 'string', default: '0' },
  },
});

const print = (line) => process.stdout.write(JSON.stringify(line) + '\n');

function fault() {
  if (!values.faults) return null;
  try {
    return JSON.parse(readFileSync(values.faults, 'utf8')).status ?? null;
  } catch {
    return null;
  }
}

function eventOf(text) {
  try {
    const body = JSON.parse(text);
    const isObject = body !== null && typeof body === 'object' && !Array.isArray(body);
    return isObject && typeof body.event_id === 'string' && /^[0-9a-f]{32}$/.test(body.event_id) ? body : null;
  } catch {
    return null;
  }
}

const server = createServer({ cert: readFileSync(values.cert), key: readFileSync(values.key) }, (req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => {
    const answer = (status, body = {}) => {
      print({ event: 'request', status });
      res.writeHead(status, { 'content-type': 'application/json' });
      res.end(JSON.stringify(body));
    };
    const path = new URL(req.url, 'https://ingest').pathname;
    const forced = fault();
    if (forced) return answer(forced, { error: 'told to refuse' });
    if (path !== `/ingest/${values.project}/events`) return answer(404, { error: 'no such project' });
    if (req.method !== 'POST') return answer(405, { error: 'POST only' });
    if (req.headers['x-corvane-ingest-key'] !== values['ingest-key']) return answer(401, { error: 'bad key' });
    const event = eventOf(Buffer.concat(chunks).toString('utf8'));
    if (!event) return answer(400, { error: 'not an event' });
    print({ event: 'accepted', body: event });
    return answer(200, { id: event.event_id });
  });
});
server.listen(Number(values.port), '127.0.0.1', () => print({ event: 'ready', port: server.address().port }));
for (const signal of ['SIGTERM', 'SIGINT']) process.on(signal, () => server.close(() => process.exit(0)));
