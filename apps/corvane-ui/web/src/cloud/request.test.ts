import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { daemonErrorCodes } from '../daemon/errors';
import { ApiError, NetworkError } from './errors';
import { CSRF_TOKEN_KEY } from './session';
import { ORIGIN, fakeCloud, jsonAnswer, memoryStorage, rpcError, serviceAnswer, type ServiceReply } from './testing';

async function signedIn(setup: Parameters<typeof fakeCloud>[0] = {}) {
  const fake = fakeCloud(setup);
  await fake.cloud.session.establish({ kind: 'create-account', email: 'ada@example.com' });
  return fake;
}

const me = (id: string, email: string) => () => serviceAnswer({ status: 200, body: { id, email, name: 'Ada' } });
const cookieSession = (id: string, email: string) => () => jsonAnswer(200, { user: { id, email } });
const passwordRefusal = () => serviceAnswer({ status: 403, body: { error: 'password_signin_required' } });

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
});

describe('cloudRequest through the service', () => {
  test('an authenticated request to another origin fails before anything is sent', async () => {
    const { cloud, serviceCalls, directCalls } = await signedIn();
    await expect(cloud.cloudRequest('https://elsewhere.test/api/v1/me')).rejects.toThrow(
      'refusing to send an authenticated Sendrel request to https://elsewhere.test',
    );
    expect(serviceCalls).toEqual([]);
    expect(directCalls).toEqual([]);
  });

  test('only the five allowed headers pass, with the body in Base64 and its type', async () => {
    const { cloud, serviceCalls } = await signedIn({ service: { '/api/v1/echo': () => serviceAnswer({ status: 200, body: {} }) } });
    await cloud.cloudRequest(`${ORIGIN}/api/v1/echo?b=2&a=1`, {
      method: 'patch',
      headers: [
        ['Cookie', 'sid=secret'],
        ['X-CSRFToken', 'csrf'],
        ['Authorization', 'Bearer x'],
        ['Accept', 'application/json'],
        ['accept-language', 'en'],
        ['If-Match', '"v1"'],
        ['if-none-match', '"v2"'],
        ['X-Other', 'y'],
      ],
      body: 'héllo',
    });
    await cloud.cloudRequest('/api/v1/echo');
    expect(serviceCalls).toEqual([
      {
        method: 'PATCH',
        path: '/api/v1/echo',
        query: 'b=2&a=1',
        headers: [
          { name: 'Accept', value: 'application/json' },
          { name: 'accept-language', value: 'en' },
          { name: 'If-Match', value: '"v1"' },
          { name: 'if-none-match', value: '"v2"' },
          { name: 'content-type', value: 'text/plain;charset=UTF-8' },
        ],
        body_base64: 'aMOpbGxv',
      },
      { method: 'GET', path: '/api/v1/echo', query: null, headers: [], body_base64: null },
    ]);
  });

  test.each([101, 204, 205, 304])('a %i answer has no body even when the service sent one', async (status) => {
    const { cloud } = await signedIn({ service: { '/api/v1/x': () => serviceAnswer({ status, body: { a: 1 } }) } });
    const { response } = await cloud.cloudRequest('/api/v1/x');
    expect(response.status).toBe(status);
    expect(response.body).toBeNull();
  });

  interface Case {
    name: string;
    reply: ServiceReply;
    signsOut: boolean;
  }
  const challenge = (value: string): [string, string][] => [['WWW-Authenticate', value]];
  test.each<Case>([
    { name: 'Bearer realm then invalid_token, refresh ended', reply: { status: 401, headers: challenge('Bearer realm="sendrel", error="invalid_token"'), body: {}, refresh: 'ended' }, signsOut: true },
    { name: 'the same without refresh', reply: { status: 401, headers: challenge('Bearer realm="sendrel", error="invalid_token"'), body: {} }, signsOut: false },
    { name: 'the same, refresh rotated', reply: { status: 401, headers: challenge('Bearer error=invalid_token'), body: {}, refresh: 'rotated' }, signsOut: true },
    { name: 'another Bearer error, refresh ended', reply: { status: 401, headers: challenge('Bearer error="insufficient_scope"'), body: { error: 'invalid_token' }, refresh: 'ended' }, signsOut: false },
    { name: 'a blank header falls back on the body', reply: { status: 401, headers: challenge('  '), body: { error: 'invalid_token' }, refresh: 'ended' }, signsOut: true },
    { name: 'no header, body code in upper case', reply: { status: 401, body: { code: 'INVALID_TOKEN' }, refresh: 'ended' }, signsOut: true },
    { name: 'no header, body error wins over code', reply: { status: 401, body: { error: 'expired', code: 'invalid_token' }, refresh: 'ended' }, signsOut: false },
    { name: 'no header, no body', reply: { status: 401, refresh: 'ended' }, signsOut: false },
  ])('401: $name', async ({ reply, signsOut }) => {
    const { cloud } = await signedIn({ service: { '/api/v1/me': () => serviceAnswer(reply) } });
    const localSignOuts = vi.fn();
    cloud.session.onLocalSignOut(localSignOuts);
    const answer = await cloud.cloudRequest('/api/v1/me');
    expect(answer.response.status).toBe(401);
    expect('body' in answer).toBe(true);
    expect(cloud.session.isSignedIn()).toBe(!signsOut);
    expect(localSignOuts).toHaveBeenCalledTimes(signsOut ? 1 : 0);
  });

  test('the service’s not-signed-in error signs out locally and answers a read 401', async () => {
    const { cloud } = await signedIn({
      service: {
        '/api/v1/me': () => {
          throw rpcError(daemonErrorCodes.SENDREL_HTTP_NOT_SIGNED_IN, 'not signed in');
        },
      },
    });
    const answer = await cloud.cloudRequest('/api/v1/me');
    expect(answer.response.status).toBe(401);
    expect(answer.response.header('content-type')).toBe('application/json');
    expect(answer.body).toEqual({ error: 'not_signed_in' });
    expect(cloud.session.isSignedIn()).toBe(false);
    await expect(cloud.cloudJson('GET', '/api/v1/me')).rejects.toBeInstanceOf(ApiError);
  });

  test.each([
    ['the service’s message', rpcError(daemonErrorCodes.SENDREL_HTTP_UPSTREAM_FAILED, 'upstream reset'), 'upstream reset'],
    ['a default without one', rpcError(daemonErrorCodes.SENDREL_HTTP_CREDENTIAL_UNAVAILABLE, ''), 'the background service could not reach Sendrel'],
  ])('any other failure is a network failure with %s', async (_name, error, message) => {
    const { cloud } = await signedIn({
      service: {
        '/api/v1/me': () => {
          throw error;
        },
      },
    });
    const failure = await cloud.cloudRequest('/api/v1/me').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(NetworkError);
    expect((failure as Error).message).toBe(message);
    expect(cloud.session.isSignedIn()).toBe(true);
  });

  test('an abort fails with the signal’s reason', async () => {
    const { cloud } = await signedIn({ service: { '/api/v1/slow': () => new Promise(() => {}) } });
    const controller = new AbortController();
    const pending = cloud.cloudRequest('/api/v1/slow', { signal: controller.signal });
    controller.abort();
    const failure = await pending.catch((e: unknown) => e);
    expect((failure as Error).name).toBe('AbortError');
    const reason = new Error('left the page');
    const second = new AbortController();
    const again = cloud.cloudRequest('/api/v1/slow', { signal: second.signal });
    second.abort(reason);
    await expect(again).rejects.toBe(reason);
  });

  test('a rotated refresh keeps the sign-in, advances the epoch, and ends an earlier password refusal', async () => {
    let refresh = 'none';
    const { cloud } = await signedIn({
      service: {
        '/api/v2/account/profile': () => passwordRefusal(),
        '/api/v1/me': () => serviceAnswer({ status: 200, body: {}, refresh }),
      },
    });
    const before = cloud.session.load()!;
    await cloud.cloudRequest('/api/v2/account/profile');
    expect(cloud.needsPasswordSignIn()).toBe(true);
    refresh = 'rotated';
    await cloud.cloudRequest('/api/v1/me');
    const after = cloud.session.load()!;
    expect(after.signIn).toBe(before.signIn);
    expect(after.epoch).toBeGreaterThan(before.epoch);
    expect(cloud.needsPasswordSignIn()).toBe(false);
  });
});

