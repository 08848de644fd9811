import { afterEach, describe, expect, it, vi } from 'vitest';
import { createRestClient } from './rest-client';
import { ApiError, createRequester, type FetchLike, type ProgressRequest, type RestClientOptions } from './rest-request';

interface Seen {
  url: string;
  init: RequestInit;
}

function fakeFetch(answer: (url: string, init: RequestInit) => Response | Promise<Response>) {
  const seen: Seen[] = [];
  const fetch: FetchLike = async (url, init) => {
    seen.push({ url, init });
    return answer(url, init);
  };
  return { fetch, seen };
}

const json = (status: number, body: unknown) => new Response(body === undefined ? null : JSON.stringify(body), { status });
const headersOf = (s: Seen) => Object.fromEntries((s.init.headers as [string, string][]).map(([n, v]) => [n.toLowerCase(), v]));

afterEach(() => {
  vi.useRealTimers();
});

describe('one request', () => {
  const base = { baseURL: 'https://api.test', cookies: null, progressRequest: null } satisfies RestClientOptions;

  it.each([
    ['an undefined value omits its key', { a: 1, b: undefined, c: 'x y' }, 'https://api.test/p?a=1&c=x+y'],
    ['only undefined values add no "?"', { a: undefined }, 'https://api.test/p'],
    ['no query', undefined, 'https://api.test/p'],
  ])('query: %s', async (_name, query, url) => {
    const { fetch, seen } = fakeFetch(() => json(200, {}));
    await createRequester({ ...base, fetch })('/p', { query });
    expect(seen[0]!.url).toBe(url);
  });

  it.each([
    ['a plain object', { 'x-sendrel-web-contract': '0' }],
    ['a list of pairs', [['X-SENDREL-WEB-CONTRACT', '0']] as [string, string][]],
    ['a header map', new Headers({ 'X-Sendrel-Web-Contract': '0' })],
  ])('contract headers leave a header the caller set in %s', async (_name, headers) => {
    const { fetch, seen } = fakeFetch(() => json(200, {}));
    await createRequester({ ...base, fetch, webContract: true, appContract: 7 })('/p', { headers });
    expect(headersOf(seen[0]!)).toEqual({ 'x-sendrel-web-contract': '0', 'x-sendrel-app-contract': '7' });
    expect(seen[0]!.init.method).toBe('GET');
    expect(seen[0]!.init.credentials).toBe('include');
  });

  it.each([
    ['204', new Response(null, { status: 204 }), undefined],
    ['an empty body', new Response('', { status: 200 }), undefined],
    ['JSON', json(200, { ok: true }), { ok: true }],
  ])('a success with %s', async (_name, response, expected) => {
    const { fetch } = fakeFetch(() => response);
    await expect(createRequester({ ...base, fetch })('/p', { method: 'post' })).resolves.toEqual(expected);
  });

  it('a success body that is not JSON fails with the parser error', async () => {
    const { fetch } = fakeFetch(() => new Response('<html>', { status: 200 }));
    await expect(createRequester({ ...base, fetch })('/p')).rejects.toBeInstanceOf(SyntaxError);
  });

  it.each([
    ['a JSON body', () => json(409, { code: 'conflict' }), { code: 'conflict' }],
    ['a body that is not JSON', () => new Response('<html>', { status: 502 }), null],
    [
      'an unreadable body (counted as empty)',
      () => {
        const r = new Response('x', { status: 500 });
        vi.spyOn(r, 'text').mockRejectedValue(new TypeError('stream broke'));
        return r;
      },
      null,
    ],
  ])('a failure with %s', async (_name, response, body) => {
    const { fetch } = fakeFetch(response);
    const error = await createRequester({ ...base, fetch })('/p').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ body, message: expect.stringMatching(/^API error \d+$/) });
  });

  it.each([
    ['an Error', () => Promise.reject(new TypeError('connection refused')), 'connection refused'],
    ['anything else', () => Promise.reject(42), 'transport failure'],
  ])('a fetch that throws %s fails with status 0', async (_name, answer, message) => {
    const error = await createRequester({ ...base, fetch: answer })('/p').catch((e: unknown) => e);
    expect(error).toMatchObject({ status: 0, message });
  });

  it('the time limit aborts the fetch and names the limit', async () => {
    vi.useFakeTimers();
    const fetch: FetchLike = (_url, init) =>
      new Promise((_resolve, reject) => init.signal!.addEventListener('abort', () => reject(init.signal!.reason)));
    const pending = createRequester({ ...base, fetch, timeoutMs: 50 })('/p').catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(50);
    expect(await pending).toMatchObject({ status: 0, message: 'request timed out after 50ms' });
  });

  it.each([
    ['invalid_pin', { code: 'invalid_pin' }, 0],
    ['reauth_required', { error: 'reauth_required' }, 0],
    ['invalid_credentials', { code: 'invalid_credentials' }, 0],
    ['another code', { code: 'session_expired' }, 1],
    ['no body', undefined, 1],
  ])('a 401 with %s calls onUnauthorized %i time(s)', async (_name, body, calls) => {
    const onUnauthorized = vi.fn();
    const { fetch } = fakeFetch(() => json(401, body));
    await expect(createRequester({ ...base, fetch, onUnauthorized })('/p')).rejects.toBeInstanceOf(ApiError);
    expect(onUnauthorized).toHaveBeenCalledTimes(calls);
  });
});

