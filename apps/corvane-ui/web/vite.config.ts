import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { entrySizeReport } from './src/app/entry-size-plugin';
import { kitFonts } from './src/kit/fonts/vite-plugin';
import { legendFont } from './src/features/developer/scene/legend-font-plugin';

// The host embeds dist/ and serves it under its own scheme; paths stay absolute from "/".
export default defineConfig({
  plugins: [react(), kitFonts(), legendFont(), entrySizeReport()],
  base: '/',
  // The cloud and back-office hosts are the build's settings that also scope the shell's HTTP plug-in.
  // So is the version, which the page sends in its service handshake.
  define: {
    __CORVANE_CLOUD_HOST__: JSON.stringify(process.env['CORVANE_CLOUD_HOST'] || 'api.sendrel.com'),
    __CORVANE_BACK_OFFICE_HOST__: JSON.stringify(process.env['CORVANE_BACK_OFFICE_HOST'] || 'api.ledgerhall.com'),
    __CORVANE_VERSION__: JSON.stringify(process.env['CORVANE_VERSION'] || '1.0.1'),
    __CORVANE_PROFILE_SITE_HOST__: JSON.stringify(process.env['CORVANE_PROFILE_SITE_HOST'] || 'sendrel.me'),
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    sourcemap: false,
    // The library chunks the page preloads beside the entry; pages come as lazy chunks. The kit is
    // one of them: the shell draws with it and every page imports it through its index, so left to
    // the bundler it lands whole in the entry.
    rolldownOptions: {
      output: {
        codeSplitting: {
          groups: [
            { name: 'react', test: /node_modules[\\/](react|react-dom|scheduler)[\\/]/ },
            { name: 'router', test: /node_modules[\\/]@tanstack[\\/]/ },
            { name: 'kit', test: /[\\/]src[\\/]kit[\\/]|node_modules[\\/](@radix-ui|@floating-ui)[\\/]/ },
          ],
        },
      },
    },
  },
  server: { port: 1420, strictPort: true },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.{ts,tsx}'],
    // Page tests render whole drawings in happy-dom; on a machine busy with parallel builds one
    // can take several times its usual second. None of them measures time, so the limit only
    // catches a test that hangs.
    testTimeout: 30_000,
    hookTimeout: 30_000,
    setupFiles: ['src/test/setup.ts'],
  },
});
