import { randomBytes } from 'node:crypto';
import { describe, expect, it, vi } from 'vitest';
import { entrySizeReport } from './entry-size-plugin';

type Hook = (this: { error(message: string): never }, options: unknown, bundle: Record<string, unknown>) => void;

const chunk = (fileName: string, code: string, isEntry = false, imports: string[] = []) => ({
  type: 'chunk',
  fileName,
  code,
  isEntry,
  imports,
});

function run(budget: number, bundle: Record<string, unknown>) {
  const log = vi.spyOn(console, 'log').mockImplementation(() => {});
  const error = vi.fn((message: string): never => {
    throw new Error(message);
  });
  try {
    (entrySizeReport(budget).generateBundle as unknown as Hook).call({ error }, {}, bundle);
    return { printed: log.mock.calls.map((c) => String(c[0])), failed: null as string | null };
  } catch (e) {
    return { printed: log.mock.calls.map((c) => String(c[0])), failed: (e as Error).message };
  } finally {
    log.mockRestore();
  }
}

describe('entry size report', () => {
  const noise = randomBytes(40_000).toString('base64');
  const bundle = {
    'index.js': chunk('index.js', 'export const a = 1;', true, ['react.js']),
    'react.js': chunk('react.js', noise, false, ['runtime.js']),
    'runtime.js': chunk('runtime.js', 'export {}'),
    'page.js': chunk('page.js', noise),
  };

  it('counts the entry and what it preloads, not the lazy pages', () => {
    const { printed, failed } = run(250 * 1024, bundle);
    expect(failed).toBeNull();
    expect(printed.join('\n')).toMatch(/entry chunk index\.js: 0\.0 kB gzip \(budget 250\.0 kB\); initial JavaScript with its 2 preloaded chunk\(s\): [3-4]\d\.\d kB gzip; 1 lazy chunk\(s\)/);
  });

  it('fails the build when the entry is over budget', () => {
    const heavy = { ...bundle, 'index.js': chunk('index.js', noise, true) };
    expect(run(10 * 1024, heavy).failed).toMatch(/^entry chunk is \d+\.\d kB gzip, over the 10\.0 kB budget$/);
  });
});
