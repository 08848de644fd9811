// The release signer's stand-in: a minisign key pair made for each run and minisign-format
// signatures made with node:crypto, so that tests and the demo feed can sign what they serve.
//
//   node sign-release.mjs keygen DIR
//       writes DIR/release.pub (the minisign public key file) and DIR/release-key.json (the
//       secret key, for this run only); prints {"pubkey": Base64 of release.pub, "key_id"}
//   node sign-release.mjs sign DIR FILE [--legacy] [--trusted-comment TEXT]
//       writes FILE.minisig; prints {"signature": Base64 of FILE.minisig}. "ED" (the file's
//       BLAKE2b-512 hash signed) unless --legacy asks for "Ed" (the file itself signed).
//   node sign-release.mjs pack FOLDER ARCHIVE
//       ARCHIVE, a release archive (gzip-compressed tar) of what FOLDER holds, each entry named
//       from the folder's top (the unpacker refuses the bare "./" entry of `tar -C FOLDER .`)
//   node sign-release.mjs demo-feed DIR HOST
//       DIR/feed, a feed folder for the update feed stand-in (signed release archives and
//       descriptions for every channel and for the versions a rollback asks for, see README.md),
//       signed with a key pair kept in DIR/key; prints {"pubkey", "key_id"}
import { createHash, createPrivateKey, generateKeyPairSync, randomBytes, sign } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';

const b64 = (bytes) => Buffer.from(bytes).toString('base64');
const keyIdText = (id) => Buffer.from(id).reverse().toString('hex').toUpperCase();

export function makeKeyPair() {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const keyId = randomBytes(8);
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  const pubFile =
    `untrusted comment: minisign public key ${keyIdText(keyId)}\n` +
    `${b64(Buffer.concat([Buffer.from('Ed'), keyId, raw]))}\n`;
  return { keyId, privateKey, pubFile, pubkey: b64(pubFile) };
}

// The text of a minisign signature file for `data`.
export function signatureFile({ keyId, privateKey }, data, { legacy = false, trustedComment } = {}) {
  const comment = trustedComment ?? `timestamp:${Math.floor(Date.now() / 1000)}\tfile:release`;
  const signed = legacy ? data : createHash('blake2b512').update(data).digest();
  const signature = sign(null, signed, privateKey);
  const global = sign(null, Buffer.concat([signature, Buffer.from(comment)]), privateKey);
  return (
    'untrusted comment: signature from the release signer stand-in\n' +
    `${b64(Buffer.concat([Buffer.from(legacy ? 'Ed' : 'ED'), keyId, signature]))}\n` +
    `trusted comment: ${comment}\n` +
    `${b64(global)}\n`
  );
}

function saveKey(dir, pair) {
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, 'release.pub'), pair.pubFile);
  writeFileSync(
    join(dir, 'release-key.json'),
    JSON.stringify({ key_id: pair.keyId.toString('hex'), secret: pair.privateKey.export({ format: 'pem', type: 'pkcs8' }) }),
    { mode: 0o600 },
  );
}

function loadKey(dir) {
  const saved = JSON.parse(readFileSync(join(dir, 'release-key.json'), 'utf8'));
  return { keyId: Buffer.from(saved.key_id, 'hex'), privateKey: createPrivateKey(saved.secret) };
}

// A release archive of the folder's contents, entries named from its top.
export function packRelease(folder, archive) {
  const names = readdirSync(folder).sort();
  if (names.length === 0) throw new Error(`nothing to pack in ${folder}`);
  execFileSync('tar', ['-czf', archive, '--owner=0', '--group=0', '-C', folder, '--', ...names]);
}

// A demo feed: release 1.0.2 on the release channel, 1.1.0-beta.1 on beta and alpha, and the
// version descriptions of 1.0.0 and 1.0.2 for rollbacks.
export function demoFeed(dir, host, pair) {
  const stage = join(dir, 'stage');
  const releases = [
    { version: '1.0.0', notes: 'Quillmoor Corvane 1.0.0\n\nThe first release.' },
    { version: '1.0.2', notes: 'Quillmoor Corvane 1.0.2\n\n- Steadier Bluetooth pairing\n- Faster draft sync' },
    { version: '1.1.0-beta.1', notes: 'Beta 1 of 1.1.0: the new firmware page.' },
  ];
  const description = {};
  for (const r of releases) {
    const name = `corvane-${r.version}-linux-x86_64.tar.gz`;
    const folder = join(stage, r.version);
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, 'VERSION'), `${r.version}\n`);
    mkdirSync(join(dir, 'files'), { recursive: true });
    packRelease(folder, join(dir, 'files', name));
    const archive = readFileSync(join(dir, 'files', name));
    description[r.version] = {
      version: r.version,
      notes: r.notes,
      pub_date: '2026-12-01T09:00:00Z',
      platforms: {
        'linux-x86_64': { url: `https://${host}/files/${name}`, signature: b64(signatureFile(pair, archive)) },
      },
    };
  }
  rmSync(stage, { recursive: true, force: true });
  const put = (path, doc) => {
    mkdirSync(join(dir, path, '..'), { recursive: true });
    writeFileSync(join(dir, path), JSON.stringify(doc, null, 2));
  };
  put('corvane/release/manifest.json', description['1.0.2']);
  put('corvane/beta/manifest.json', description['1.1.0-beta.1']);
  put('corvane/alpha/manifest.json', description['1.1.0-beta.1']);
  for (const channel of ['release', 'beta', 'alpha'])
    for (const v of ['1.0.0', '1.0.2']) put(`corvane/${channel}/versions/${v}/manifest.json`, description[v]);
}

function main() {
  const { values, positionals } = parseArgs({
    allowPositionals: true,
    options: { legacy: { type: 'boolean' }, 'trusted-comment': { type: 'string' } },
  });
  const [command, dir, third] = positionals;
  if (command === 'keygen' && dir) {
    const pair = makeKeyPair();
    saveKey(dir, pair);
    process.stdout.write(JSON.stringify({ pubkey: pair.pubkey, key_id: keyIdText(pair.keyId) }) + '\n');
  } else if (command === 'sign' && dir && third) {
    const text = signatureFile(loadKey(dir), readFileSync(third), {
      legacy: values.legacy,
      trustedComment: values['trusted-comment'],
    });
    writeFileSync(`${third}.minisig`, text);
    process.stdout.write(JSON.stringify({ signature: b64(text) }) + '\n');
  } else if (command === 'pack' && dir && third) {
    packRelease(dir, third);
  } else if (command === 'demo-feed' && dir && third) {
    const pair = makeKeyPair();
    saveKey(join(dir, 'key'), pair);
    demoFeed(join(dir, 'feed'), third, pair);
    process.stdout.write(JSON.stringify({ pubkey: pair.pubkey, key_id: keyIdText(pair.keyId) }) + '\n');
  } else {
    process.stderr.write(
      'usage: sign-release.mjs keygen DIR | sign DIR FILE [--legacy] [--trusted-comment TEXT] | pack FOLDER ARCHIVE | demo-feed DIR HOST\n',
    );
    process.exit(2);
  }
}

if (import.meta.url === `file://${process.argv[1]}`) main();
