// The REST client as the program uses it: every request goes through the session's request
// function, so the background service adds the credentials. A few answers are mended on the way.
import { isRecord } from './errors';
import type { CloudAnswer, CloudRequestInit } from './request';
import { createRestClient, type Json } from './rest-client';
import type { FetchLike } from './rest-request';
import { WebRedirectError } from './web-redirect';

export type CloudRequest = (input: string, init?: CloudRequestInit) => Promise<CloudAnswer>;

const PROVIDER_LABELS: Record<string, string> = {
  dropbox: 'Dropbox',
  google: 'Google Drive',
  evernote: 'Evernote',
  microsoft: 'OneDrive',
  webdav: 'WebDAV',
};
const NULL_BODY_STATUSES = [101, 204, 205, 304];

/**
 * The request function as a fetch. On 401 and 403 it has already read the body; the response is
 * rebuilt from that body, so its code reaches the client instead of an empty body.
 */
export function sessionFetch(cloudRequest: CloudRequest): FetchLike {
  return async (url, init) => {
    const answer = await cloudRequest(url, {
      method: init.method,
      headers: init.headers as CloudRequestInit['headers'],
      body: init.body ?? null,
      signal: init.signal ?? undefined,
    });
    const { response } = answer;
    const status = response.status >= 200 && response.status <= 599 ? response.status : 502;
    const headers = new Headers();
    for (const [name, value] of response.headers) headers.append(name, value);
    let body: BodyInit | null;
    if (NULL_BODY_STATUSES.includes(status)) body = null;
    else if ('body' in answer) body = answer.body === undefined || answer.body === null ? '' : JSON.stringify(answer.body);
    else body = response.body ? (response.body.slice() as Uint8Array<ArrayBuffer>) : null;
    return new Response(body, { status, headers });
  };
}

/** A relative `avatar_url` gets the cloud origin in front. */
export function withAvatarOrigin<T>(answer: T, origin: string): T {
  if (!isRecord(answer)) return answer;
  const url = answer['avatar_url'];
  if (typeof url !== 'string' || !url.startsWith('/') || url.startsWith('//')) return answer;
  return { ...answer, avatar_url: origin + url } as T;
}

export interface WebRedirects {
  /** The account provider's handler, told of every redirect before it is raised. */
  install(handler: ((redirect: WebRedirectError) => void) | null): () => void;
  raise(redirect: WebRedirectError): never;
}

export function webRedirects(): WebRedirects {
  let handler: ((redirect: WebRedirectError) => void) | null = null;
  return {
    install(next) {
      handler = next;
      return () => {
        if (handler === next) handler = null;
      };
    },
    raise(redirect) {
      handler?.(redirect);
      throw redirect;
    },
  };
}

export function desktopRestClient(deps: { origin: string; cloudRequest: CloudRequest; redirects: WebRedirects }) {
  const origin = deps.origin.replace(/\/+$/, '');
  // The session's request function owns the credentials and the CSRF header, so the page's own
  // cookies are not read and uploads do not go around it.
  const client = createRestClient({ baseURL: origin, fetch: sessionFetch(deps.cloudRequest), cookies: null, progressRequest: null });
  const fixAvatar = <A extends unknown[], T>(op: (...args: A) => Promise<T>) => async (...args: A) => withAvatarOrigin(await op(...args), origin);
  return {
    ...client,
    getProfile: fixAvatar(client.getProfile),
    updateProfile: fixAvatar(client.updateProfile),
    uploadAvatar: fixAvatar(client.uploadAvatar),
    deleteAvatar: fixAvatar(client.deleteAvatar),
    async getDeviceSettings(family: string): Promise<Json & { settings: Json; fieldset: string[] }> {
      const answer = await client.getDeviceSettings(family);
      const values = isRecord(answer) && isRecord(answer['values']) ? answer['values'] : {};
      return { ...(isRecord(answer) ? answer : {}), settings: values, fieldset: Object.keys(values) };
    },
    async connectCloud(service: string, _record?: Json): Promise<never> {
      return deps.redirects.raise(new WebRedirectError(`${origin}/device/sync`, `Connect ${PROVIDER_LABELS[service] ?? service}`));
    },
  };
}

export type DesktopRestClient = ReturnType<typeof desktopRestClient>;
