// The cloud stand-in's cloud-sync side: each account's connections to outside services, its
// sync settings (which a control can make absent: 404), its recent activity, WebDAV connections
// with the server's refusal codes, and the recovery actions, all recorded for the tests.

const SERVICES = ['dropbox', 'google', 'evernote', 'microsoft', 'webdav'];
export const WEBDAV_CODES = ['invalid_base_url', 'server_unreachable', 'server_redirected', 'invalid_credentials', 'forbidden', 'folder_not_found', 'not_a_webdav_server'];

function freshAccount() {
  return {
    connections: [],
    reconnect_required: [],
    settings: { currently_active: 'simple', simple: { service: null, format: null }, advanced: { a: null, b: null, c: null } },
    activity: [], // newest first
    webdav_error: null, // the code the next WebDAV connect is refused with
    writes: [], // every settings record put
    actions: [], // {action, target}
  };
}

let byAccount = new Map();
const of = (a) => {
  if (!byAccount.has(a.id)) byAccount.set(a.id, freshAccount());
  return byAccount.get(a.id);
};

export function resetCloudSync() {
  byAccount = new Map();
}

export function cloudSyncState() {
  return Object.fromEntries(byAccount);
}

const isObject = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);
const targetOk = (t) => t === null || (isObject(t) && SERVICES.includes(t.service) && (t.format === null || typeof t.format === 'string'));

function validSettings(body) {
  return (
    isObject(body) &&
    ['simple', 'advanced'].includes(body.currently_active) &&
    isObject(body.simple) &&
    (body.simple.service === null || SERVICES.includes(body.simple.service)) &&
    isObject(body.advanced) &&
    ['a', 'b', 'c'].every((k) => targetOk(body.advanced[k] ?? null))
  );
}

/** Plain http, loopback, link-local and private addresses are refused like the cloud does. */
function webdavUrlOk(text) {
  let url;
  try {
    url = new URL(String(text ?? ''));
  } catch {
    return false;
  }
  if (url.protocol !== 'https:') return false;
  const host = url.hostname.replace(/^\[|\]$/g, '');
  return !/^(localhost|127\.|10\.|192\.168\.|169\.254\.|172\.(1[6-9]|2\d|3[01])\.|::1$|fc|fd)/i.test(host);
}

/** The handler of a cloud-sync path, or undefined. `signedIn` and `send` are the stand-in's. */
export function cloudSyncRoute(method, path, { signedIn, send }) {
  const exact = {
    'GET /api/v2/cloud-sync/connections': (a, res) => {
      const s = of(a);
      send(res, 200, { connections: s.connections, ...(s.reconnect_required.length ? { reconnect_required: s.reconnect_required } : {}) });
    },
    'GET /api/v2/cloud-sync/activity': (a, res, _body, url) => {
      const limit = Number(url.searchParams.get('limit') ?? 50);
      if (!Number.isInteger(limit) || limit < 1 || limit > 500) return send(res, 400, { code: 'validation_failed' });
      send(res, 200, { items: of(a).activity.slice(0, limit) });
    },
    'GET /api/v2/cloud-sync/settings': (a, res) => {
      const s = of(a);
      if (s.settings === null) return send(res, 404, { code: 'not_found' });
      send(res, 200, s.settings);
    },
    'PUT /api/v2/cloud-sync/settings': (a, res, body) => {
      const s = of(a);
      if (s.settings === null) return send(res, 404, { code: 'not_found' });
      if (!validSettings(body)) return send(res, 400, { code: 'validation_failed' });
      s.writes.push(body);
      s.settings = { currently_active: body.currently_active, simple: body.simple, advanced: { a: null, b: null, c: null, ...body.advanced } };
      send(res, 200, s.settings);
    },
    'POST /api/v2/cloud-sync/webdav/connect': (a, res, body) => {
      const s = of(a);
      s.actions.push({ action: 'webdav-connect', target: { base_url: body?.base_url, username: body?.username, password_given: typeof body?.password === 'string' && body.password !== '' } });
      if (!webdavUrlOk(body?.base_url)) return send(res, 400, { code: 'invalid_base_url' });
      if (s.webdav_error) {
        const code = s.webdav_error;
        s.webdav_error = null;
        return send(res, code === 'server_unreachable' ? 502 : 400, { code });
      }
      const connected_as = `${body.username}@${new URL(body.base_url).hostname}`;
      s.connections = [...s.connections.filter((c) => c.service !== 'webdav'), { service: 'webdav', connected_as, sync_details: null }];
      send(res, 200, { connected_as });
    },
  };
  const key = `${method} ${path}`;
  if (exact[key]) return signedIn(exact[key]);
  const service = /^\/api\/v2\/cloud-sync\/([^/]+)\/(disconnect|force-resync|syncs|connect)$/.exec(path);
  if (service && SERVICES.includes(decodeURIComponent(service[1]))) {
    const code = decodeURIComponent(service[1]);
    const action = `${method} ${service[2]}`;
    return signedIn((a, res) => {
      const s = of(a);
      if (action === 'POST disconnect') s.connections = s.connections.filter((c) => c.service !== code);
      else if (action === 'DELETE syncs') s.reconnect_required = s.reconnect_required.filter((c) => c !== code);
      else if (action !== 'POST force-resync') return send(res, 404, { code: 'not_found' });
      s.actions.push({ action: service[2], target: code });
      send(res, action === 'POST force-resync' ? 202 : 204, action === 'POST force-resync' ? { queued: true } : undefined);
    });
  }
  const doc = /^\/api\/v2\/documents\/([^/]+)\/cloud-sync\/sync-now$/.exec(path);
  if (doc && method === 'POST') {
    return signedIn((a, res) => {
      of(a).actions.push({ action: 'sync-now', target: decodeURIComponent(doc[1]) });
      send(res, 202, { queued: true });
    });
  }
  return undefined;
}

/** Control: an account's connections, settings (null: absent), activity and the next WebDAV refusal. */
export function setCloudSync(a, body) {
  const s = of(a);
  if (body.connections !== undefined) {
    if (!Array.isArray(body.connections) || !body.connections.every((c) => SERVICES.includes(c?.service))) throw new Error('connections must be a list of {service, ...}');
    s.connections = body.connections.map((c) => ({ connected_as: null, sync_details: null, ...c }));
  }
  if (body.reconnect_required !== undefined) {
    if (!Array.isArray(body.reconnect_required) || !body.reconnect_required.every((c) => SERVICES.includes(c))) throw new Error('reconnect_required must list service codes');
    s.reconnect_required = [...body.reconnect_required];
  }
  if (body.settings !== undefined) {
    if (body.settings !== null && !validSettings(body.settings)) throw new Error('settings must be a settings record or null');
    s.settings = body.settings;
  }
  if (body.activity !== undefined) {
    if (!Array.isArray(body.activity)) throw new Error('activity must be a list, newest first');
    s.activity = body.activity;
  }
  if (body.webdav_error !== undefined) {
    if (body.webdav_error !== null && !WEBDAV_CODES.includes(body.webdav_error)) throw new Error(`webdav_error must be one of ${WEBDAV_CODES.join(', ')}`);
    s.webdav_error = body.webdav_error;
  }
  return { cloud_sync: s };
}
