// A loopback HTTPS stand-in for the Sendrel cloud: the web site's cookie sessions (with the
// CSRF token), the browser sign-in grants, the bearer tokens the background service holds, the
// account, device and statistics answers the pages read, and faults scripted over a loopback
// control channel. Cookie sessions and bearer tokens are kept apart, so the two can belong to
// different accounts. Nothing secret is ever printed: request lines name the method, the path
// without its query, and the status.
//
// Usage: node cloud-standin.mjs --cert FILE --key FILE [--port N] [--control-port N]
// Prints one JSON line {"event":"ready","port":..,"control_port":..}, then one line per request.
import { randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createServer as createHttpServer } from 'node:http';
import { createServer } from 'node:https';
import { parseArgs } from 'node:util';
import { cloudSyncRoute, cloudSyncState, resetCloudSync, setCloudSync } from './cloud-sync.mjs';
import { avatarUrlOf, profileAccepted, profileControl, profileRefusal, profileRoutes, resetProfiles } from './cloud-profile.mjs';

export const DEMO_ACCOUNT = { id: 'acct-ada', email: 'ada@sendrel.test', password: 'quill-demo-password', name: 'Ada Inkwell' };

function freshState() {
  return {
    accounts: [
      { ...DEMO_ACCOUNT, verified: true, pen_name: 'Ada Inkwell', timezone: 'Europe/Lisbon', bio: '', location: '', slug: 'ada', is_public: false },
      { id: 'acct-bo', email: 'bo@sendrel.test', password: 'bo-demo-password', name: 'Bo Ledger', verified: true, pen_name: 'Bo', timezone: 'UTC', bio: '', location: '', slug: 'bo', is_public: false },
      { id: 'acct-cy', email: 'cy@sendrel.test', password: 'cy-demo-password', name: 'Cy', verified: false, pen_name: '', timezone: 'UTC', bio: '', location: '', slug: 'cy', is_public: false },
    ],
    cookieSessions: new Map(), // sid -> {accountId, csrf}
    requests: new Map(), // request id -> {state, redirectUri, approvedBy}
    codes: new Map(), // code -> {accountId, state}
    accessTokens: new Map(), // token -> {accountId, expired}
    refreshTokens: new Map(), // token -> {accountId}
    faults: [],
    counts: new Map(), // "METHOD path" -> requests seen
    seen: [], // the last request bodies of account writes: {method, path, body}, secrets left out
    devices: new Map(), // account id -> registered devices
    owned: new Map(), // account id -> family codes added by hand
    familySettings: new Map(), // "account family" -> stored values
    stats: new Map(), // account id -> {days: {"YYYY-MM-DD": {words, minutes_writing}}, current_days, longest_days, broken_at}
    gatedSettings: new Set(), // setting keys refused as not yet available
    issued: [], // every secret handed out, for tests that search outputs for them
    // capabilities flags: the top-level record and one per cloud family; "malformed" answers a text
    features: { top: featureFlags(), by_family: { quillmoor: featureFlags(), marrowin: featureFlags(), nimbo: featureFlags() } },
    methods: ['profile', 'devices', 'stats'], // what GET /api/v1/system/capabilities lists
    typingTests: [], // posted typing-test results: {account, body}
  };
}

function featureFlags() {
  return { device_settings_firmware: true, keymaps: true };
}

const CLOUD_FAMILIES = ['quillmoor', 'marrowin', 'nimbo'];

let state = freshState();
const token = (prefix) => `${prefix}_${randomBytes(18).toString('base64url')}`;
/** A token that is a secret: cookies, codes, access and refresh tokens, made-up passwords. */
function secret(prefix) {
  const value = token(prefix);
  state.issued.push(value);
  return value;
}

function account(id) {
  return state.accounts.find((a) => a.id === id) ?? null;
}

function accountByEmail(email) {
  const wanted = String(email ?? '').trim().toLowerCase();
  return state.accounts.find((a) => a.email === wanted) ?? null;
}

function cookies(req) {
  const out = {};
  for (const part of (req.headers.cookie ?? '').split(';')) {
    const eq = part.indexOf('=');
    if (eq > 0) out[part.slice(0, eq).trim()] = part.slice(eq + 1).trim();
  }
  return out;
}

