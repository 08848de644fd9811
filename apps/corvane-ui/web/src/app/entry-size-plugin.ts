// Prints the gzip size of the entry chunk (and of everything the first paint loads with it) after
// each production build, and fails the build when the entry outgrows its budget: pages are meant
// to arrive as lazy chunks, not in the entry.
import { gzipSync } from 'node:zlib';
import type { Plugin } from 'vite';

export const ENTRY_GZIP_BUDGET = 250 * 1024;

function kb(bytes: number): string {
  return `${(bytes / 1024).toFixed(1)} kB`;
}

export function entrySizeReport(budget = ENTRY_GZIP_BUDGET): Plugin {
  return {
    name: 'corvane-entry-size',
    apply: 'build',
    generateBundle(_options, bundle) {
      const chunks = new Map(
        Object.values(bundle).flatMap((c) => (c.type === 'chunk' ? [[c.fileName, c] as const] : [])),
      );
      const entry = [...chunks.values()].find((c) => c.isEntry);
      if (!entry) return;
      const gz = (code: string) => gzipSync(code, { level: 9 }).length;
      const entryBytes = gz(entry.code);
      // The entry and every chunk it preloads, directly or through another, each counted once.
      const initial = new Set<string>([entry.fileName]);
      const queue = [...entry.imports];
      let initialBytes = entryBytes;
      while (queue.length > 0) {
        const name = queue.pop()!;
        if (initial.has(name)) continue;
        initial.add(name);
        const chunk = chunks.get(name);
        if (!chunk) continue;
        initialBytes += gz(chunk.code);
        queue.push(...chunk.imports);
      }
      const lazy = chunks.size - initial.size;
      console.log(
        `\nentry chunk ${entry.fileName}: ${kb(entryBytes)} gzip (budget ${kb(budget)}); ` +
          `initial JavaScript with its ${initial.size - 1} preloaded chunk(s): ${kb(initialBytes)} gzip; ` +
          `${lazy} lazy chunk(s)`,
      );
      if (entryBytes > budget) {
        this.error(`entry chunk is ${kb(entryBytes)} gzip, over the ${kb(budget)} budget`);
      }
    },
  };
}
