// A loopback HTTPS server that stands in for the cloud and back-office services in tests of the
// host's HTTP plug-in. Usage: node https-standin.mjs CERT KEY
// Prints "listening PORT" once ready and stops when its standard input closes.
//   GET|POST /echo      -> 200, JSON {method, path, cookie, xTest, body}
//   GET /cookies/set    -> 200 with two Set-Cookie headers
//   GET /cookies/show   -> 200, the Cookie header it received (or nothing)
//   GET /redirect       -> 302 to /echo
import { readFileSync } from 'node:fs';
import { createServer } from 'node:https';

const [cert, key] = process.argv.slice(2);
const server = createServer({ cert: readFileSync(cert), key: readFileSync(key) }, (req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => {
    const path = new URL(req.url, 'https://standin').pathname;
    if (path === '/echo') {
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify({
        method: req.method,
        path: req.url,
        cookie: req.headers.cookie ?? null,
        xTest: req.headers['x-test'] ?? null,
        body: Buffer.concat(chunks).toString('utf8'),
      }));
    } else if (path === '/cookies/set') {
      res.setHeader('set-cookie', ['session=s3cr3t-session; Path=/; Secure; HttpOnly', 'theme=dark; Path=/']);
      res.writeHead(200, { 'content-type': 'text/plain' });
      res.end('set');
    } else if (path === '/cookies/show') {
      res.writeHead(200, { 'content-type': 'text/plain' });
      res.end(req.headers.cookie ?? '');
    } else if (path === '/redirect') {
      res.writeHead(302, { location: '/echo' });
      res.end();
    } else {
      res.writeHead(404);
      res.end();
    }
  });
});
server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`listening ${server.address().port}\n`);
});
process.stdin.on('end', () => server.close(() => process.exit(0)));
process.stdin.resume();
