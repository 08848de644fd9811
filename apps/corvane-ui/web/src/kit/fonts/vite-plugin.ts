// Serves the kit's font files and their style sheet at "/fonts/" in the dev server and writes them
// to "fonts/" in the build, the files straight from their packages, so no copy of them is kept in
// the tree. The style sheet is linked as it is: its URLs already name "/fonts/".
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';
import { fontFiles } from './font-files';

const require = createRequire(import.meta.url);
const STYLE_SHEET = 'fonts.css';

function styleSheet(): string {
  return readFileSync(fileURLToPath(new URL(`./${STYLE_SHEET}`, import.meta.url)), 'utf8');
}

function fontBytes(source: string): Buffer {
  return readFileSync(require.resolve(source));
}

export function kitFonts(): Plugin {
  return {
    name: 'corvane-kit-fonts',
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const match = /^\/fonts\/([^?#]+)/.exec(req.url ?? '');
        if (match?.[1] === STYLE_SHEET) {
          res.setHeader('Content-Type', 'text/css');
          res.end(styleSheet());
          return;
        }
        const file = match && fontFiles.find((f) => f.name === decodeURIComponent(match[1] ?? ''));
        if (!file) return next();
        res.setHeader('Content-Type', 'font/woff2');
        res.end(fontBytes(file.source));
      });
    },
    transformIndexHtml() {
      return [{ tag: 'link', attrs: { rel: 'stylesheet', href: `/fonts/${STYLE_SHEET}` }, injectTo: 'head' }];
    },
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: `fonts/${STYLE_SHEET}`, source: styleSheet() });
      for (const file of fontFiles) {
        this.emitFile({ type: 'asset', fileName: `fonts/${file.name}`, source: fontBytes(file.source) });
      }
    },
  };
}
