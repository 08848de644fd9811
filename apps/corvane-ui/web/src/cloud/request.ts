// Every cloud request of the page passes through here. With a session inside the shell the
// service performs it with its own credentials ("authenticated"); otherwise it goes out
// directly through the HTTP plug-in with the cookie session and the CSRF header.
import { errorCodeName } from '../daemon/errors';
import { HttpAnswer, untilAborted, type HttpRequest } from '../host/http';
import { base64ToBytes, bytesToBase64 } from './base64';
import { ApiError, NetworkError, isRecord } from './errors';
import { bearerError, cookieValue, splitSetCookie } from './headers';
import { CsrfToken, PasswordRefusalStore, SessionStore, type Session, type StorageLike } from './session';

export type CloudMode = 'authenticated' | 'cookie' | 'none';

export interface CloudRequestInit {
  method?: string;
  headers?: Record<string, string> | readonly (readonly [string, string])[];
  /** Anything a fetch takes as a body (text, bytes, form data...). */
  body?: BodyInit | null;
  signal?: AbortSignal;
}

/** An answer, with its JSON body when the request function has already read it. */
export interface CloudAnswer {
  response: HttpAnswer;
  body?: unknown;
}

export interface TransportRecord {
  method: string;
  path: string;
  query: string | null;
  headers: { name: string; value: string }[];
  body_base64: string | null;
}

export type AuthenticatedTransport = (record: TransportRecord) => Promise<unknown>;

export interface CloudDeps {
  origin: string;
  storage: StorageLike | null;
  fetch: (request: HttpRequest) => Promise<HttpAnswer>;
}

const FORWARDED_HEADERS = ['accept', 'accept-language', 'content-type', 'if-match', 'if-none-match'];
const CSRF_METHODS = ['POST', 'PUT', 'PATCH', 'DELETE'];
const NO_BODY_STATUSES = [101, 204, 205, 304];
const JSON_TIMEOUT_MS = 20_000;

function headerList(headers: CloudRequestInit['headers']): [string, string][] {
  if (!headers) return [];
  return (Array.isArray(headers) ? headers : Object.entries(headers)).map(([n, v]) => [n, v] as [string, string]);
}

/** The body as bytes, and the content type its serialisation gives (multipart keeps its boundary). */
async function serialise(body: BodyInit): Promise<{ bytes: Uint8Array; type: string | null }> {
  if (typeof body === 'string') return { bytes: new TextEncoder().encode(body), type: 'text/plain;charset=UTF-8' };
  if (body instanceof Uint8Array) return { bytes: body, type: null };
  const carrier = new Response(body);
  return { bytes: new Uint8Array(await carrier.arrayBuffer()), type: carrier.headers.get('content-type') };
}