function cookieSession(req) {
  const sid = cookies(req).sid;
  return sid ? (state.cookieSessions.get(sid) ?? null) : null;
}

function bearer(req) {
  const header = req.headers.authorization ?? '';
  const match = /^Bearer (.+)$/.exec(header);
  if (!match) return { error: 'missing' };
  const entry = state.accessTokens.get(match[1]);
  if (!entry || entry.expired) return { error: 'invalid_token' };
  return { accountId: entry.accountId };
}

function send(res, status, body, headers = {}) {
  const text = body === undefined ? '' : typeof body === 'string' ? body : JSON.stringify(body);
  res.writeHead(status, { ...(text !== '' && typeof body !== 'string' ? { 'content-type': 'application/json' } : {}), ...headers });
  res.end(text);
}

function user(a) {
  return { id: a.id, email: a.email, name: a.name };
}

function profile(a) {
  return {
    email: a.email,
    pen_name: a.pen_name,
    name: a.name,
    timezone: a.timezone,
    bio: a.bio,
    location: a.location,
    slug: a.slug,
    is_public: a.is_public,
    facebook: a.facebook ?? '',
    twitter: a.twitter ?? '',
    linkedin: a.linkedin ?? '',
    avatar_url: avatarUrlOf(a),
    delete_at: a.delete_at ?? null,
    pending_email: a.pending_email ?? null,
    display_language: 'en',
    display_language_locks: [],
  };
}

export const TIMEZONES = ['UTC', 'Europe/Lisbon', 'Europe/London', 'Europe/Berlin', 'America/New_York', 'America/Los_Angeles', 'Asia/Kolkata', 'Asia/Tokyo', 'Australia/Sydney', 'Pacific/Chatham'];
const DELETION_DELAY_MS = 7 * 24 * 3600 * 1000;
const FAMILIES = ['quillmoor', 'marrowin', 'nimbo'];
const FAMILY_KEYS = ['font_size', 'require_password_on_resume', 'blank_screensaver', 'english_keyboard_layout', 'languages', 'custom_keymaps'];

function noteWrite(method, path, body) {
  const secret = (key) => /password$/.test(key);
  const shown = body && typeof body === 'object' ? Object.fromEntries(Object.entries(body).map(([k, v]) => [k, secret(k) ? '<given>' : v])) : body;
  state.seen.push({ method, path, body: shown });
}

function devicesOf(a) {
  return state.devices.get(a.id) ?? [];
}

/** Owned families: those with registered devices, and those added by hand (count at least 1). */
function ownedFamilies(a) {
  const counts = new Map();
  for (const d of devicesOf(a)) counts.set(d.family, (counts.get(d.family) ?? 0) + 1);
  for (const f of state.owned.get(a.id) ?? []) if (!counts.has(f)) counts.set(f, 1);
  return [...counts.entries()].map(([family, count]) => ({ family, count }));
}

function familyRoute(handler) {
  return signedIn((a, res, body, url) => {
    const match = /^\/api\/v2\/users\/me\/device-families\/([^/]+)\/settings$/.exec(url.pathname);
    const family = decodeURIComponent(match[1]);
    if (!devicesOf(a).some((d) => d.family === family)) return send(res, 404, { code: 'not_found' });
    handler(a, res, body, family);
  });
}

const PROFILE_KEYS = ['email', 'pen_name', 'timezone', 'bio', 'location', 'slug', 'is_public', 'facebook', 'twitter', 'linkedin'];

function takeFault(method, path) {
  const index = state.faults.findIndex((f) => f.path === path && (f.method === undefined || f.method === method));
  if (index < 0) return null;
  const fault = state.faults[index];
  if (fault.times !== undefined && --fault.times <= 0) state.faults.splice(index, 1);
  return fault;
}

// The account a request acts for: the bearer token's (the background service), else the cookie
// session's (the web site, and pages the service could not serve).
function who(req) {
  const b = bearer(req);
  if (b.accountId) return { accountId: b.accountId };
  if (b.error === 'invalid_token') return { invalid: true };
  const session = cookieSession(req);
  return session ? { accountId: session.accountId } : { none: true };
}

