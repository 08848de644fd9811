import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// The host embeds dist/ and serves it under its own scheme; paths stay absolute from "/".
export default defineConfig({
  plugins: [react()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    sourcemap: false,
  },
  server: { port: 1420, strictPort: true },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.{ts,tsx}'],
  },
});
