// One request of the Sendrel REST client: contract headers, the time limit, the query, the CSRF
// header (priming the cookie when the page has none), the upload-progress path, and the answer
// read as JSON or turned into an `ApiError`.
import { isRecord } from './errors';

/** A failed request of the REST client: status 0 when no answer came. */
export class ApiError extends Error {
  readonly status: number;
  readonly body: unknown;
  constructor(status: number, body: unknown = null, options: { message?: string; cause?: unknown } = {}) {
    super(options.message ?? `API error ${status}`, { cause: options.cause });
    this.name = 'ApiError';
    this.status = status;
    this.body = body;
  }
}

/** The body's `code`, else its `error`, when a text. */
export function bodyCode(error: unknown): string | null {
  if (!(error instanceof ApiError) || !isRecord(error.body)) return null;
  const { code, error: text } = error.body;
  if (typeof code === 'string') return code;
  return typeof text === 'string' ? text : null;
}

export type FetchLike = (url: string, init: RequestInit) => Promise<Response>;
export type HeadersLike = Headers | readonly (readonly [string, string])[] | Record<string, string>;

/** The asynchronous request of the upload-progress path (an XMLHttpRequest in a page). */
export interface ProgressRequest {
  open(method: string, url: string): void;
  setRequestHeader(name: string, value: string): void;
  withCredentials: boolean;
  timeout: number;
  readonly status: number;
  readonly responseText: string;
  upload: { onprogress: ((event: { lengthComputable: boolean; loaded: number; total: number }) => void) | null };
  onload: (() => void) | null;
  onerror: (() => void) | null;
  ontimeout: (() => void) | null;
  onabort: (() => void) | null;
  send(body: unknown): void;
  abort(): void;
}

export interface RestClientOptions {
  baseURL?: string;
  fetch?: FetchLike;
  timeoutMs?: number;
  onUnauthorized?: (error: ApiError) => void;
  validateResponses?: boolean;
  webContract?: boolean;
  appContract?: number;
  /** The page's own cookies; null outside a document (no CSRF header then). */
  cookies?: (() => string) | null;
  /** Makes the upload-progress path's request; null where the platform has none. */
  progressRequest?: (() => ProgressRequest) | null;
}

export interface RequestOptions {
  method?: string;
  query?: Record<string, unknown>;
  headers?: HeadersLike;
  body?: BodyInit | null;
  signal?: AbortSignal;
  credentials?: RequestCredentials;
  onUploadProgress?: (percent: number) => void;
}

const UNAUTHORIZED_EXEMPT = ['reauth_required', 'invalid_credentials', 'invalid_pin'];
const CSRF_METHODS = ['POST', 'PUT', 'PATCH', 'DELETE'];
export const CSRF_PRIMING_LIMIT_MS = 10_000;

export function headerPairs(headers: HeadersLike | undefined): [string, string][] {
  if (!headers) return [];
  if (typeof Headers !== 'undefined' && headers instanceof Headers) return [...headers.entries()];
  if (Array.isArray(headers)) return headers.map(([n, v]) => [n, v] as [string, string]);
  return Object.entries(headers as Record<string, string>);
}

function setUnlessPresent(pairs: [string, string][], name: string, value: string): void {
  if (!pairs.some(([n]) => n.toLowerCase() === name.toLowerCase())) pairs.push([name, value]);
}

export function queryText(query: Record<string, unknown> | undefined): string {
  const params = new URLSearchParams();
  for (const [key, value] of Object.entries(query ?? {})) if (value !== undefined) params.append(key, String(value));
  const text = params.toString();
  return text === '' ? '' : `?${text}`;
}

export function cookieNamed(cookies: string, name: string): string | null {
  for (const part of cookies.split(';')) {
    const eq = part.indexOf('=');
    if (eq < 0 || part.slice(0, eq).trim() !== name) continue;
    const raw = part.slice(eq + 1).trim();
    try {
      return decodeURIComponent(raw);
    } catch {
      return raw;
    }
  }
  return null;
}

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