describe('the CSRF header', () => {
  it('is read from the csrftoken cookie, percent-decoded, unless the caller set it', async () => {
    const { fetch, seen } = fakeFetch(() => json(200, {}));
    const request = createRequester({ fetch, cookies: () => 'a=1; csrftoken=t%2Fk', progressRequest: null });
    await request('/p', { method: 'PATCH' });
    await request('/p', { method: 'PATCH', headers: { 'x-csrftoken': 'mine' } });
    await request('/p', { method: 'GET' });
    expect(seen.map((s) => headersOf(s)['x-csrftoken'])).toEqual(['t/k', 'mine', undefined]);
  });

  it('waits for one shared priming GET when the page has cookies but no token', async () => {
    let jar = 'sid=1';
    const { fetch, seen } = fakeFetch((url, init) => {
      if (init.method === 'GET') jar = 'sid=1; csrftoken=fresh';
      return json(200, {});
    });
    const request = createRequester({ baseURL: 'https://api.test', fetch, cookies: () => jar, progressRequest: null });
    await Promise.all([request('/a', { method: 'PATCH' }), request('/b', { method: 'DELETE' })]);
    expect(seen.map((s) => `${s.init.method} ${s.url}`)).toEqual([
      'GET https://api.test/api/v2/account/profile',
      expect.stringMatching(/^(PATCH|DELETE) /),
      expect.stringMatching(/^(PATCH|DELETE) /),
    ]);
    expect(seen.slice(1).map((s) => headersOf(s)['x-csrftoken'])).toEqual(['fresh', 'fresh']);
  });

  it('stops waiting for the priming after 10 s and sends without a token', async () => {
    vi.useFakeTimers();
    const { fetch, seen } = fakeFetch((url, init) => (init.method === 'GET' ? new Promise<Response>(() => {}) : json(200, {})));
    const done = createRequester({ fetch, cookies: () => 'sid=1', progressRequest: null, timeoutMs: 0 })('/p', { method: 'POST' });
    await vi.advanceTimersByTimeAsync(9_999);
    expect(seen).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(headersOf(seen[1]!)['x-csrftoken']).toBeUndefined();
  });

  it('an abort while priming fails as a transport failure', async () => {
    const { fetch } = fakeFetch(() => new Promise<Response>(() => {}));
    const controller = new AbortController();
    const done = createRequester({ fetch, cookies: () => 'sid=1', progressRequest: null })('/p', { method: 'POST', signal: controller.signal }).catch(
      (e: unknown) => e,
    );
    controller.abort(new Error('left the page'));
    expect(await done).toMatchObject({ status: 0, message: 'left the page' });
  });
});

describe('the upload-progress path', () => {
  function fakeXhr(status: number, responseText: string) {
    const events: ((e: { lengthComputable: boolean; loaded: number; total: number }) => void)[] = [];
    const xhr: ProgressRequest & { finish(): void; progress(loaded: number, total: number): void; headers: [string, string][] } = {
      headers: [],
      open() {},
      setRequestHeader(n, v) {
        this.headers.push([n, v]);
      },
      withCredentials: false,
      timeout: 0,
      status,
      responseText,
      upload: { onprogress: null },
      onload: null,
      onerror: null,
      ontimeout: null,
      onabort: null,
      send() {},
      abort() {
        this.onabort?.();
      },
      finish() {
        this.onload?.();
      },
      progress(loaded, total) {
        this.upload.onprogress?.({ lengthComputable: true, loaded, total });
        void events;
      },
    };
    return xhr;
  }

  it.each([
    ['a success', 200, '{"ok":true}', [50, 99, 100]],
    ['a refusal', 413, '{"code":"payload_too_large"}', [50, 99]],
  ])('reports rounded percentages up to 99, and 100 only after %s', async (_name, status, text, reports) => {
    const xhr = fakeXhr(status, text);
    const seen: number[] = [];
    const request = createRequester({ cookies: null, progressRequest: () => xhr, timeoutMs: 1000 });
    const done = request('/upload', { method: 'POST', body: 'x', onUploadProgress: (p) => seen.push(p) }).catch((e: unknown) => e);
    xhr.progress(50, 100);
    xhr.progress(50, 100);
    xhr.progress(996, 1000);
    xhr.progress(5, 0);
    xhr.finish();
    await done;
    expect(seen).toEqual(reports);
    expect(xhr.withCredentials).toBe(true);
    expect(xhr.timeout).toBeGreaterThan(0);
  });

  it.each([
    ['onerror', 'transport failure'],
    ['ontimeout', 'request timed out after 1000ms'],
    ['onabort', 'request aborted'],
  ] as const)('%s fails with status 0 and "%s"', async (event, message) => {
    const xhr = fakeXhr(0, '');
    const done = createRequester({ cookies: null, progressRequest: () => xhr, timeoutMs: 1000 })('/u', { method: 'POST', onUploadProgress: () => {} }).catch(
      (e: unknown) => e,
    );
    xhr[event]!();
    expect(await done).toMatchObject({ status: 0, message });
  });

  it('a time-out names the whole limit when part of it went before the upload began', async () => {
    const xhr = fakeXhr(0, '');
    let now = 5000;
    const clock = vi.spyOn(Date, 'now').mockImplementation(() => (now += 40));
    try {
      const done = createRequester({ cookies: null, progressRequest: () => xhr, timeoutMs: 1000 })('/u', { method: 'POST', onUploadProgress: () => {} }).catch(
        (e: unknown) => e,
      );
      expect(xhr.timeout).toBeLessThan(1000);
      xhr.ontimeout!();
      expect(await done).toMatchObject({ status: 0, message: 'request timed out after 1000ms' });
    } finally {
      clock.mockRestore();
    }
  });
});