function unauthorized(res, invalid) {
  if (invalid) send(res, 401, { error: 'invalid_token' }, { 'www-authenticate': 'Bearer realm="sendrel", error="invalid_token"' });
  else send(res, 401, { error: 'not_authenticated' }, { 'www-authenticate': 'Bearer realm="sendrel"' });
}

function csrfOk(req, session) {
  return session !== null && req.headers['x-csrftoken'] === session.csrf;
}

const routes = {
  'POST /api/auth/sign-in/email': (req, res, body) => {
    if (typeof body?.email !== 'string' || typeof body?.password !== 'string') return send(res, 400, { error: 'invalid_body', message: 'Email and password are required.' });
    const a = accountByEmail(body.email);
    if (!a || a.password !== body.password) return send(res, 401, { error: 'invalid_credentials', message: 'Invalid email or password.' });
    if (!a.verified) return send(res, 403, { code: 'EMAIL_NOT_VERIFIED', message: 'Email not verified.' });
    const sid = secret('sid');
    const csrf = secret('csrf');
    state.cookieSessions.set(sid, { accountId: a.id, csrf });
    send(res, 200, { user: user(a) }, { 'set-cookie': [`sid=${sid}; Path=/; Secure; HttpOnly; SameSite=Lax`, `csrftoken=${csrf}; Path=/; Secure; SameSite=Lax`] });
  },
  'GET /api/auth/get-session': (req, res) => {
    const session = cookieSession(req);
    const a = session && account(session.accountId);
    send(res, 200, a ? { user: user(a) } : null);
  },
  'POST /api/auth/sign-out': (req, res) => {
    const session = cookieSession(req);
    if (!session) return send(res, 200, { success: true });
    if (!csrfOk(req, session)) return send(res, 403, { error: 'csrf_failed' });
    state.cookieSessions.delete(cookies(req).sid);
    send(res, 200, { success: true }, { 'set-cookie': ['sid=; Path=/; Max-Age=0; Secure; HttpOnly', 'csrftoken=; Path=/; Max-Age=0; Secure'] });
  },
  'GET /oauth/authorize': (req, res, _body, url) => {
    const grantState = url.searchParams.get('state');
    const redirectUri = url.searchParams.get('redirect_uri');
    if (!grantState || !redirectUri) return send(res, 302, '', { location: '/signin?error=invalid_request' });
    const id = token('req');
    state.requests.set(id, { state: grantState, redirectUri });
    send(res, 302, '', { location: `/signin/approve?request=${encodeURIComponent(id)}` });
  },
  'GET /api/v1/auth/authorize/lookup': (req, res, _body, url) => {
    const request = state.requests.get(url.searchParams.get('request') ?? '');
    if (!cookieSession(req)) return send(res, 401, { error: 'not_authenticated' });
    if (!request) return send(res, 404, { error: 'unknown_request' });
    send(res, 200, { client: { name: 'Corvane' }, scopes: ['account', 'devices', 'stats'] });
  },
  'POST /api/v1/auth/authorize/approve': (req, res, body) => {
    const session = cookieSession(req);
    if (!session) return send(res, 401, { error: 'not_authenticated' });
    if (!csrfOk(req, session)) return send(res, 403, { error: 'csrf_failed' });
    const request = state.requests.get(body?.request ?? '');
    if (!request) return send(res, 404, { error: 'unknown_request' });
    state.requests.delete(body.request);
    send(res, 200, { redirect_to: approve(request, session.accountId) });
  },
  'POST /api/v1/auth/token': (req, res, body) => {
    if (body?.grant_type === 'authorization_code') {
      const code = state.codes.get(body.code ?? '');
      if (!code) return send(res, 400, { error: 'invalid_grant' });
      state.codes.delete(body.code);
      return send(res, 200, tokens(code.accountId));
    }
    if (body?.grant_type === 'refresh_token') {
      const entry = state.refreshTokens.get(body.refresh_token ?? '');
      if (!entry) return send(res, 400, { error: 'invalid_grant' });
      state.refreshTokens.delete(body.refresh_token);
      return send(res, 200, tokens(entry.accountId));
    }
    send(res, 400, { error: 'unsupported_grant_type' });
  },
  'POST /api/v1/auth/revoke': (req, res, body) => {
    state.refreshTokens.delete(body?.refresh_token ?? '');
    send(res, 200, { ok: true });
  },
  'POST /api/v1/auth/register': (req, res, body) => {
    const email = String(body?.email ?? '').trim().toLowerCase();
    if (!/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(email)) return send(res, 400, { error: 'invalid_email' });
    if (accountByEmail(email)) return send(res, 409, { error: 'email_taken', email: ['An account with this email already exists.'] });
    const a = { id: token('acct'), email, password: secret('pw'), name: '', verified: true, pen_name: '', timezone: 'UTC', bio: '', location: '', slug: '', is_public: false };
    state.accounts.push(a);
    send(res, 201, tokens(a.id));
  },
  'POST /qsh/v1/reset-password/': (req, res, body) => {
    if (!accountByEmail(body?.email)) return send(res, 404, { error: 'not_found' });
    send(res, 200, { ok: true });
  },
  'GET /api/v1/system/capabilities': (req, res) => {
    const wire = (flags) => Object.fromEntries(Object.entries(flags).map(([k, v]) => [k, v === 'malformed' ? 'yes' : v]));
    const { top, by_family } = state.features;
    const families = Object.fromEntries(CLOUD_FAMILIES.map((f) => [f, wire(by_family[f])]));
    send(res, 200, { methods: state.methods, features: { ...wire(top), by_family: families } });
  },
  'POST /api/v1/typing-tests': signedIn((a, res, body) => {
    if (body === null || typeof body !== 'object' || typeof body.finished_at !== 'string') {
      return send(res, 400, { error: 'invalid_request', error_description: 'finished_at is required' });
    }
    state.typingTests.push({ account: a.email, body });
    const count = state.typingTests.filter((t) => t.account === a.email).length;
    send(res, 201, { show_on_profile: a.is_public, profile_url: a.is_public ? `https://sendrel.com/@${a.slug}` : null, summary: { count } });
  }),
  'GET /api/v1/me': signedIn((a, res) => send(res, 200, user(a))),
  'GET /api/v2/account/profile': signedIn((a, res) => send(res, 200, profile(a))),
  'PATCH /api/v2/account/profile': signedIn((a, res, body) => {
    noteWrite('PATCH', '/api/v2/account/profile', body);
    const refused = profileRefusal(a, body, state.accounts);
    if (refused) return send(res, refused.status, refused.body);
    const wantsEmail = typeof body?.email === 'string' && body.email.trim().toLowerCase() !== a.email;
    if ((wantsEmail || 'new_password' in (body ?? {})) && body?.old_password !== a.password) {
      return send(res, 400, { code: 'invalid_password', old_password: ['Your current password is incorrect.'], message: 'Your current password is incorrect.' });
    }
    profileAccepted(a, body);
    const changed = [];
    for (const key of PROFILE_KEYS) {
      if (!body || !(key in body) || key === 'email') continue;
      if (a[key] !== body[key]) changed.push(key);
      a[key] = body[key];
    }
    if (typeof body?.new_password === 'string' && body.new_password !== '') {
      a.password = body.new_password;
      changed.push('password');
    }
    // An email change waits for both links; the account keeps its address until then.
    if (wantsEmail) {
      a.pending_email = body.email.trim().toLowerCase();
      changed.push('pending_email');
    }
    send(res, 200, { ...profile(a), changed_fields: changed });
  }),
  'DELETE /api/v2/account/profile/pending-email': signedIn((a, res) => {
    noteWrite('DELETE', '/api/v2/account/profile/pending-email', null);
    if (!a.pending_email) return send(res, 404, { code: 'not_found' });
    a.pending_email = null;
    send(res, 204);
  }),
  'GET /api/v2/timezones': (req, res) => send(res, 200, { timezones: TIMEZONES }),
  'POST /api/v2/account/deletion': signedIn((a, res, body) => {
    noteWrite('POST', '/api/v2/account/deletion', body);
    if (body?.confirmation !== 'DELETE') return send(res, 400, { code: 'validation_failed' });
    if (body?.password !== a.password) return send(res, 400, { code: 'invalid_password', message: 'Your current password is incorrect.' });
    a.delete_at = new Date(Date.now() + DELETION_DELAY_MS).toISOString();
    send(res, 200, { delete_at: a.delete_at });
  }),
  'DELETE /api/v2/account/deletion': signedIn((a, res) => {
    noteWrite('DELETE', '/api/v2/account/deletion', null);
    a.delete_at = null;
    send(res, 200, { ok: true });
  }),
  'GET /api/v2/users/me/device-families': signedIn((a, res) => send(res, 200, { families: ownedFamilies(a) })),
  'PATCH /api/v2/users/me/owned-device-model-families': signedIn((a, res, body) => {
    noteWrite('PATCH', '/api/v2/users/me/owned-device-model-families', body);
    const families = Array.isArray(body?.families) ? body.families.map((f) => (typeof f === 'string' ? f : f?.family)) : null;
    if (!families || families.some((f) => !FAMILIES.includes(f))) return send(res, 400, { code: 'validation_failed' });
    state.owned.set(a.id, families);
    send(res, 200, { families: ownedFamilies(a) });
  }),
  'GET /api/v2/devices': signedIn((a, res) => send(res, 200, { devices: devicesOf(a) })),
  'GET /api/v1/stats/today': signedIn((a, res, _body, url) => {
    const date = dayIn(url.searchParams.get('tz') ?? 'UTC');
    if (!date) return send(res, 400, { error: 'invalid_timezone' });
    const day = statsOf(a).days[date] ?? { words: 0, minutes_writing: 0 };
    send(res, 200, { date, words: day.words, minutes_writing: day.minutes_writing });
  }),
  'GET /api/v1/stats/streak': signedIn((a, res, _body, url) => {
    if (!dayIn(url.searchParams.get('tz') ?? 'UTC')) return send(res, 400, { error: 'invalid_timezone' });
    const { current_days, longest_days, broken_at } = statsOf(a);
    send(res, 200, { current_days, longest_days, broken_at });
  }),
  'GET /api/v1/stats/range': signedIn((a, res, _body, url) => {
    const from = url.searchParams.get('from') ?? '';
    const to = url.searchParams.get('to') ?? '';
    if (!DAY.test(from) || !DAY.test(to) || from > to || url.searchParams.get('grain') !== 'day') return send(res, 400, { error: 'validation_failed' });
    const points = Object.entries(statsOf(a).days)
      .filter(([date]) => date >= from && date <= to)
      .sort(([x], [y]) => (x < y ? -1 : 1))
      .map(([date, day]) => ({ date, words: day.words }));
    send(res, 200, { from, to, grain: 'day', points });
  }),
};