describe('password refusals and the cookie fallback', () => {
  test('a matching cookie session answers the refused page and clears the mark', async () => {
    const { cloud, directCalls } = await signedIn({
      service: { '/api/v2/account/profile': passwordRefusal, '/api/v1/me': me('u1', 'Ada@Example.com') },
      direct: {
        '/api/auth/get-session': cookieSession('u1', ' ada@example.com '),
        '/api/v2/account/profile': () => jsonAnswer(200, { email: 'ada@example.com', pen_name: 'Ada' }),
      },
    });
    cloud.refusal.setRefused(cloud.session.load()!.epoch);
    const answer = await cloud.cloudRequest('/api/v2/account/profile');
    expect(answer.response.status).toBe(200);
    expect(answer.response.text()).toBe('{"email":"ada@example.com","pen_name":"Ada"}');
    expect(cloud.needsPasswordSignIn()).toBe(false);
    expect(directCalls.map((c) => `${c.method} ${new URL(c.url).pathname}`)).toEqual([
      'GET /api/auth/get-session',
      'GET /api/v2/account/profile',
    ]);
  });

  test('without a cookie session the mark is set until the next session', async () => {
    const { cloud } = await signedIn({
      service: { '/api/v2/account/profile': passwordRefusal, '/api/v1/me': me('u1', 'ada@example.com') },
      direct: { '/api/auth/get-session': () => jsonAnswer(200, null) },
    });
    const answer = await cloud.cloudRequest('/api/v2/account/profile');
    expect(answer.response.status).toBe(403);
    expect(answer.body).toEqual({ error: 'password_signin_required' });
    expect(cloud.needsPasswordSignIn()).toBe(true);
    await cloud.session.establish({ kind: 'create-account', email: 'ada@example.com' });
    expect(cloud.needsPasswordSignIn()).toBe(false);
  });

  test('the same 403 outside /api/v2/ is answered as it is, with no mark and no fallback', async () => {
    const { cloud, directCalls } = await signedIn({ service: { '/api/v1/stats/today': passwordRefusal } });
    const answer = await cloud.cloudRequest('/api/v1/stats/today');
    expect(answer.response.status).toBe(403);
    expect(cloud.needsPasswordSignIn()).toBe(false);
    expect(directCalls).toEqual([]);
  });

  test.each([
    { name: 'two known ids decide, whatever the e-mails', cookie: ['u1', 'other@example.com'], service: ['u1', 'ada@example.com'], matches: true },
    { name: 'two different ids do not match, even with one e-mail', cookie: ['u2', 'ada@example.com'], service: ['u1', 'ada@example.com'], matches: false },
    { name: 'one id unknown: the e-mails decide', cookie: ['', 'ADA@example.com'], service: ['u1', 'ada@example.com'], matches: true },
    { name: 'one id unknown and other e-mails', cookie: ['', 'bo@example.com'], service: ['u1', 'ada@example.com'], matches: false },
  ])('account match: $name', async ({ cookie, service, matches }) => {
    const { cloud, directCalls } = await signedIn({
      service: { '/api/v2/devices': passwordRefusal, '/api/v1/me': me(service[0]!, service[1]!) },
      direct: {
        '/api/auth/get-session': cookieSession(cookie[0]!, cookie[1]!),
        '/api/v2/devices': () => jsonAnswer(200, { devices: [] }),
        '/api/auth/sign-out': () => jsonAnswer(200, {}),
      },
    });
    cloud.csrf.set('csrf-1');
    const answer = await cloud.cloudRequest('/api/v2/devices');
    await Promise.resolve();
    expect(answer.response.status).toBe(matches ? 200 : 403);
    const signOut = directCalls.find((c) => new URL(c.url).pathname === '/api/auth/sign-out');
    if (matches) {
      expect(signOut).toBeUndefined();
    } else {
      expect(console.warn).toHaveBeenCalledWith('[account] the cookie session belongs to another account; signing it out');
      expect(signOut?.method).toBe('POST');
      expect(new TextDecoder().decode(signOut!.body!)).toBe('{}');
      expect(signOut?.headers).toContainEqual(['X-CSRFToken', 'csrf-1']);
    }
  });

  test('the account match is decided once per session record', async () => {
    const { cloud, directCalls } = await signedIn({
      service: { '/api/v2/devices': passwordRefusal, '/api/v1/me': me('u1', 'ada@example.com') },
      direct: { '/api/auth/get-session': cookieSession('u2', 'bo@example.com'), '/api/auth/sign-out': () => jsonAnswer(200, {}) },
    });
    await Promise.all([cloud.cloudRequest('/api/v2/devices'), cloud.cloudRequest('/api/v2/devices')]);
    await cloud.cloudRequest('/api/v2/devices');
    expect(directCalls.filter((c) => new URL(c.url).pathname === '/api/auth/get-session')).toHaveLength(1);
    await cloud.session.establish({ kind: 'create-account', email: 'ada@example.com' });
    await cloud.cloudRequest('/api/v2/devices');
    expect(directCalls.filter((c) => new URL(c.url).pathname === '/api/auth/get-session')).toHaveLength(2);
  });

  test('a cookie answer that is itself refused gives nothing', async () => {
    const { cloud } = await signedIn({
      service: { '/api/v2/account/profile': () => serviceAnswer({ status: 401, body: { error: 'expired' } }), '/api/v1/me': me('u1', 'a@x') },
      direct: {
        '/api/auth/get-session': cookieSession('u1', 'a@x'),
        '/api/v2/account/profile': () => jsonAnswer(403, { error: 'password_signin_required' }),
      },
    });
    const answer = await cloud.cloudRequest('/api/v2/account/profile');
    expect(answer.response.status).toBe(401);
    expect(cloud.needsPasswordSignIn()).toBe(true);
  });
});

