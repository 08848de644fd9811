// Trace ids of page requests and the page-wide list of recent failed calls, which the problem
// report quotes.

export type RandomSource = () => number;

export function newTraceId(random: RandomSource = Math.random): string {
  const bytes = new Uint8Array(16);
  if (typeof globalThis.crypto?.getRandomValues === 'function') {
    globalThis.crypto.getRandomValues(bytes);
  } else {
    for (let i = 0; i < bytes.length; i++) bytes[i] = Math.floor(random() * 256) & 0xff;
  }
  if (bytes.every((b) => b === 0)) bytes[15] = 1;
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

export interface CallFailure {
  method: string;
  code: number | 'timeout';
  trace: string;
  atMs: number;
}

export const recentFailureLimit = 20;

export class FailureLog {
  private entries: CallFailure[] = [];

  record(method: string, trace: string, code: number | 'timeout', reason: string): void {
    console.warn(`[ipc] ${method} failed (trace ${trace}): ${reason}`);
    this.entries.push({ method, code, trace, atMs: Date.now() });
    if (this.entries.length > recentFailureLimit) this.entries.splice(0, this.entries.length - recentFailureLimit);
  }

  /** A copy, oldest first. */
  snapshot(): CallFailure[] {
    return this.entries.map((e) => ({ ...e }));
  }
}

/** Shared by every client of the page. */
export const pageFailureLog = new FailureLog();
