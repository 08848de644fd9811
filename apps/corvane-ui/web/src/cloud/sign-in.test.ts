import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { HttpAnswer } from '../host/http';
import { SignInIncompleteError } from './errors';
import { cloudOperations } from './operations';
import { serviceSessionBackend, type AuthService } from './sign-in';
import { ORIGIN, fakeCloud, jsonAnswer } from './testing';

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
});

const AUTHORIZE = `${ORIGIN}/oauth/authorize?client_id=corvane&state=st-1`;

function auth(overrides: Partial<AuthService> = {}): AuthService & { calls: string[] } {
  const calls: string[] = [];
  const record = (name: string, answer: unknown) => async (...args: unknown[]) => {
    calls.push(`${name}(${args.map((a) => JSON.stringify(a)).join(',')})`);
    return typeof answer === 'function' ? (answer as () => unknown)() : answer;
  };
  return {
    calls,
    status: record('status', { signed_in: false }),
    startBrowserSignIn: record('startBrowserSignIn', { authorization_url: AUTHORIZE }),
    completeSignIn: record('completeSignIn', { ok: true }),
    cancelSignIn: record('cancelSignIn', null),
    signOut: record('signOut', null),
    createAccount: record('createAccount', null),
    ...overrides,
  };
}

function cloudSite(overrides: Record<string, () => HttpAnswer> = {}) {
  return fakeCloud({
    direct: {
      '/api/auth/sign-in/email': () => jsonAnswer(200, { ok: true }, [['set-cookie', 'csrftoken=c1; Path=/']]),
      '/api/auth/get-session': () => jsonAnswer(200, { user: { id: 'u1', email: 'Ada@Example.com' } }),
      '/oauth/authorize': () => new HttpAnswer(302, [['location', '/signin/approve?request=req%2F1']], null),
      '/api/v1/auth/authorize/lookup': () => jsonAnswer(200, { client: 'Corvane' }),
      '/api/v1/auth/authorize/approve': () => jsonAnswer(200, { redirect_to: 'quillmoor-corvane://auth/callback?code=k&state=st-1' }),
      ...overrides,
    },
  });
}

describe('password sign-in', () => {
  test('approves the grant with the cookie session and completes it through the service', async () => {
    const service = auth();
    const { cloud, directCalls } = cloudSite();
    cloud.session.installBackend(serviceSessionBackend(service));
    await cloudOperations(cloud).signInWithPassword('  ada@example.COM ', 'pw  ');
    expect(cloud.session.isSignedIn()).toBe(true);
    expect(directCalls.map((c) => `${c.method} ${c.url.replace(ORIGIN, '')}`)).toEqual([
      'POST /api/auth/sign-in/email',
      'GET /api/auth/get-session',
      'GET /oauth/authorize?client_id=corvane&state=st-1',
      'GET /api/v1/auth/authorize/lookup?request=req%2F1',
      'POST /api/v1/auth/authorize/approve',
    ]);
    expect(new TextDecoder().decode(directCalls[0]!.body!)).toBe('{"email":"  ada@example.COM ","password":"pw  "}');
    // The sign-in itself carries no CSRF header; the approval carries the token it set.
    expect(directCalls[0]!.headers).toEqual([['Content-Type', 'application/json']]);
    expect(directCalls[4]!.headers).toContainEqual(['X-CSRFToken', 'c1']);
    expect(new TextDecoder().decode(directCalls[4]!.body!)).toBe('{"request":"req/1"}');
    expect(service.calls).toEqual([
      'startBrowserSignIn("deep-link")',
      'completeSignIn("quillmoor-corvane://auth/callback?code=k&state=st-1")',
    ]);
  });

  test.each<[string, Record<string, () => HttpAnswer>, Partial<AuthService>, string]>([
    ['another account in the cookie session', { '/api/auth/get-session': () => jsonAnswer(200, { user: { email: 'bo@example.com' } }) }, {}, 'Another sign-in changed accounts while this one was finishing. Try again.'],
    ['a grant link that does not redirect', { '/oauth/authorize': () => jsonAnswer(200, {}) }, {}, 'Sendrel signed you in but didn’t let Corvane finish (HTTP 200). Try again.'],
    ['a redirect with an error', { '/oauth/authorize': () => new HttpAnswer(302, [['location', `${ORIGIN}/x?error=access_denied`]], null) }, {}, 'Sendrel signed you in but didn’t let Corvane finish (HTTP 302). Try again.'],
    ['an approval refused', { '/api/v1/auth/authorize/approve': () => jsonAnswer(403, { error: 'forbidden' }) }, {}, 'Sendrel signed you in but didn’t let Corvane finish (HTTP 403). Try again.'],
    ['an approval without a link', { '/api/v1/auth/authorize/approve': () => jsonAnswer(200, { redirect_to: 7 }) }, {}, 'Sendrel signed you in but didn’t let Corvane finish. Try again.'],
  ])('%s cancels the grant by its state', async (_name, site, overrides, message) => {
    const service = auth(overrides);
    const { cloud } = cloudSite(site);
    cloud.session.installBackend(serviceSessionBackend(service));
    const failure = await cloudOperations(cloud).signInWithPassword('ada@example.com', 'pw').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(SignInIncompleteError);
    expect((failure as Error).message).toBe(message);
    expect(service.calls).toEqual(['startBrowserSignIn("deep-link")', 'cancelSignIn("st-1")']);
    expect(cloud.session.isSignedIn()).toBe(false);
  });

  test('the error location’s parameter becomes the ApiError body', async () => {
    const { cloud } = cloudSite({ '/oauth/authorize': () => new HttpAnswer(303, [['location', '/x?error=access_denied']], null) });
    cloud.session.installBackend(serviceSessionBackend(auth()));
    const failure = (await cloudOperations(cloud).signInWithPassword('ada@example.com', 'pw').catch((e: unknown) => e)) as Error;
    expect((failure.cause as { status: number; body: unknown })).toMatchObject({ status: 303, body: { error: 'access_denied' } });
  });

  test('a completion that matches no grant fails', async () => {
    const { cloud } = cloudSite();
    cloud.session.installBackend(serviceSessionBackend(auth({ completeSignIn: async () => ({ ok: false }) })));
    await expect(cloudOperations(cloud).signInWithPassword('ada@example.com', 'pw')).rejects.toThrow(
      'Sendrel signed you in, but Corvane couldn’t finish. Another sign-in may have replaced this one. Try again.',
    );
  });
});

describe('sign-out', () => {
  test('the cloud origin’s cookies are dropped once the web sign-out settles, also when it fails', async () => {
    for (const outcome of ['ok', 'fails'] as const) {
      let settle!: () => void;
      const { cloud } = fakeCloud({
        direct: {
          '/api/auth/sign-out': () =>
            new Promise<HttpAnswer>((resolve, reject) => {
              settle = () => (outcome === 'ok' ? resolve(jsonAnswer(200, {})) : reject(new TypeError('connection reset')));
            }),
        },
      });
      await cloud.session.establish({ kind: 'create-account', email: 'a@x' });
      cloud.csrf.set('c1');
      const dropped: string[] = [];
      await cloudOperations(cloud).signOut({ clearKeychain: false, dropCookies: async (url) => void dropped.push(url) });
      expect(cloud.session.isSignedIn()).toBe(false);
      expect(cloud.csrf.get()).toBeNull();
      expect(dropped).toEqual([]);
      settle();
      await vi.waitFor(() => expect(dropped).toEqual([`${ORIGIN}/`]));
    }
  });
});