describe('direct requests', () => {
  test('CSRF goes with unsafe methods in cookie mode only; Authorization never; csrftoken cookies update it', async () => {
    const storage = memoryStorage({ [CSRF_TOKEN_KEY]: 'stored-token' });
    const { cloud, directCalls } = fakeCloud({
      storage,
      direct: {
        '/x': () => jsonAnswer(200, {}, [['Set-Cookie', 'sid=1; Path=/, csrftoken=fresh; Path=/; Secure']]),
      },
    });
    await cloud.cloudRequest('/x', { method: 'delete', headers: { Authorization: 'Bearer t' } }, 'cookie');
    await cloud.cloudRequest('/x', { method: 'POST', headers: { 'x-csrftoken': 'mine' } }, 'cookie');
    await cloud.cloudRequest('/x', { method: 'GET' }, 'cookie');
    await cloud.cloudRequest('/x', { method: 'POST' }, 'none');
    // Signed out, the authenticated mode goes directly with CSRF too.
    await cloud.cloudRequest('/x', { method: 'PUT' });
    expect(directCalls.map((c) => [c.method, c.headers])).toEqual([
      ['DELETE', [['X-CSRFToken', 'stored-token']]],
      ['POST', [['x-csrftoken', 'mine']]],
      ['GET', []],
      ['POST', []],
      ['PUT', [['X-CSRFToken', 'fresh']]],
    ]);
    expect(directCalls.every((c) => c.connectTimeoutMs === 15_000)).toBe(true);
    expect(storage.items.get(CSRF_TOKEN_KEY)).toBe('fresh');
  });
});

