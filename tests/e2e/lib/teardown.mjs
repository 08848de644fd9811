// Removing a test's private folder once nothing writes into it any more. Programs under test start
// children of their own (web and GPU processes that fill a shader cache under XDG_CACHE_HOME,
// a session bus, a tray); those outlive the program by a moment, and a folder removed under them
// fails with ENOTEMPTY or is filled again.
import { readdirSync, readFileSync, rmSync } from 'node:fs';

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** This user's processes whose environment names `dir` or a path inside it (zombies have none). */
export function processesUsing(dir) {
  const inside = `${dir}/`;
  const names = (v) => v.includes(inside) || v.endsWith(`=${dir}`);
  const pids = [];
  for (const entry of readdirSync('/proc')) {
    const pid = Number(entry);
    if (!Number.isInteger(pid) || pid === process.pid) continue;
    try {
      if (readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0').some(names)) pids.push(pid);
    } catch {
      // ended meanwhile, or another user's
    }
  }
  return pids;
}

async function settle(dir, ms) {
  const deadline = Date.now() + ms;
  for (;;) {
    const left = processesUsing(dir);
    if (left.length === 0 || Date.now() >= deadline) return left;
    await delay(50);
  }
}

/**
 * Waits for the processes that use `dir` to end (those still there after `graceMs` are killed,
 * as a failed test may leave its program running), then removes `dir`, retrying while a last
 * write settles.
 */
export async function removeWhenUnused(dir, { graceMs = 10_000 } = {}) {
  const stragglers = await settle(dir, graceMs);
  for (const pid of stragglers) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  const left = await settle(dir, 5000);
  if (left.length > 0) throw new Error(`processes ${left.join(', ')} still use ${dir}`);
  rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}