describe('operations', () => {
  it.each([
    ['getProfile with include', (c: ReturnType<typeof createRestClient>) => c.getProfile({ include: 'avatar' }), 'GET /api/v2/account/profile?include=avatar'],
    ['updatePublication of a group', (c: ReturnType<typeof createRestClient>) => c.updatePublication('a/b', { type: 'group' }), 'PATCH /api/v2/users/me/publication-groups/a%2Fb'],
    ['getDeviceSettings', (c: ReturnType<typeof createRestClient>) => c.getDeviceSettings('nimbo'), 'GET /api/v2/users/me/device-families/nimbo/settings'],
    ['getCloudSyncActivity', (c: ReturnType<typeof createRestClient>) => c.getCloudSyncActivity(5), 'GET /api/v2/cloud-sync/activity?limit=5'],
    ['removeAllCloudSyncs', (c: ReturnType<typeof createRestClient>) => c.removeAllCloudSyncs('dropbox'), 'DELETE /api/v2/cloud-sync/dropbox/syncs'],
    ['syncNowDocument', (c: ReturnType<typeof createRestClient>) => c.syncNowDocument('my draft'), 'POST /api/v2/documents/my%20draft/cloud-sync/sync-now'],
  ])('%s', async (_name, op, line) => {
    const { fetch, seen } = fakeFetch(() => json(200, {}));
    await op(createRestClient({ fetch, cookies: null, progressRequest: null }));
    expect(`${seen[0]!.init.method} ${seen[0]!.url}`).toBe(line);
  });

  it.each([
    ['getDeviceFamilies', (c: ReturnType<typeof createRestClient>) => c.getDeviceFamilies(), null],
    ['getCloudSyncSettings', (c: ReturnType<typeof createRestClient>) => c.getCloudSyncSettings(), null],
    ['cancelPendingEmailChange', (c: ReturnType<typeof createRestClient>) => c.cancelPendingEmailChange(), false],
  ])('%s answers its empty value on 404', async (_name, op, expected) => {
    const { fetch } = fakeFetch(() => json(404, { code: 'not_found' }));
    await expect(op(createRestClient({ fetch, cookies: null, progressRequest: null }))).resolves.toBe(expected);
  });

  it('patchDeviceSettings answers an empty superseded list when absent', async () => {
    const { fetch } = fakeFetch(() => json(200, { values: { font_size: 'small' } }));
    const client = createRestClient({ fetch, cookies: null, progressRequest: null });
    await expect(client.patchDeviceSettings('nimbo', { font_size: 'small' })).resolves.toEqual({ values: { font_size: 'small' }, superseded_overrides: [] });
  });

  it('checks answers that name a schema only when asked', async () => {
    const { fetch } = fakeFetch(() => json(200, { connections: [{ service: 'ftp' }] }));
    const plain = createRestClient({ fetch, cookies: null, progressRequest: null });
    await expect(plain.getCloudConnections()).resolves.toBeTruthy();
    const checking = createRestClient({ fetch, cookies: null, progressRequest: null, validateResponses: true });
    await expect(checking.getCloudConnections()).rejects.toThrow(
      /^Response from GET \/api\/v2\/cloud-sync\/connections does not match the shared wire schema \(@sendrel\/types\): /,
    );
  });
});