/** A combination of the caller's signal and the time limit; `timedOut` tells which fired. */
function limitSignal(signal: AbortSignal | undefined, timeoutMs: number) {
  const controller = new AbortController();
  let timedOut = false;
  const onAbort = () => controller.abort(signal?.reason);
  if (signal?.aborted) controller.abort(signal.reason);
  else signal?.addEventListener('abort', onAbort, { once: true });
  const timer =
    timeoutMs > 0
      ? setTimeout(() => {
          timedOut = true;
          controller.abort(new DOMException('timed out', 'TimeoutError'));
        }, timeoutMs)
      : null;
  return {
    signal: controller.signal,
    timedOut: () => timedOut,
    done() {
      if (timer !== null) clearTimeout(timer);
      signal?.removeEventListener('abort', onAbort);
    },
  };
}

/** Waits for `work` unless the signal fires first. */
function unlessAborted<T>(work: Promise<T>, signal: AbortSignal): Promise<T> {
  if (signal.aborted) return Promise.reject(signal.reason);
  return new Promise<T>((resolve, reject) => {
    const onAbort = () => reject(signal.reason);
    signal.addEventListener('abort', onAbort, { once: true });
    work.then(
      (v) => {
        signal.removeEventListener('abort', onAbort);
        resolve(v);
      },
      (e) => {
        signal.removeEventListener('abort', onAbort);
        reject(e);
      },
    );
  });
}

function defaultCookies(): (() => string) | null {
  return typeof document !== 'undefined' ? () => document.cookie : null;
}

function defaultProgressRequest(): (() => ProgressRequest) | null {
  return typeof XMLHttpRequest !== 'undefined' ? () => new XMLHttpRequest() as unknown as ProgressRequest : null;
}

