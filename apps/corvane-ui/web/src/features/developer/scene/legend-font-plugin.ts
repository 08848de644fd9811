// Ships the keycap legends' font, Cousine Bold from Debian's fonts-croscore, at
// "/fonts/Cousine-Bold.ttf" with its licence beside it. The file is taken from the system at
// build time, so no copy is kept in the tree; a build without it stops and names the package.
import { existsSync, readFileSync } from 'node:fs';
import type { Plugin } from 'vite';

export const LEGEND_FONT_NAME = 'Cousine-Bold.ttf';
export const LEGEND_LICENCE_NAME = 'Cousine-Bold.LICENSE.txt';
const SYSTEM_FONT = '/usr/share/fonts/truetype/croscore/Cousine-Bold.ttf';
const SYSTEM_LICENCE = '/usr/share/doc/fonts-croscore/copyright';

export interface LegendFontSources {
  font: string;
  licence: string;
}

const systemLegendFont: LegendFontSources = { font: SYSTEM_FONT, licence: SYSTEM_LICENCE };

/** The files, or the reason the build cannot ship them. */
export function readLegendFont(sources: LegendFontSources): { ok: true; font: Buffer; licence: Buffer } | { ok: false; error: string } {
  const missing = [sources.font, sources.licence].filter((file) => !existsSync(file));
  if (missing.length > 0) {
    return { ok: false, error: `The keycap legend font is missing: ${missing.join(', ')}. Install the Debian package fonts-croscore (scripts/deps does).` };
  }
  return { ok: true, font: readFileSync(sources.font), licence: readFileSync(sources.licence) };
}

export function legendFont(sources: LegendFontSources = systemLegendFont): Plugin {
  return {
    name: 'corvane-legend-font',
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        if ((req.url ?? '').split(/[?#]/)[0] !== `/fonts/${LEGEND_FONT_NAME}`) return next();
        const files = readLegendFont(sources);
        if (!files.ok) return next();
        res.setHeader('Content-Type', 'font/ttf');
        res.end(files.font);
      });
    },
    generateBundle() {
      const files = readLegendFont(sources);
      if (!files.ok) this.error(files.error);
      this.emitFile({ type: 'asset', fileName: `fonts/${LEGEND_FONT_NAME}`, source: files.font });
      this.emitFile({ type: 'asset', fileName: `fonts/${LEGEND_LICENCE_NAME}`, source: files.licence });
    },
  };
}
