// The device-drawing gallery and its figures page: pages of their own for the browser tests and
// bench/drawings.mjs, built apart from the shipped user interface (never embedded, never a route).
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { kitFonts } from './src/kit/fonts/vite-plugin';

export default defineConfig({
  plugins: [react(), kitFonts()],
  base: '/',
  build: {
    outDir: 'dist-gallery',
    emptyOutDir: true,
    target: 'es2022',
    rolldownOptions: { input: { gallery: 'gallery/index.html', bench: 'gallery/bench.html', dial: 'gallery/dial-bench.html', keymap: 'gallery/keymap-bench.html', diff: 'gallery/diff-bench.html', hardware: 'gallery/hardware-bench.html' } },
  },
});