const profileApi = profileRoutes({ send, signedIn, noteWrite });
Object.assign(routes, profileApi.exact);

const FAMILY_SETTINGS = /^\/api\/v2\/users\/me\/device-families\/[^/]+\/settings$/;
const familySettingsRoutes = {
  GET: familyRoute((a, res, _body, family) => send(res, 200, { values: state.familySettings.get(`${a.id} ${family}`) ?? { font_size: 'medium' } })),
  PATCH: familyRoute((a, res, body, family) => {
    noteWrite('PATCH', `/api/v2/users/me/device-families/${family}/settings`, body);
    const keys = Object.keys(body ?? {});
    const gated = keys.find((k) => state.gatedSettings.has(k));
    if (gated) return send(res, 403, { code: 'feature_not_available', field: gated });
    if (keys.length === 0 || keys.some((k) => !FAMILY_KEYS.includes(k))) return send(res, 400, { code: 'validation_failed' });
    const key = `${a.id} ${family}`;
    const values = { ...(state.familySettings.get(key) ?? { font_size: 'medium' }), ...body };
    state.familySettings.set(key, values);
    send(res, 200, { values, superseded_overrides: [] });
  }),
};

const DAY = /^\d{4}-\d{2}-\d{2}$/;

/** Today's date in a zone, the form the statistics are keyed by; null for an unknown zone. */
function dayIn(zone) {
  try {
    return new Intl.DateTimeFormat('en-CA', { timeZone: zone, year: 'numeric', month: '2-digit', day: '2-digit' }).format(new Date());
  } catch {
    return null;
  }
}

