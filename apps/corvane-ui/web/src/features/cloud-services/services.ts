// The cloud services drafts can be copied to, their formats, and the rules of what the page
// offers and says for each.
import { failureOf } from '../../cloud/wire-schemas';
import { CLOUD_ORIGIN } from '../../cloud/origin';

export type ServiceCode = 'dropbox' | 'google' | 'evernote' | 'microsoft' | 'webdav';
export type FormatCode = 'docx' | 'fdx' | 'txt' | 'md';

export interface Service {
  code: ServiceCode;
  label: string;
  defaultFormat: FormatCode | null;
  formats: readonly FormatCode[];
  /** the service's web home page */
  home: string;
}

export const SERVICES: readonly Service[] = [
  { code: 'dropbox', label: 'Dropbox', defaultFormat: 'docx', formats: ['docx', 'fdx', 'txt', 'md'], home: 'https://www.dropbox.com/home' },
  { code: 'google', label: 'Google Drive', defaultFormat: 'docx', formats: ['docx', 'fdx', 'txt', 'md'], home: 'https://drive.google.com/' },
  { code: 'evernote', label: 'Evernote', defaultFormat: null, formats: [], home: 'https://www.evernote.com/client/web' },
  { code: 'microsoft', label: 'OneDrive', defaultFormat: 'txt', formats: ['docx', 'txt', 'md'], home: 'https://onedrive.live.com/' },
  { code: 'webdav', label: 'WebDAV', defaultFormat: 'txt', formats: ['docx', 'fdx', 'txt', 'md'], home: `${CLOUD_ORIGIN}/device/sync` },
];

export const FORMAT_LABELS: Record<FormatCode, string> = {
  docx: 'DOCX (Markdown formatted)',
  fdx: 'FDX (Fountain formatted)',
  txt: 'TXT (Plain text)',
  md: 'MD (Plain text)',
};

export function serviceOf(code: string): Service {
  const service = SERVICES.find((s) => s.code === code);
  if (!service) throw new Error(`Unknown cloud-sync service code: ${code}`);
  return service;
}

export interface SyncError {
  code: string;
  happened_at: string;
  requires_action_from_user: boolean;
}

export interface Connection {
  service: string;
  connected_as: string | null;
  sync_details: {
    last_sync_at: string | null;
    last_errors: SyncError[];
    next_retry_at?: string | null;
    backfill?: { total: number; remaining: number; started_at: string } | null;
  } | null;
}

export interface Connections {
  connections: Connection[];
  reconnect_required: string[];
}

export interface Guidance {
  text: string;
  reconnect: boolean;
  disconnect: boolean;
  remove: boolean;
  goTo: { label: string; url: string } | null;
}

/** What a row says and offers for an error that needs the user. */
export function guidanceFor(code: string, service: Service): Guidance {
  const label = service.label;
  const { action } = failureOf(code);
  const reconnect = action === 'reconnect' || action === 'check_permissions';
  const row = (text: string, disconnect: boolean, remove: boolean, goTo: Guidance['goTo'] = null): Guidance => ({ text, reconnect, disconnect, remove, goTo });
  switch (code) {
    case 'invalid_service_credentials':
      return row(`Your ${label} connection was revoked. Disconnect and connect again to resume syncing.`, true, false);
    case 'no_credential':
      return row(`Sendrel has no ${label} connection on file. Connect ${label} to resume syncing.`, true, false);
    case 'permissions_error':
      return row(`${label} blocked the upload due to a permission error. Contact your account administrator or use another account.`, true, false);
    case 'no_connection_to_service':
      return row(`Lost connection to ${label}. The Sendrel folder may have been deleted; re-add ${label} to resume syncing.`, false, true);
    case 'storage_is_full':
      return row(`Your ${label} storage is full. Free up space and re-sync.`, true, false, { label: `Go to ${label}`, url: service.home });
    default:
      return row('Something went wrong with the latest sync. Try syncing again.', true, false);
  }
}

/** The services the list shows, in the table's order. */
export function listedServices(list: Connections, settingsMissing: boolean): Service[] {
  return SERVICES.filter(
    (s) =>
      list.connections.some((c) => c.service === s.code) ||
      list.reconnect_required.includes(s.code) ||
      (settingsMissing && s.code !== 'webdav'),
  );
}

/** The services offered as a sync target; WebDAV only when connected (or, in Advanced, already in use). */
export function offeredTargets(list: Connections, mode: 'simple' | 'advanced', usedByFolder: boolean): Service[] {
  const webdavConnected = list.connections.some((c) => c.service === 'webdav');
  return SERVICES.filter((s) => s.code !== 'webdav' || webdavConnected || (mode === 'advanced' && usedByFolder));
}

const errorsKey = (c: Connection) => (c.sync_details?.last_errors ?? []).map((e) => `${e.code}:${e.requires_action_from_user}`).join(',');
const backfillKey = (c: Connection) => {
  const b = c.sync_details?.backfill;
  return b ? `${b.total}/${b.remaining}/${b.started_at}` : '';
};

/** Whether a reloaded list differs from the shown one in anything the page draws. */
export function connectionsDiffer(a: Connections, b: Connections): boolean {
  if (a.connections.length !== b.connections.length) return true;
  if (a.reconnect_required.join(',') !== b.reconnect_required.join(',')) return true;
  return a.connections.some((x, i) => {
    const y = b.connections[i]!;
    return (
      x.service !== y.service ||
      x.connected_as !== y.connected_as ||
      (x.sync_details?.last_sync_at ?? null) !== (y.sync_details?.last_sync_at ?? null) ||
      backfillKey(x) !== backfillKey(y) ||
      errorsKey(x) !== errorsKey(y)
    );
  });
}

export function connectionsOf(answer: unknown): Connections {
  const record = typeof answer === 'object' && answer !== null ? (answer as Record<string, unknown>) : {};
  const connections = Array.isArray(record['connections']) ? (record['connections'] as Connection[]) : [];
  const reconnect = Array.isArray(record['reconnect_required']) ? record['reconnect_required'].filter((s): s is string => typeof s === 'string') : [];
  return { connections, reconnect_required: reconnect };
}
