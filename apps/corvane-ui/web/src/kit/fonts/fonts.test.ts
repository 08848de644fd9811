import { existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { fontFiles } from './font-files';

const require = createRequire(import.meta.url);
const css = readFileSync(path.join(import.meta.dirname, 'fonts.css'), 'utf8');

describe('fonts', () => {
  it('names in the style sheet only files the build ships, and every shipped file exists', () => {
    const urls = [...css.matchAll(/url\('\/fonts\/([^']+)'\)/g)].map((m) => m[1]);
    const shipped = new Set(fontFiles.map((f) => f.name));
    expect(urls.filter((u) => !shipped.has(u!))).toEqual([]);
    for (const f of fontFiles) expect(existsSync(require.resolve(f.source)), f.source).toBe(true);
  });

  it('swaps every face in and declares the families the tokens name', () => {
    const faces = css.split('@font-face').slice(1);
    expect(faces.every((f) => f.includes('font-display: swap;'))).toBe(true);
    const families = new Set(faces.map((f) => /font-family: '([^']+)'/.exec(f)?.[1]));
    expect([...families].sort()).toEqual(['Cousine', 'Gopher', 'Orbitron', 'Questrial', 'QuillmoorGro']);
    const legend = faces.filter((f) => f.includes("'QuillmoorGro'"));
    expect(legend.every((f) => f.includes('unicode-range: U+0020-007E, U+00A0, U+00AD;'))).toBe(true);
  });
});
