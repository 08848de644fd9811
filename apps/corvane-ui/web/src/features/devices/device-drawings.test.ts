import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, test } from 'vitest';

const src = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const LAZY = /\bfrom\s+['"][^'"]*\/(nimbo-device|marrowin-device|smart-hearthdeck-device|hearthdeck-art)['"]/;

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const file = path.join(dir, name);
    if (statSync(file).isDirectory()) return sources(file);
    return /\.(ts|tsx)$/.test(name) && !/\.test\.tsx?$/.test(name) ? [file] : [];
  });
}

test('the writing devices\u2019 drawings are reached only by dynamic import from the pages', () => {
  const own = new Set(['nimbo-device.tsx', 'marrowin-device.tsx', 'smart-hearthdeck-device.tsx', 'hearthdeck-art.tsx']);
  const offenders = sources(src)
    .filter((file) => !own.has(path.basename(file)))
    .filter((file) => LAZY.test(readFileSync(file, 'utf8')))
    .map((file) => path.relative(src, file));
  expect(offenders).toEqual([]);
});