export function createRequester(options: RestClientOptions = {}) {
  const baseURL = options.baseURL ?? '';
  const timeoutMs = options.timeoutMs ?? 30_000;
  const doFetch: FetchLike = options.fetch ?? ((url, init) => fetch(url, init));
  const cookies = options.cookies === undefined ? defaultCookies() : options.cookies;
  const progressRequest = options.progressRequest === undefined ? defaultProgressRequest() : options.progressRequest;
  let priming: Promise<void> | null = null;

  function contractHeaders(): [string, string][] {
    const out: [string, string][] = [];
    if (options.webContract) out.push(['X-Sendrel-Web-Contract', '1']);
    if (options.appContract !== undefined) out.push(['X-Sendrel-App-Contract', String(options.appContract)]);
    return out;
  }

  /** One priming GET at a time; it ends by itself after the limit (the request goes on). */
  function primeCsrf(): Promise<void> {
    if (!priming) {
      const sent = doFetch(`${baseURL}/api/v2/account/profile`, { method: 'GET', credentials: 'include' }).then(
        () => undefined,
        () => undefined,
      );
      let timer: ReturnType<typeof setTimeout> | undefined;
      const limit = new Promise<void>((resolve) => (timer = setTimeout(resolve, CSRF_PRIMING_LIMIT_MS)));
      priming = Promise.race([sent, limit]).finally(() => {
        clearTimeout(timer);
        priming = null;
      });
    }
    return priming;
  }

  function failure(status: number, text: string): ApiError {
    const error = new ApiError(status, text === '' ? null : parseJson(text));
    if (status === 401 && options.onUnauthorized) {
      const code = bodyCode(error);
      if (code === null || !UNAUTHORIZED_EXEMPT.includes(code)) options.onUnauthorized(error);
    }
    return error;
  }

  function answerOf(status: number, text: string): unknown {
    if (status < 200 || status > 299) throw failure(status, text);
    if (status === 204 || text === '') return undefined;
    return JSON.parse(text);
  }

  function sendWithProgress(
    method: string,
    url: string,
    headers: [string, string][],
    body: BodyInit | null | undefined,
    leftMs: number,
    signal: AbortSignal | undefined,
    report: (percent: number) => void,
  ): Promise<unknown> {
    return new Promise((resolve, reject) => {
      const xhr = progressRequest!();
      xhr.open(method, url);
      for (const [n, v] of headers) xhr.setRequestHeader(n, v);
      xhr.withCredentials = true;
      xhr.timeout = leftMs;
      let last = -1;
      xhr.upload.onprogress = (event) => {
        if (!event.lengthComputable || event.total <= 0) return;
        const percent = Math.min(99, Math.round((event.loaded / event.total) * 100));
        if (percent !== last) {
          last = percent;
          report(percent);
        }
      };
      const stop = () => xhr.abort();
      signal?.addEventListener('abort', stop, { once: true });
      const settle = (fn: () => void) => {
        signal?.removeEventListener('abort', stop);
        fn();
      };
      xhr.onload = () =>
        settle(() => {
          try {
            const answer = answerOf(xhr.status, xhr.responseText ?? '');
            report(100);
            resolve(answer);
          } catch (error) {
            reject(error);
          }
        });
      xhr.onerror = () => settle(() => reject(new ApiError(0, null, { message: 'transport failure' })));
      // The text names the request's limit; the upload had only what was left of it.
      xhr.ontimeout = () => settle(() => reject(new ApiError(0, null, { message: `request timed out after ${timeoutMs}ms` })));
      xhr.onabort = () => settle(() => reject(new ApiError(0, null, { message: 'request aborted' })));
      xhr.send(body ?? null);
    });
  }

  return async function request(path: string, init: RequestOptions = {}): Promise<unknown> {
    const headers = headerPairs(init.headers);
    for (const [name, value] of contractHeaders()) setUnlessPresent(headers, name, value);
    const started = Date.now();
    const limit = limitSignal(init.signal, timeoutMs);
    try {
      const url = baseURL + path + queryText(init.query);
      const method = (init.method ?? 'GET').toUpperCase();

      if (CSRF_METHODS.includes(method) && cookies) {
        let token = cookieNamed(cookies(), 'csrftoken');
        if (token === null && cookies().trim() !== '') {
          try {
            await unlessAborted(primeCsrf(), limit.signal);
          } catch (error) {
            throw new ApiError(0, null, { message: transportMessage(error, limit.timedOut(), timeoutMs), cause: error });
          }
          token = cookieNamed(cookies(), 'csrftoken');
        }
        if (token !== null) setUnlessPresent(headers, 'X-CSRFToken', token);
      }
      const credentials = init.credentials ?? 'include';

      if (init.onUploadProgress && credentials === 'include' && progressRequest) {
        const left = timeoutMs > 0 ? Math.max(1, timeoutMs - (Date.now() - started)) : 0;
        limit.done();
        return await sendWithProgress(method, url, headers, init.body, left, init.signal, init.onUploadProgress);
      }

      let response: Response;
      try {
        response = await doFetch(url, { method, headers, body: init.body ?? null, signal: limit.signal, credentials });
      } catch (error) {
        throw new ApiError(0, null, { message: transportMessage(error, limit.timedOut(), timeoutMs), cause: error });
      }
      let text: string;
      try {
        text = await response.text();
      } catch (error) {
        if (response.ok) throw new ApiError(0, null, { message: transportMessage(error, limit.timedOut(), timeoutMs), cause: error });
        text = '';
      }
      return answerOf(response.status, text);
    } finally {
      limit.done();
    }
  };
}

function transportMessage(error: unknown, timedOut: boolean, timeoutMs: number): string {
  if (timedOut) return `request timed out after ${timeoutMs}ms`;
  if (error instanceof Error && error.message !== '') return error.message;
  return 'transport failure';
}

export type Requester = ReturnType<typeof createRequester>;
