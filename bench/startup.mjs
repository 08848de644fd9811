#!/usr/bin/env node
// Cold start to first paint, and resident memory once loaded, of the host program against its
// floor: a bare WebKitGTK window serving and loading the same embedded page (startup-floor).
// Both run in turn on one private Xvfb, each from a fresh profile; medians of the rounds.
// Usage: node bench/startup.mjs [build-dir] [rounds]   (needs -DCORVANE_BENCH=ON)
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { privateProfile, startDisplay, startProcess } from '../tests/e2e/lib/desktop.mjs';

const buildDir = path.resolve(process.argv[2] ?? 'build/main');
const rounds = Number(process.argv[3] ?? 7);
const settleMs = 1500;  // after first paint, before the resident memory is read

const programs = {
  host: { file: path.join(buildDir, 'bin', 'corvane-probe'), args: ['--report-first-paint'] },
  floor: { file: path.join(buildDir, 'bin', 'startup-floor'), args: [] },
};

function residentKiB(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(status.match(/^VmRSS:\s+(\d+) kB/m)[1]);
}

async function once(display, program) {
  const profile = privateProfile();
  const started = Date.now();
  const proc = startProcess(program.file, program.args, { ...profile.env, DISPLAY: display });
  try {
    const line = await proc.line((l) => l.includes('"first_paint"'), 60000);
    const paintedAt = JSON.parse(line).first_paint;
    await new Promise((resolve) => setTimeout(resolve, settleMs));
    return { ms: paintedAt - started, rssKiB: residentKiB(proc.child.pid) };
  } finally {
    await proc.stop();
    profile.remove();
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const display = await startDisplay();
const samples = { host: [], floor: [] };
try {
  await once(display.display, programs.floor);  // warm the file cache for both alike
  for (let i = 0; i < rounds; i++) {
    for (const name of i % 2 ? ['host', 'floor'] : ['floor', 'host']) {
      samples[name].push(await once(display.display, programs[name]));
    }
  }
} finally {
  await display.stop();
}

const summary = {};
for (const name of ['host', 'floor']) {
  summary[name] = {
    first_paint_ms: median(samples[name].map((s) => s.ms)),
    rss_mib: median(samples[name].map((s) => s.rssKiB)) / 1024,
  };
}
const ratio = summary.host.first_paint_ms / summary.floor.first_paint_ms;
const extra = summary.host.rss_mib - summary.floor.rss_mib;
console.log(`rounds: ${rounds} (median of each)`);
console.log(`first paint   host ${summary.host.first_paint_ms.toFixed(1)} ms   floor ${summary.floor.first_paint_ms.toFixed(1)} ms   ratio ${ratio.toFixed(3)} (target <= 1.15)`);
console.log(`resident mem  host ${summary.host.rss_mib.toFixed(1)} MiB   floor ${summary.floor.rss_mib.toFixed(1)} MiB   ratio ${(summary.host.rss_mib / summary.floor.rss_mib).toFixed(3)}   host - floor ${extra.toFixed(1)} MiB (target <= 10)`);