function statsOf(a) {
  if (!state.stats.has(a.id)) {
    // A demo account writes 412 words in 37 minutes today in every zone, until control sets its days.
    const days = {};
    for (const zone of ['UTC', Intl.DateTimeFormat().resolvedOptions().timeZone]) days[dayIn(zone) ?? ''] = { words: 412, minutes_writing: 37 };
    state.stats.set(a.id, { days, current_days: 3, longest_days: 9, broken_at: null });
  }
  return state.stats.get(a.id);
}

function signedIn(handler) {
  return (req, res, body, url) => {
    const actor = who(req);
    const a = actor.accountId ? account(actor.accountId) : null;
    if (!a) return unauthorized(res, actor.invalid === true);
    handler(a, res, body, url, req);
  };
}

function approve(request, accountId) {
  const code = secret('code');
  state.codes.set(code, { accountId, state: request.state });
  const target = new URL(request.redirectUri);
  target.searchParams.set('code', code);
  target.searchParams.set('state', request.state);
  return target.href;
}

function tokens(accountId) {
  const access = secret('at');
  const refresh = secret('rt');
  state.accessTokens.set(access, { accountId, expired: false });
  state.refreshTokens.set(refresh, { accountId });
  return { access_token: access, refresh_token: refresh, token_type: 'Bearer', expires_in: 3600, user: user(account(accountId)) };
}