function jsonOf(answer: HttpAnswer): unknown {
  const text = answer.text();
  if (text === '') return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

function member(value: unknown, key: string): unknown {
  return isRecord(value) ? value[key] : undefined;
}

interface AccountUser {
  id: string | null;
  email: string | null;
}

function userOf(body: unknown): AccountUser | null {
  const source = isRecord(member(body, 'user')) ? member(body, 'user') : body;
  if (!isRecord(source)) return null;
  const id = typeof source['id'] === 'string' && source['id'] !== '' ? source['id'] : null;
  const rawEmail = typeof source['email'] === 'string' ? source['email'].trim().toLowerCase() : '';
  const email = rawEmail !== '' ? rawEmail : null;
  return id === null && email === null ? null : { id, email };
}

/** Two known ids decide; otherwise the e-mail addresses must both be known and equal. */
export function sameAccount(a: AccountUser, b: AccountUser): boolean {
  if (a.id !== null && b.id !== null) return a.id === b.id;
  return a.email !== null && a.email === b.email;
}

function isAbort(error: unknown, signal: AbortSignal | undefined): boolean {
  return (signal?.aborted === true && error === signal.reason) || (error instanceof Error && error.name === 'AbortError');
}

function answerRecord(value: unknown): { status: number; headers: [string, string][]; bodyBase64: string | null; refresh: unknown } {
  const status = member(value, 'status');
  const headers = member(value, 'headers');
  const body = member(value, 'body_base64');
  return {
    status: typeof status === 'number' ? status : 0,
    headers: Array.isArray(headers)
      ? headers.filter((h) => typeof member(h, 'name') === 'string' && typeof member(h, 'value') === 'string').map((h) => [member(h, 'name') as string, member(h, 'value') as string])
      : [],
    bodyBase64: typeof body === 'string' ? body : null,
    refresh: member(value, 'refresh'),
  };
}

export function createCloud(deps: CloudDeps) {
  const { origin } = deps;
  const session = new SessionStore(deps.storage);
  const refusal = new PasswordRefusalStore();
  const csrf = new CsrfToken(deps.storage);
  let transport: AuthenticatedTransport | null = null;
  const accountMatches = new WeakMap<Session, Promise<boolean>>();

  async function sendDirect(url: URL, init: CloudRequestInit, withCsrf: boolean): Promise<HttpAnswer> {
    const method = (init.method ?? 'GET').toUpperCase();
    const headers = headerList(init.headers).filter(([n]) => n.toLowerCase() !== 'authorization');
    if (withCsrf && CSRF_METHODS.includes(method)) {
      const token = csrf.get();
      if (token !== null && !headers.some(([n]) => n.toLowerCase() === 'x-csrftoken')) headers.push(['X-CSRFToken', token]);
    }
    let bytes: Uint8Array | null = null;
    if (init.body != null) {
      const serialised = await serialise(init.body);
      bytes = serialised.bytes;
      if (serialised.type && !headers.some(([n]) => n.toLowerCase() === 'content-type')) headers.push(['Content-Type', serialised.type]);
    }
    const answer = await deps.fetch({ method, url: url.href, headers, body: bytes, signal: init.signal, connectTimeoutMs: 15_000 });
    const token = cookieValue(splitSetCookie(answer.all('set-cookie')), 'csrftoken');
    if (token !== null) csrf.set(token);
    return answer;
  }

  async function record(url: URL, init: CloudRequestInit): Promise<TransportRecord> {
    const headers = headerList(init.headers)
      .filter(([n]) => FORWARDED_HEADERS.includes(n.toLowerCase()))
      .map(([name, value]) => ({ name, value }));
    let body: string | null = null;
    if (init.body != null) {
      const serialised = await serialise(init.body);
      body = bytesToBase64(serialised.bytes);
      if (serialised.type && !headers.some((h) => h.name.toLowerCase() === 'content-type')) {
        headers.push({ name: 'content-type', value: serialised.type });
      }
    }
    const query = url.search.replace(/^\?/, '');
    return { method: (init.method ?? 'GET').toUpperCase(), path: url.pathname, query: query === '' ? null : query, headers, body_base64: body };
  }

  /** Whether the cookie session is the same account as the service's; decided once per session. */
  function cookieSessionMatches(current: Session | null): Promise<boolean> {
    if (!current) return Promise.resolve(false);
    let decision = accountMatches.get(current);
    if (!decision) {
      decision = decideAccountMatch().catch(() => false);
      accountMatches.set(current, decision);
    }
    return decision;
  }

  async function decideAccountMatch(): Promise<boolean> {
    const [cookie, service] = await Promise.all([
      sendDirect(new URL('/api/auth/get-session', origin), {}, false),
      cloudRequest(`${origin}/api/v1/me`, {}, 'authenticated'),
    ]);
    if (!cookie.ok || !service.response.ok) return false;
    const cookieUser = userOf(jsonOf(cookie));
    const serviceUser = userOf('body' in service ? service.body : jsonOf(service.response));
    if (!cookieUser || !serviceUser) return false;
    if (sameAccount(cookieUser, serviceUser)) return true;
    console.warn('[account] the cookie session belongs to another account; signing it out');
    void sendDirect(new URL('/api/auth/sign-out', origin), { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' }, true).catch(() => {});
    return false;
  }

  async function cookieFallback(url: URL, init: CloudRequestInit, noted: Session | null): Promise<HttpAnswer | null> {
    if (!(await cookieSessionMatches(noted))) return null;
    let answer: HttpAnswer;
    try {
      answer = await sendDirect(url, init, true);
    } catch {
      return null;
    }
    if (answer.status === 401 || (answer.status === 403 && member(jsonOf(answer), 'error') === 'password_signin_required')) return null;
    if (answer.ok) refusal.setRefused(null);
    return answer;
  }

  function sessionInvalid(answer: HttpAnswer, body: unknown): boolean {
    const challenge = answer.header('www-authenticate');
    if (challenge !== null && challenge.trim() !== '') return bearerError(challenge)?.toLowerCase() === 'invalid_token';
    const error = member(body, 'error');
    const code = typeof error === 'string' ? error : member(body, 'code');
    return typeof code === 'string' && code.toLowerCase() === 'invalid_token';
  }

  async function cloudRequest(input: string, init: CloudRequestInit = {}, mode: CloudMode = 'authenticated'): Promise<CloudAnswer> {
    const url = new URL(input, origin);
    if (mode === 'none') return { response: await sendDirect(url, init, false) };
    if (mode === 'cookie' || !session.load() || !transport) return { response: await sendDirect(url, init, true) };
    // The service's credentials go to the cloud origin and nowhere else.
    if (url.origin !== origin) throw new Error(`refusing to send an authenticated Sendrel request to ${url.origin}`);

    let reply: unknown;
    try {
      reply = await untilAborted(record(url, init).then((r) => transport!(r)), init.signal);
    } catch (error) {
      if (isAbort(error, init.signal)) throw error;
      if (errorCodeName(error) === 'SENDREL_HTTP_NOT_SIGNED_IN') {
        session.signOutLocally();
        const body = { error: 'not_signed_in' };
        return { response: new HttpAnswer(401, [['content-type', 'application/json']], new TextEncoder().encode(JSON.stringify(body))), body };
      }
      const message = error instanceof Error && error.message !== '' ? error.message : 'the background service could not reach Sendrel';
      throw new NetworkError(message, { cause: error });
    }
    const answer = answerRecord(reply);
    const response = new HttpAnswer(
      answer.status,
      answer.headers,
      NO_BODY_STATUSES.includes(answer.status) || answer.bodyBase64 === null ? null : base64ToBytes(answer.bodyBase64),
    );
    if (answer.refresh === 'rotated') session.rotated();
    const noted = session.load();
    const v2 = url.pathname.startsWith('/api/v2/');

    if (response.status === 403 && v2) {
      const body = jsonOf(response);
      if (member(body, 'error') !== 'password_signin_required') return { response };
      const fallback = await cookieFallback(url, init, noted);
      if (fallback) return { response: fallback };
      if (noted) refusal.setRefused(noted.epoch);
      return { response, body };
    }
    if (response.status !== 401) {
      if (response.ok && v2) refusal.setRefused(null);
      return { response };
    }
    const body = jsonOf(response);
    if (!sessionInvalid(response, body)) {
      if (v2) {
        const fallback = await cookieFallback(url, init, noted);
        if (fallback) return { response: fallback };
        if (noted) refusal.setRefused(noted.epoch);
      }
      return { response, body };
    }
    if (answer.refresh === 'ended' || answer.refresh === 'rotated') session.signOutLocally();
    return { response, body };
  }

  async function cloudJson(method: string, path: string, body?: unknown, mode: CloudMode = 'authenticated'): Promise<unknown> {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), JSON_TIMEOUT_MS);
    try {
      const answer = await cloudRequest(
        origin + path,
        { method, headers: { 'Content-Type': 'application/json' }, body: body === undefined ? null : JSON.stringify(body), signal: controller.signal },
        mode,
      );
      const { response } = answer;
      if ('body' in answer) throw new ApiError(response.status, answer.body);
      const text = response.text();
      let parsed: unknown = null;
      if (text !== '') {
        try {
          parsed = JSON.parse(text);
        } catch {
          throw new ApiError(response.status === 0 ? 502 : response.status, { _errors: [text.slice(0, 500)] });
        }
      }
      if (!response.ok) throw new ApiError(response.status, parsed);
      return parsed;
    } finally {
      clearTimeout(timer);
    }
  }

  return {
    origin,
    session,
    refusal,
    csrf,
    cloudRequest,
    cloudJson,
    /** Once at start-up inside the shell, before any view loads the session. */
    installTransport(next: AuthenticatedTransport | null) {
      transport = next;
    },
    /** True exactly while the current session's pages need a password sign-in. */
    needsPasswordSignIn: () => refusal.needsPasswordSignIn(session.load()),
  };
}

export type Cloud = ReturnType<typeof createCloud>;