describe('cloudJson', () => {
  test.each([
    { name: 'an empty success is null', answer: () => jsonAnswer(200, ''), result: null, error: null },
    { name: 'a JSON success', answer: () => jsonAnswer(201, { a: 1 }), result: { a: 1 }, error: null },
    { name: 'a failure carries its body', answer: () => jsonAnswer(409, { error: 'taken' }), result: undefined, error: [409, { error: 'taken' }] },
    { name: 'not JSON on status 0', answer: () => jsonAnswer(0, 'x'.repeat(600)), result: undefined, error: [502, { _errors: ['x'.repeat(500)] }] },
    { name: 'not JSON on a success', answer: () => jsonAnswer(200, '<html>'), result: undefined, error: [200, { _errors: ['<html>'] }] },
  ])('$name', async ({ answer, result, error }) => {
    const { cloud, directCalls } = fakeCloud({ direct: { '/api/x': answer } });
    const outcome = await cloud.cloudJson('POST', '/api/x', { q: 1 }, 'none').then(
      (value) => ({ value }),
      (e: unknown) => ({ e }),
    );
    expect(directCalls[0]?.headers).toEqual([['Content-Type', 'application/json']]);
    expect(new TextDecoder().decode(directCalls[0]!.body!)).toBe('{"q":1}');
    if (error) {
      expect('e' in outcome && outcome.e).toBeInstanceOf(ApiError);
      const e = (outcome as { e: ApiError }).e;
      expect([e.status, e.body, e.message]).toEqual([error[0], error[1], `HTTP ${error[0]}`]);
    } else {
      expect(outcome).toEqual({ value: result });
    }
  });

  test('gives up after 20 s', async () => {
    vi.useFakeTimers();
    try {
      const { cloud } = fakeCloud({
        direct: {
          '/slow': (request) =>
            new Promise((_resolve, reject) => request.signal?.addEventListener('abort', () => reject(request.signal!.reason))),
        },
      });
      const pending = cloud.cloudJson('GET', '/slow').catch((e: unknown) => e);
      await vi.advanceTimersByTimeAsync(19_999);
      let settled = false;
      void pending.then(() => (settled = true));
      await Promise.resolve();
      expect(settled).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(((await pending) as Error).name).toBe('AbortError');
    } finally {
      vi.useRealTimers();
    }
  });
});
