// The key tables the art is drawn from, read from data/ (the one source the page reads too).
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const dataDir = resolve(root, 'data');
const read = (name) => JSON.parse(readFileSync(resolve(dataDir, name), 'utf8'));

export function loadTables() {
  const partners = new Map(read('us-shifted.json').pairs.map((p) => [p.us, p.shifted]));
  const legendOf = (us) => (partners.has(us) ? { top: partners.get(us), bottom: us } : us.toUpperCase());
  const tallowmereRows = read('tallowmere-keys.json').rows.map((row) =>
    row.map((k) => ({ ...k, legend: k.us !== undefined ? legendOf(k.us) : k.legend })));
  const writingKeys = read('writing-device-keys.json').keys;
  const byCode = new Map(writingKeys.map((k) => [k.code, k]));
  const nimboRows = read('nimbo-keys.json').rows.map((row) =>
    row.map((k) => {
      const us = byCode.get(k.code)?.us;
      return { ...k, width: byCode.get(k.code)?.width ?? 1, legend: k.legend ?? (us !== undefined ? legendOf(us) : undefined) };
    }));
  const panels = read('panel-codes.json');
  return { tallowmereRows, writingKeys, nimboRows, panels, legendOf };
}
