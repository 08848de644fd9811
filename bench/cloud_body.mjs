// The authenticated transport's body handling against its floor, in the same run: a 3 MiB body
// into the request record (serialised, Base64) and a 3 MiB answer out of it (decoded into the
// response), through the page's own request function, against one btoa and one atob of the
// same bytes. Target: at most 2x.
// Usage: node --import tsx bench/cloud_body.mjs [rounds]
import { performance } from 'node:perf_hooks';
import { createCloud } from '../apps/corvane-ui/web/src/cloud/request.ts';
import { bytesToBase64 } from '../apps/corvane-ui/web/src/cloud/base64.ts';

const SIZE = 3 * 1024 * 1024;
const rounds = Number(process.argv[2] ?? 20);
const bytes = new Uint8Array(SIZE);
for (let i = 0; i < SIZE; i++) bytes[i] = (i * 2654435761) >>> 24;
const answerBase64 = bytesToBase64(bytes);

const cloud = createCloud({ origin: 'https://api.sendrel.test', storage: null, fetch: async () => { throw new Error('no direct requests'); } });
cloud.installTransport(async (record) => ({
  status: 200,
  headers: [{ name: 'content-type', value: 'application/octet-stream' }],
  // The record's body is taken as sent; the answer brings 3 MiB back.
  body_base64: record.body_base64 === null ? null : answerBase64,
  refresh: 'none',
}));
await cloud.session.establish({ kind: 'create-account', email: 'bench@example.com' });

// The floor: the binary strings made once, outside the timing; one btoa and one atob.
let binary = '';
for (let i = 0; i < SIZE; i += 8192) binary += String.fromCharCode(...bytes.subarray(i, i + 8192));

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const ours = [];
const floor = [];
for (let r = 0; r < rounds + 3; r++) {
  let t = performance.now();
  const { response } = await cloud.cloudRequest('/api/v2/account/avatar', { method: 'POST', body: bytes, headers: { 'content-type': 'image/png' } });
  if (response.body.length !== SIZE) throw new Error('wrong answer size');
  const oursMs = performance.now() - t;
  t = performance.now();
  const encoded = btoa(binary);
  const decoded = atob(encoded);
  if (decoded.length !== SIZE) throw new Error('wrong floor size');
  const floorMs = performance.now() - t;
  if (r >= 3) {
    ours.push(oursMs);
    floor.push(floorMs);
  }
}
const o = median(ours);
const f = median(floor);
console.log(`3 MiB body in and 3 MiB answer out: median ${o.toFixed(2)} ms; one btoa + one atob: ${f.toFixed(2)} ms; ratio ${(o / f).toFixed(2)} (target <= 2)`);