async function readBody(req) {
  const chunks = [];
  for await (const c of req) chunks.push(c);
  // Kept whole for the routes that read other bodies than JSON (multipart uploads).
  req.rawBody = Buffer.concat(chunks);
  const text = req.rawBody.toString('utf8');
  if (text === '') return null;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

function handle(req, res) {
  const url = new URL(req.url, 'https://cloud.invalid');
  const key = `${req.method} ${url.pathname}`;
  state.counts.set(key, (state.counts.get(key) ?? 0) + 1);
  res.on('finish', () => process.stdout.write(`${key} ${res.statusCode}\n`));
  void readBody(req).then((body) => {
    const fault = takeFault(req.method, url.pathname);
    const act = () => {
      if (fault?.drop) return req.socket.destroy();
      if (fault?.status !== undefined) {
        const headers = { ...(fault.headers ?? {}) };
        if (fault.www_authenticate) headers['www-authenticate'] = fault.www_authenticate;
        if (fault.non_json) return send(res, fault.status, '<html><body>Bad gateway</body></html>', { 'content-type': 'text/html', ...headers });
        return send(res, fault.status, fault.body ?? {}, headers);
      }
      const route =
        routes[key] ??
        (FAMILY_SETTINGS.test(url.pathname) ? familySettingsRoutes[req.method] : undefined) ??
        cloudSyncRoute(req.method, url.pathname, { signedIn, send }) ??
        profileApi.match(req.method, url.pathname);
      if (!route) return send(res, 404, { error: 'not_found' });
      route(req, res, body, url);
    };
    if (fault?.delay_ms) setTimeout(act, fault.delay_ms);
    else act();
  });
}

// Control: loopback only, and never from a web page (no Origin header, loopback Host).
const control = {
  'GET /state': () => ({
    accounts: state.accounts.map((a) => ({ id: a.id, email: a.email })),
    cookie_sessions: state.cookieSessions.size,
    access_tokens: [...state.accessTokens.values()].filter((t) => !t.expired).length,
    refresh_tokens: state.refreshTokens.size,
    pending_requests: state.requests.size,
    faults: state.faults,
    counts: Object.fromEntries(state.counts),
    seen: state.seen,
    features: state.features,
    family_settings: Object.fromEntries(state.familySettings),
    methods: state.methods,
    typing_tests: state.typingTests,
    cloud_sync: cloudSyncState(),
  }),
  // The methods the capabilities list, in place of the defaults.
  'POST /methods': (body) => {
    if (!Array.isArray(body.methods) || !body.methods.every((m) => typeof m === 'string')) throw new Error('methods must be a list of strings');
    state.methods = [...body.methods];
    return { methods: state.methods };
  },
  // Registered devices of an account; `last_seen_ago_s` sets `last_seen_at` that many seconds ago.
  'POST /devices': (body) => {
    const a = accountByEmail(body.email ?? DEMO_ACCOUNT.email);
    if (!a) throw new Error('no such account');
    if (!Array.isArray(body.devices)) throw new Error('devices must be a list');
    const devices = body.devices.map((d, i) => ({
      udid: d.udid ?? `dev-${i + 1}`,
      family: d.family ?? 'nimbo',
      nickname: d.nickname ?? '',
      family_name: d.family_name ?? '',
      registered_at: d.registered_at ?? '2026-01-05T10:00:00.000Z',
      last_seen_at: typeof d.last_seen_ago_s === 'number' ? new Date(Date.now() - d.last_seen_ago_s * 1000).toISOString() : (d.last_seen_at ?? null),
      firmware_version: d.firmware_version ?? null,
    }));
    state.devices.set(a.id, devices);
    return { devices };
  },
  // An account's writing statistics: `days` {"YYYY-MM-DD": {words, minutes_writing}} replaces the
  // days; `current_days`, `longest_days`, `broken_at` the streak. The range answers the set days.
  'POST /stats': (body) => {
    const a = accountByEmail(body.email ?? DEMO_ACCOUNT.email);
    if (!a) throw new Error('no such account');
    const stats = statsOf(a);
    if (body.days !== undefined) {
      if (typeof body.days !== 'object' || body.days === null || Object.keys(body.days).some((d) => !DAY.test(d))) throw new Error('days must map YYYY-MM-DD to counts');
      stats.days = Object.fromEntries(Object.entries(body.days).map(([d, v]) => [d, { words: Number(v?.words ?? 0), minutes_writing: Number(v?.minutes_writing ?? 0) }]));
    }
    for (const key of ['current_days', 'longest_days', 'broken_at']) if (key in body) stats[key] = body[key];
    return { stats };
  },
  // Account fields set directly: `delete_at`, `pending_email`, `is_public`.
  'POST /account': (body) => {
    const a = accountByEmail(body.email ?? DEMO_ACCOUNT.email);
    if (!a) throw new Error('no such account');
    for (const key of ['delete_at', 'pending_email', 'is_public']) if (key in body) a[key] = body[key];
    return { account: profile(a) };
  },
  // Family setting keys that the cloud refuses as not yet available.
  'POST /settings/gate': (body) => {
    state.gatedSettings = new Set(Array.isArray(body.keys) ? body.keys : []);
    return { keys: [...state.gatedSettings] };
  },
  // An account's cloud sync: `connections`, `reconnect_required`, `settings` (null: 404),
  // `activity` (newest first), `webdav_error` (the next WebDAV connect's refusal code).
  'POST /cloud-sync': (body) => {
    const a = accountByEmail(body.email ?? DEMO_ACCOUNT.email);
    if (!a) throw new Error('no such account');
    const { email: _email, ...rest } = body;
    return setCloudSync(a, rest);
  },
  'GET /issued': () => ({ secrets: state.issued }),
  'POST /faults': (body) => {
    if (typeof body.path !== 'string') throw new Error('path must be a string');
    state.faults.push({ ...body });
    return { faults: state.faults };
  },
  'DELETE /faults': () => {
    state.faults = [];
    return {};
  },
  // The user's browser approving a grant: the callback link the browser would be sent to.
  'POST /grants/approve': (body) => {
    const a = accountByEmail(body.email ?? DEMO_ACCOUNT.email);
    if (!a) throw new Error('no such account');
    const entry = [...state.requests.entries()].find(([, r]) => r.state === body.state);
    let request;
    if (entry) {
      state.requests.delete(entry[0]);
      request = entry[1];
    } else {
      request = { state: body.state, redirectUri: body.redirect_uri ?? 'quillmoor-corvane://auth/callback' };
    }
    return { redirect_to: approve(request, a.id) };
  },
  // The capabilities flags: {family?, keymaps?, device_settings_firmware?}, each true, false, null
  // or "malformed"; without a family the top-level record changes.
  'POST /features': (body) => {
    const target = body.family === undefined ? state.features.top : state.features.by_family[body.family];
    if (!target) throw new Error('family must be quillmoor, marrowin or nimbo');
    for (const name of ['keymaps', 'device_settings_firmware']) {
      if (!(name in body)) continue;
      if (![true, false, null, 'malformed'].includes(body[name])) throw new Error(`${name} must be true, false, null or "malformed"`);
      target[name] = body[name];
    }
    return { features: state.features };
  },
  // Another machine changing a family's settings on an account.
  'POST /device-settings': (body) => {
    const a = accountByEmail(body.email ?? DEMO_ACCOUNT.email);
    if (!a || !CLOUD_FAMILIES.includes(body.family)) throw new Error('an account and a family are needed');
    if (body.settings === null || typeof body.settings !== 'object') throw new Error('settings must be an object');
    const key = `${a.id} ${body.family}`;
    state.familySettings.set(key, { ...(state.familySettings.get(key) ?? { font_size: 'medium' }), ...body.settings });
    return { values: state.familySettings.get(key) };
  },
  'POST /tokens/expire': () => {
    for (const t of state.accessTokens.values()) t.expired = true;
    return {};
  },
  'POST /sessions/revoke': () => {
    for (const t of state.accessTokens.values()) t.expired = true;
    state.refreshTokens.clear();
    return {};
  },
  ...profileControl(accountByEmail),
  'POST /reset': () => {
    state = freshState();
    resetCloudSync();
    resetProfiles();
    return {};
  },
};

function handleControl(req, res) {
  const reply = (status, value) => res.writeHead(status, { 'content-type': 'application/json' }).end(JSON.stringify(value) + '\n');
  const host = (req.headers.host ?? '').toLowerCase().replace(/:[0-9]*$/, '');
  if (req.headers.origin !== undefined || !['127.0.0.1', 'localhost', '[::1]'].includes(host)) {
    req.resume();
    return reply(403, { error: 'the control channel takes no requests from web pages' });
  }
  const op = control[`${req.method} ${new URL(req.url, 'http://x').pathname}`];
  if (!op) {
    req.resume();
    return reply(404, { error: 'no such control operation' });
  }
  void readBody(req).then((body) => {
    try {
      reply(200, { ok: true, ...op(body ?? {}) });
    } catch (e) {
      reply(400, { error: e.message });
    }
  });
}

function listen(server, port) {
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server.address().port)));
}

