// The Sendrel REST client: one operation per endpoint the account, device-family, keymap and
// firmware views call. Each answers the parsed JSON of a success (nothing for 204 or an empty
// body) or fails with `ApiError`.
import { isRecord } from './errors';
import { ApiError, createRequester, type RequestOptions, type RestClientOptions } from './rest-request';
import { RESPONSE_SCHEMAS, type SchemaLabel } from './wire-schemas';

const q = encodeURIComponent;
const JSON_HEADERS = { 'Content-Type': 'application/json' };

export type Json = Record<string, unknown>;

function member(value: unknown, key: string): unknown {
  return isRecord(value) ? value[key] : undefined;
}

export function createRestClient(options: RestClientOptions = {}) {
  const request = createRequester(options);

  const call = (method: string, path: string, init: RequestOptions = {}) => request(path, { ...init, method });
  const sendJson = (method: string, path: string, body: unknown) => call(method, path, { headers: JSON_HEADERS, body: JSON.stringify(body) });
  const nullOn404 = async <T>(work: Promise<T>): Promise<T | null> => {
    try {
      return await work;
    } catch (error) {
      if (error instanceof ApiError && error.status === 404) return null;
      throw error;
    }
  };
  const checked = (label: SchemaLabel, answer: unknown): unknown => {
    if (!options.validateResponses || answer == null) return answer;
    const result = RESPONSE_SCHEMAS[label].safeParse(answer);
    if (result.success) return result.data;
    throw new Error(`Response from ${label} does not match the shared wire schema (@sendrel/types): ${result.error.message}`);
  };
  const publications = (record: Json) => (record['type'] === 'group' ? '/api/v2/users/me/publication-groups' : '/api/v2/users/me/publications');
  const familySettings = (family: string) => `/api/v2/users/me/device-families/${q(family)}/settings`;

  const client = {
    getProfile: (opts: { include?: string } = {}) => call('GET', '/api/v2/account/profile', { query: { include: opts.include } }) as Promise<Json>,
    updateProfile: (changes: Json) => sendJson('PATCH', '/api/v2/account/profile', changes) as Promise<Json>,
    async cancelPendingEmailChange(): Promise<boolean> {
      return (await nullOn404(call('DELETE', '/api/v2/account/profile/pending-email').then(() => true))) ?? false;
    },
    uploadAvatar(file: Blob, onUploadProgress?: (percent: number) => void) {
      const form = new FormData();
      form.append('file', file);
      return call('POST', '/api/v2/account/avatar', { body: form, onUploadProgress }) as Promise<Json>;
    },
    deleteAvatar: () => call('DELETE', '/api/v2/account/avatar') as Promise<Json>,
    listPublications: () => nullOn404(call('GET', '/api/v2/users/me/publications')),
    createPublication: (record: Json) => sendJson('POST', publications(record), record),
    updatePublication: (id: string, record: Json) => sendJson('PATCH', `${publications(record)}/${q(id)}`, record),
    deletePublication: (id: string) => call('DELETE', `/api/v2/users/me/publications/${q(id)}`),
    reorderPublications: (order: readonly unknown[]) => sendJson('PATCH', '/api/v2/users/me/publications/reorder', { order }),
    async getTimezones(): Promise<string[]> {
      const zones = member(await call('GET', '/api/v2/timezones'), 'timezones');
      return Array.isArray(zones) ? zones.filter((z): z is string => typeof z === 'string') : [];
    },
    deleteAccount: (record: { confirmation: string; password: string }) => sendJson('POST', '/api/v2/account/deletion', record) as Promise<Json>,
    cancelAccountDeletion: () => call('DELETE', '/api/v2/account/deletion') as Promise<Json>,
    getDeviceFamilies: () => nullOn404(call('GET', '/api/v2/users/me/device-families') as Promise<Json>),
    updateOwnedDeviceFamilies: (families: readonly unknown[]) =>
      sendJson('PATCH', '/api/v2/users/me/owned-device-model-families', { families }) as Promise<Json>,
    getDeviceSettings: (family: string) => call('GET', familySettings(family)) as Promise<Json>,
    async patchDeviceSettings(family: string, changes: Json): Promise<{ values: unknown; superseded_overrides: unknown[] }> {
      const answer = await sendJson('PATCH', familySettings(family), changes);
      const superseded = member(answer, 'superseded_overrides');
      return { values: member(answer, 'values'), superseded_overrides: Array.isArray(superseded) ? superseded : [] };
    },
    async updateDeviceSettings(family: string, changes: Json): Promise<{ values: unknown }> {
      const { values } = await client.patchDeviceSettings(family, changes);
      return { values };
    },
    getCloudConnections: async () => checked('GET /api/v2/cloud-sync/connections', await call('GET', '/api/v2/cloud-sync/connections')),
    getCloudSyncActivity: (limit?: number) => call('GET', '/api/v2/cloud-sync/activity', { query: { limit } }),
    getCloudSyncSettings: () => nullOn404(call('GET', '/api/v2/cloud-sync/settings')),
    updateCloudSyncSettings: (record: Json) => sendJson('PUT', '/api/v2/cloud-sync/settings', record),
    connectCloud: (service: string, record: Json) => sendJson('POST', `/api/v2/cloud-sync/${q(service)}/connect`, record),
    connectWebDav: (record: Json) => sendJson('POST', '/api/v2/cloud-sync/webdav/connect', record),
    disconnectCloud: (service: string) => call('POST', `/api/v2/cloud-sync/${q(service)}/disconnect`),
    forceResync: (service: string) => call('POST', `/api/v2/cloud-sync/${q(service)}/force-resync`),
    removeAllCloudSyncs: (service: string) => call('DELETE', `/api/v2/cloud-sync/${q(service)}/syncs`),
    syncNowDocument: (slug: string) => call('POST', `/api/v2/documents/${q(slug)}/cloud-sync/sync-now`),
  };
  return client;
}

export type RestClient = ReturnType<typeof createRestClient>;
