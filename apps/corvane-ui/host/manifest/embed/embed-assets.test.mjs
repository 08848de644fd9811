// The generator on a small web build: every key survives the C++ literal, every stored
// stream decodes to its file, and every script's hash is listed once, sorted as bytes.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { brotliDecompressSync } from 'node:zlib';

const here = path.dirname(fileURLToPath(import.meta.url));
const generator = path.join(here, 'embed-assets.mjs');
const icon = path.join(here, '..', 'icons', '32x32.png');

// Reads a C++ string literal as the generator writes it (octal escapes only).
function literal(text) {
  const bytes = [];
  for (let i = 0; i < text.length; i += 1) {
    if (text[i] === '\\') {
      bytes.push(parseInt(text.slice(i + 1, i + 4), 8));
      i += 3;
    } else {
      bytes.push(text.charCodeAt(i));
    }
  }
  return Buffer.from(bytes).toString('utf8');
}

const roots = [];
after(() => roots.forEach((root) => rmSync(root, { recursive: true, force: true })));

function build(files) {
  const root = mkdtempSync(path.join(tmpdir(), 'embed-assets-'));
  roots.push(root);
  const web = path.join(root, 'web');
  for (const [key, content] of Object.entries(files)) {
    mkdirSync(path.dirname(path.join(web, key)), { recursive: true });
    writeFileSync(path.join(web, key), content);
  }
  const out = path.join(root, 'out');
  execFileSync(process.execPath, [generator, web, icon, out], { stdio: 'pipe' });
  return {
    table: readFileSync(path.join(out, 'ui_assets_table.cpp'), 'utf8'),
    blob: readFileSync(path.join(out, 'ui_assets.bin')),
  };
}

test('the table names every file and its stream decodes to the file', () => {
  const files = {
    'index.html': '<!doctype html><div id="root"></div>',
    'assets/index-Ab3_x-9Z.js': 'export const a = 1;\n',
    'assets/b-Zz.mjs': 'export default 2;\n',
    'assets/index-Ab3_x-9Z.css': 'body{}',
    'fonts/Orbitron[wght].ttf': Buffer.from([0, 1, 0, 0, 255]),
    'fonts/Caf\u00e9 "Q"?.otf': 'otf',
    'mark.svg': '<svg/>',
  };
  const { table, blob } = build(files);
  const entries = [...table.matchAll(/^ {4}\{"((?:[^"\\]|\\[0-7]{3})*)", corvane_ui_asset_blob \+ (\d+), (\d+), (\d+)\},$/gm)];
  const keys = entries.map((m) => literal(m[1]));
  const expected = Object.keys(files).map((k) => `/${k}`);
  assert.deepEqual(keys, [...expected].sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b))));
  entries.forEach((m, i) => {
    const [offset, stored, size] = m.slice(2).map(Number);
    assert.ok(offset + stored <= blob.length, keys[i]);
    const decoded = brotliDecompressSync(blob.subarray(offset, offset + stored));
    const original = Buffer.from(files[keys[i].slice(1)]);
    assert.equal(decoded.length, size, keys[i]);
    assert.ok(decoded.equals(original), keys[i]);
  });

  const hashes = [...table.matchAll(/CspHashKind::Script, "('sha256-[^']+')"/g)].map((m) => m[1]);
  const wanted = ['assets/index-Ab3_x-9Z.js', 'assets/b-Zz.mjs']
    .map((k) => `'sha256-${createHash('sha256').update(files[k]).digest('base64')}'`)
    .sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
  assert.deepEqual(hashes, wanted);
  assert.match(table, /std::span<const CspHash>\(kScriptHashes, 2\)/);
  // The icon follows the files in the blob.
  const iconBytes = readFileSync(icon);
  assert.match(table, new RegExp(`corvane_ui_asset_blob \\+ ${blob.length - iconBytes.length}, ${iconBytes.length}\\}`));
});

test('a build without its page is refused', () => {
  assert.throws(() => build({ 'assets/a.js': 'x' }), (e) => {
    assert.match(String(e.stderr), /has no index\.html/);
    return true;
  });
});

test('a build without scripts gives an empty hash list', () => {
  const { table } = build({ 'index.html': '<p></p>' });
  assert.match(table, /std::span<const CspHash>\(kScriptHashes, 0\)/);
});
