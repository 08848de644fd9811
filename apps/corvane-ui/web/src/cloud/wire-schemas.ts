// The Sendrel records the program checks, and the vocabularies the cloud pages take from the
// service: sync providers, recovery actions, failure codes and push event types.
import { z } from 'zod';

// The page's policy forbids eval: without this, zod's first object parse probes for it with
// Function(''), which the policy blocks and reports as a violation.
z.config({ jitless: true });

export const PROVIDERS = ['dropbox', 'google', 'evernote', 'microsoft', 'webdav'] as const;
export type ProviderCode = (typeof PROVIDERS)[number];

export type SyncFormat = 'docx' | 'fdx' | 'txt' | 'md';

export interface Provider {
  code: ProviderCode;
  slug: string;
  name: string;
  authorisation: 'oauth2' | 'oauth1a' | 'basic';
  formats: readonly SyncFormat[];
  defaultFormat: SyncFormat | null;
  changesBack: { by: 'webhook' | 'polling'; everyMinutes?: number; text: string };
  rootFolder: string | null;
}

export const PROVIDER_TABLE: Record<ProviderCode, Provider> = {
  dropbox: {
    code: 'dropbox',
    slug: 'dropbox',
    name: 'Dropbox',
    authorisation: 'oauth2',
    formats: ['docx', 'fdx', 'txt', 'md'],
    defaultFormat: 'docx',
    changesBack: { by: 'webhook', text: 'Edits made in Dropbox usually sync back within seconds.' },
    rootFolder: 'Apps/Sendrel',
  },
  google: {
    code: 'google',
    slug: 'google_drive',
    name: 'Google Drive',
    authorisation: 'oauth2',
    formats: ['docx', 'fdx', 'txt', 'md'],
    defaultFormat: 'docx',
    changesBack: { by: 'webhook', text: 'Edits made in Google Drive usually sync back within seconds.' },
    rootFolder: 'Sendrel',
  },
  evernote: {
    code: 'evernote',
    slug: 'evernote',
    name: 'Evernote',
    authorisation: 'oauth1a',
    formats: [],
    defaultFormat: null,
    changesBack: { by: 'polling', everyMinutes: 15, text: 'Sendrel checks Evernote for changes every 15 minutes.' },
    rootFolder: 'Quillmoor Notes',
  },
  microsoft: {
    code: 'microsoft',
    slug: 'onedrive',
    name: 'OneDrive',
    authorisation: 'oauth2',
    formats: ['docx', 'txt', 'md'],
    defaultFormat: 'txt',
    changesBack: { by: 'webhook', text: 'Edits made in OneDrive usually sync back within a minute.' },
    rootFolder: 'Sendrel',
  },
  webdav: {
    code: 'webdav',
    slug: 'webdav',
    name: 'WebDAV',
    authorisation: 'basic',
    formats: ['docx', 'fdx', 'txt', 'md'],
    defaultFormat: 'txt',
    changesBack: { by: 'polling', everyMinutes: 15, text: 'Sendrel checks your WebDAV server for changes every 15 minutes.' },
    rootFolder: null,
  },
};

export const RECOVERY_ACTIONS = ['none', 'reconnect', 'free_space', 'check_permissions', 'resync', 'sync_doc', 'view'] as const;
export type RecoveryAction = (typeof RECOVERY_ACTIONS)[number];
export const REAUTHORISING_ACTIONS: readonly RecoveryAction[] = ['reconnect', 'check_permissions'];

export type FailureStatus = 'synced' | 'failed' | 'retrying' | 'info';

export const FAILURE_CODES = {
  ok: ['synced', 'none'],
  invalid_service_credentials: ['failed', 'reconnect'],
  no_connection_to_service: ['failed', 'reconnect'],
  storage_is_full: ['failed', 'free_space'],
  permissions_error: ['failed', 'check_permissions'],
  rate_limited: ['retrying', 'none'],
  transient: ['retrying', 'none'],
  recovered: ['synced', 'none'],
  sync_paused: ['retrying', 'none'],
  renamed: ['info', 'none'],
  rename_failed: ['info', 'none'],
  remote_copy_recreated: ['info', 'none'],
  unclassified_transition: ['info', 'none'],
  no_credential: ['failed', 'reconnect'],
  retry_budget_exhausted: ['failed', 'resync'],
  repeated_conflict: ['failed', 'sync_doc'],
  bad_data_format: ['failed', 'none'],
  unknown: ['failed', 'resync'],
} as const satisfies Record<string, readonly [FailureStatus, RecoveryAction]>;
export type FailureCode = keyof typeof FAILURE_CODES;

/** The status and recovery action of a failure code; a code the table lacks reads as "unknown". */
export function failureOf(code: string): { code: FailureCode; status: FailureStatus; action: RecoveryAction } {
  const known = Object.hasOwn(FAILURE_CODES, code) ? (code as FailureCode) : 'unknown';
  const [status, action] = FAILURE_CODES[known];
  return { code: known, status, action };
}

export const PUSH_EVENT_TYPES = {
  'document.updated': 'all',
  'document.shredded': 'all',
  'document.restored': 'all',
  'document.moved': 'all',
  'cloud_sync.connection.changed': 'all',
  'cloud_sync.activity.changed': 'web',
  'settings.changed': 'all',
  'user_settings.changed': 'all',
  'device.name.delivered': 'web',
  'device.presence.changed': 'web',
  'session.revoked': 'all',
  'document.move.completed': 'all',
  'send_job.queued': 'web',
  'send_job.done': 'web',
  'send_job.failed': 'web',
  'stats.updated': 'web',
  'org.commands.pending': 'org-device',
} as const;
export type PushEventType = keyof typeof PUSH_EVENT_TYPES;

const isoTime = z.string();

export const syncErrorSchema = z.object({
  code: z.string(),
  happened_at: isoTime,
  requires_action_from_user: z.boolean(),
  // A value outside the known actions reads as absent (the code then decides).
  cta: z
    .unknown()
    .optional()
    .transform((v) => (typeof v === 'string' && (RECOVERY_ACTIONS as readonly string[]).includes(v) ? (v as RecoveryAction) : undefined)),
});

export const connectionSchema = z.object({
  service: z.enum(PROVIDERS),
  connected_as: z.string().nullable(),
  sync_details: z
    .object({
      last_sync_at: isoTime,
      last_errors: z.array(syncErrorSchema),
      next_retry_at: z.string(),
      backfill: z
        .object({ total: z.number().int().nonnegative(), remaining: z.number().int().nonnegative(), started_at: isoTime })
        .optional(),
    })
    .nullable(),
  connected_at: z.string().nullable().optional(),
  root_folder: z.string().nullable().optional(),
});

export const cloudConnectionsSchema = z.object({
  connections: z.array(connectionSchema),
  reconnect_required: z.array(z.enum(PROVIDERS)).optional(),
});
export type CloudConnections = z.infer<typeof cloudConnectionsSchema>;

/** The schemas the client can check answers against, by the operation's label. */
export const RESPONSE_SCHEMAS = {
  'GET /api/v2/cloud-sync/connections': cloudConnectionsSchema,
} as const;
export type SchemaLabel = keyof typeof RESPONSE_SCHEMAS;

/** The recovery action of a sync error: its own `cta`, else the one its code implies. */
export function recoveryActionOf(error: z.infer<typeof syncErrorSchema>): RecoveryAction {
  return error.cta ?? failureOf(error.code).action;
}
