// The update feed's stand-in: serves a feed folder over HTTPS on 127.0.0.1 (the release
// descriptions at /corvane/<channel>/manifest.json and /corvane/<channel>/versions/<v>/manifest.json,
// the archives wherever the descriptions point), with a certificate from make-test-ca.sh for the
// feed's host name.
//
//   node update-feed.mjs --cert FILE --key FILE --root DIR [--port N]
//
// Prints {"event":"ready","port":N}, then {"event":"request","path":"/corvane/…"} as each request
// arrives. Stops on SIGTERM or SIGINT.
// Faults come from DIR/faults.json, read at every request: {"<path>": fault}, where a fault is
// {"status": 404|503|…}, {"mode": "chunked"} (no Content-Length), {"mode": "cut", "after": N}
// (Content-Length announced, the connection closed after N bytes) or {"mode": "trickle",
// "chunk": N, "interval_ms": M} (N bytes every M ms).
import { existsSync, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:https';
import { join, normalize, sep } from 'node:path';
import { parseArgs } from 'node:util';

function faultsOf(root) {
  try {
    return JSON.parse(readFileSync(join(root, 'faults.json'), 'utf8'));
  } catch {
    return {};
  }
}

// The file under `root` that a request path names, or null; nothing outside `root` is served.
function fileFor(root, path) {
  let decoded;
  try {
    decoded = decodeURIComponent(path);
  } catch {
    return null;
  }
  if (decoded.includes('\0') || decoded.split('/').includes('..')) return null;
  const file = normalize(join(root, decoded));
  if (!file.startsWith(normalize(root) + sep) || file.endsWith(`${sep}faults.json`)) return null;
  return existsSync(file) && statSync(file).isFile() ? file : null;
}

function contentType(file) {
  if (file.endsWith('.json')) return 'application/json';
  if (file.endsWith('.tar.gz') || file.endsWith('.tgz')) return 'application/gzip';
  return 'application/octet-stream';
}

const printRequest = (path) => process.stdout.write(JSON.stringify({ event: 'request', path }) + '\n');

function serve(root, onRequest, req, res) {
  const path = new URL(req.url, 'https://feed').pathname;
  onRequest(path);
  const fault = faultsOf(root)[path] ?? {};
  const file = req.method === 'GET' ? fileFor(root, path) : null;
  if (fault.status || !file) {
    res.writeHead(fault.status ?? (req.method === 'GET' ? 404 : 405), { 'content-type': 'text/plain' });
    res.end('not here\n');
    return;
  }
  const body = readFileSync(file);
  const headers = { 'content-type': contentType(file) };
  if (fault.mode === 'chunked') {
    res.writeHead(200, headers);  // no Content-Length: Node sends it chunked
    const half = Math.floor(body.length / 2);
    res.write(body.subarray(0, half));
    res.end(body.subarray(half));
  } else if (fault.mode === 'cut') {
    res.writeHead(200, { ...headers, 'content-length': String(body.length) });
    res.write(body.subarray(0, Math.min(fault.after ?? Math.floor(body.length / 2), body.length - 1)), () =>
      res.socket?.destroy(),
    );
  } else if (fault.mode === 'trickle') {
    res.writeHead(200, { ...headers, 'content-length': String(body.length) });
    const chunk = Math.max(1, fault.chunk ?? 1024);
    let at = 0;
    const next = () => {
      if (res.destroyed) return;
      const part = body.subarray(at, at + chunk);
      at += part.length;
      if (at >= body.length) res.end(part);
      else res.write(part, () => setTimeout(next, fault.interval_ms ?? 50));
    };
    next();
  } else {
    res.writeHead(200, { ...headers, 'content-length': String(body.length) });
    res.end(body);
  }
}

// `onRequest` sees each request's path (by default printed as a request line).
export async function startUpdateFeed({ cert, key, root, port = 0, onRequest = printRequest }) {
  const server = createServer({ cert, key }, (req, res) => serve(root, onRequest, req, res));
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  return {
    port: server.address().port,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };
}

async function main() {
  const { values } = parseArgs({
    options: { cert: { type: 'string' }, key: { type: 'string' }, root: { type: 'string' }, port: { type: 'string' } },
  });
  if (!values.cert || !values.key || !values.root) {
    process.stderr.write('usage: update-feed.mjs --cert FILE --key FILE --root DIR [--port N]\n');
    process.exit(2);
  }
  const feed = await startUpdateFeed({
    cert: readFileSync(values.cert),
    key: readFileSync(values.key),
    root: values.root,
    port: Number(values.port ?? 0),
  });
  process.stdout.write(JSON.stringify({ event: 'ready', port: feed.port }) + '\n');
  const stop = () => feed.close().then(() => process.exit(0));
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}

if (import.meta.url === `file://${process.argv[1]}`) main();
