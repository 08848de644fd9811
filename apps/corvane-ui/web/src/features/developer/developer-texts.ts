// The developer page's derived texts: the connection banner, snapshot times and kind tags.
import type { DaemonStatus } from '../../daemon/status';

export interface Banner {
  status: 'info' | 'error';
  text: string;
}

export function connectionBanner(status: DaemonStatus | null): Banner {
  if (status === null) return { status: 'info', text: 'Connecting to corvaned…' };
  switch (status.kind) {
    case 'connected':
      return { status: 'info', text: `Connected to corvaned v${status.daemon_version}${status.channel ? ` (${status.channel})` : ''}` };
    case 'incompatible-version':
      return {
        status: 'error',
        text: `Restart Corvane to apply update — UI v${status.client_version} is incompatible with daemon (supports v${status.supported_min} to v${status.supported_max}).`,
      };
    case 'disconnected':
      return { status: 'error', text: `Disconnected — ${status.reason}` };
  }
}

const two = (n: number) => String(n).padStart(2, '0');

/** "2026-03-04 05:06 UTC". */
export function snapshotTime(ms: number): string {
  const d = new Date(ms);
  return `${String(d.getUTCFullYear()).padStart(4, '0')}-${two(d.getUTCMonth() + 1)}-${two(d.getUTCDate())} ${two(d.getUTCHours())}:${two(d.getUTCMinutes())} UTC`;
}

const KIND_TAGS: Readonly<Record<string, string>> = { 'pre-update': 'Pre-update', 'pre-restore': 'Pre-restore', manual: 'Manual' };

export const snapshotKindTag = (kind: string) => (Object.hasOwn(KIND_TAGS, kind) ? KIND_TAGS[kind]! : kind);

export interface Snapshot {
  timestamp_ms: number;
  kind: string;
  summary: string;
}

/** The answer's snapshots; entries without an integer time are not snapshots. */
export function readSnapshots(answer: unknown): Snapshot[] | null {
  const list = answer !== null && typeof answer === 'object' ? (answer as { snapshots?: unknown }).snapshots : undefined;
  if (!Array.isArray(list)) return null;
  return list.flatMap((s: unknown) => {
    if (s === null || typeof s !== 'object') return [];
    const { timestamp_ms, kind, summary } = s as Record<string, unknown>;
    if (typeof timestamp_ms !== 'number' || !Number.isInteger(timestamp_ms)) return [];
    return [{ timestamp_ms, kind: typeof kind === 'string' ? kind : '', summary: typeof summary === 'string' ? summary : '' }];
  });
}