export async function startCloudStandIn({ cert, key, port = 0, controlPort = 0 }) {
  const server = createServer({ cert, key }, handle);
  const controlServer = createHttpServer(handleControl);
  const [p, c] = await Promise.all([listen(server, port), listen(controlServer, controlPort)]);
  return {
    port: p,
    controlPort: c,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        controlServer.closeAllConnections?.();
        server.close(() => controlServer.close(() => resolve()));
      }),
  };
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const { values } = parseArgs({
    options: { cert: { type: 'string' }, key: { type: 'string' }, port: { type: 'string' }, 'control-port': { type: 'string' } },
  });
  if (!values.cert || !values.key) {
    process.stderr.write('usage: cloud-standin.mjs --cert FILE --key FILE [--port N] [--control-port N]\n');
    process.exit(2);
  }
  const standIn = await startCloudStandIn({
    cert: readFileSync(values.cert),
    key: readFileSync(values.key),
    port: Number(values.port ?? 0),
    controlPort: Number(values['control-port'] ?? 0),
  });
  process.stdout.write(JSON.stringify({ event: 'ready', port: standIn.port, control_port: standIn.controlPort }) + '\n');
  for (const signal of ['SIGTERM', 'SIGINT']) process.on(signal, () => void standIn.close().then(() => process.exit(0)));
}
