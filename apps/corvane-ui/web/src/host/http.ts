// The page's HTTP requests to the cloud and the back office. Inside the shell they go through
// its HTTP plug-in, which keeps the cookie session and never follows redirects; in a plain
// browser through the page's own fetch.
import { hostBridge } from './bridge';

export interface HttpRequest {
  method: string;
  url: string;
  headers: readonly (readonly [string, string])[];
  body: Uint8Array | null;
  signal?: AbortSignal | undefined;
  /** 15 s unless a caller asks for less. */
  connectTimeoutMs?: number;
}

/** An answer with its whole body read; headers in the order received, repeats kept. */
export class HttpAnswer {
  readonly status: number;
  readonly headers: readonly (readonly [string, string])[];
  readonly body: Uint8Array | null;
  constructor(status: number, headers: readonly (readonly [string, string])[], body: Uint8Array | null) {
    this.status = status;
    this.headers = headers;
    this.body = body;
  }
  get ok(): boolean {
    return this.status >= 200 && this.status <= 299;
  }
  /** Every value of the header, names compared without case. */
  all(name: string): string[] {
    const lower = name.toLowerCase();
    return this.headers.filter(([n]) => n.toLowerCase() === lower).map(([, v]) => v);
  }
  /** The header's values joined as one, or null when absent. */
  header(name: string): string | null {
    const values = this.all(name);
    return values.length === 0 ? null : values.join(', ');
  }
  text(): string {
    return this.body ? new TextDecoder().decode(this.body) : '';
  }
}

const CONNECT_TIMEOUT_MS = 15_000;

function abortReason(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException('signal is aborted without reason', 'AbortError');
}

/** Settles with `work`, or rejects with the signal's reason as soon as it fires. */
export function untilAborted<T>(work: Promise<T>, signal: AbortSignal | undefined, onAbort?: () => void): Promise<T> {
  if (!signal) return work;
  if (signal.aborted) {
    onAbort?.();
    return Promise.reject(abortReason(signal));
  }
  return new Promise<T>((resolve, reject) => {
    const abort = () => {
      onAbort?.();
      reject(abortReason(signal));
    };
    signal.addEventListener('abort', abort, { once: true });
    work.then(
      (value) => {
        signal.removeEventListener('abort', abort);
        resolve(value);
      },
      (error) => {
        signal.removeEventListener('abort', abort);
        reject(error);
      },
    );
  });
}

interface FetchMeta {
  status: number;
  rid: number;
  headers: [string, string][];
}

async function throughShell(request: HttpRequest): Promise<HttpAnswer> {
  const bridge = hostBridge()!;
  const rid = await untilAborted(
    bridge.invoke<number>('plugin:http|fetch', {
      clientConfig: {
        method: request.method,
        url: request.url,
        headers: request.headers.map(([n, v]) => [n, v]),
        data: request.body ? Array.from(request.body) : null,
        connectTimeout: request.connectTimeoutMs ?? CONNECT_TIMEOUT_MS,
      },
    }),
    request.signal,
  );
  const cancel = () => void bridge.invoke('plugin:http|fetch_cancel', { rid }).catch(() => {});
  const meta = await untilAborted(bridge.invoke<FetchMeta>('plugin:http|fetch_send', { rid }), request.signal, cancel);
  const bytes = await untilAborted(
    bridge.invoke<number[]>('plugin:http|fetch_read_body', { rid: meta.rid }),
    request.signal,
    () => void bridge.invoke('plugin:http|fetch_cancel_body', { rid: meta.rid }).catch(() => {}),
  );
  return new HttpAnswer(meta.status, meta.headers, Uint8Array.from(bytes));
}

async function throughPage(request: HttpRequest): Promise<HttpAnswer> {
  const response = await fetch(request.url, {
    method: request.method,
    headers: request.headers.map(([n, v]) => [n, v] as [string, string]),
    body: request.body as BodyInit | null,
    redirect: 'manual',
    credentials: 'include',
    signal: request.signal ?? null,
  });
  const headers: [string, string][] = [];
  response.headers.forEach((value, name) => {
    if (name !== 'set-cookie') headers.push([name, value]);
  });
  for (const cookie of response.headers.getSetCookie?.() ?? []) headers.push(['set-cookie', cookie]);
  return new HttpAnswer(response.status, headers, new Uint8Array(await response.arrayBuffer()));
}

export function httpFetch(request: HttpRequest): Promise<HttpAnswer> {
  return hostBridge() ? throughShell(request) : throughPage(request);
}

/** Drops the cookies the shell keeps for the URL's host (nothing to do in a plain browser). */
export async function dropCookies(url: string): Promise<void> {
  const bridge = hostBridge();
  if (bridge) await bridge.invoke('plugin:http|clear_cookies', { url });
}
