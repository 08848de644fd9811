import { readFileSync } from 'node:fs';
import path from 'node:path';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { daemonErrorCodes as codes } from '../daemon/errors';
import { ApiError, CredentialRefusedError, NetworkError, SignInIncompleteError } from './errors';
import { CLOUD_ORIGIN } from './origin';
import { SESSION_MARKER_KEY, SessionStore, establishFailure, type SessionBackend } from './session';
import { memoryStorage, rpcError } from './testing';

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
});

describe('establish failures', () => {
  const incomplete = new SignInIncompleteError('kept as it is');
  test.each<[string, unknown, (e: Error) => unknown, unknown]>([
    ['an incomplete sign-in passes unchanged', incomplete, (e) => e, incomplete],
    ['bad credentials with a status', rpcError(codes.SENDREL_AUTH_BAD_CREDENTIALS, 'bad', { status: 401 }), (e) => [e.constructor, (e as ApiError).status, (e as ApiError).body], [ApiError, 401, null]],
    ['bad credentials without one', rpcError(codes.SENDREL_AUTH_BAD_CREDENTIALS, 'bad'), (e) => (e as ApiError).status, 400],
    ['a refusal with a reason', rpcError(codes.SENDREL_AUTH_REFUSED, 'no', { reason: 'register_unavailable' }), (e) => [e.constructor, (e as CredentialRefusedError).reason, e.message], [CredentialRefusedError, 'register_unavailable', 'refused: register_unavailable']],
    [
      'a refusal with fields',
      rpcError(codes.SENDREL_AUTH_REFUSED, 'no', { status: 409, fields: { error: ['email_taken', 'second'], email: ['in use', 'again'], detail: [], message: ['Taken.'] } }),
      (e) => [(e as ApiError).status, (e as ApiError).body],
      [409, { error: 'email_taken', email: ['in use', 'again'], message: 'Taken.' }],
    ],
    ['a refusal with nothing', rpcError(codes.SENDREL_AUTH_REFUSED, 'no', { fields: { code: [] } }), (e) => [(e as ApiError).status, (e as ApiError).body], [502, null]],
    ['a bad response', rpcError(codes.SENDREL_AUTH_BAD_RESPONSE, 'x'), (e) => [(e as ApiError).status, (e as ApiError).body], [502, { _errors: ['sign-in response missing token'] }]],
    ['unreachable, timed out', rpcError(codes.SENDREL_AUTH_UNREACHABLE, 'x', { timed_out: true }), (e) => [e.constructor, e.message], [Error, 'Sendrel didn’t respond (request timed out).']],
    ['unreachable', rpcError(codes.SENDREL_AUTH_UNREACHABLE, 'x', { timed_out: false }), (e) => [e.constructor, e.message], [NetworkError, 'Check your connection and try again.']],
    ['not stored, superseded', rpcError(codes.SENDREL_AUTH_NOT_STORED, 'x', { superseded: true }), (e) => e.message, 'Another sign-in or sign-out replaced this one. Try again.'],
    ['not stored', rpcError(codes.SENDREL_AUTH_NOT_STORED, 'x', {}), (e) => e.message, 'Couldn’t finish signing in: Corvane’s background service didn’t accept the session. Try again.'],
    ['anything else', new Error('socket closed'), (e) => [e.message, (e.cause as Error).message], ['Couldn’t finish signing in: Corvane’s background service didn’t accept the session. Try again.', 'socket closed']],
  ])('%s', (_name, error, view, expected) => {
    expect(view(establishFailure(error))).toEqual(expected);
  });

  test('only the last kind warns on the console', () => {
    establishFailure(rpcError(codes.SENDREL_AUTH_BAD_CREDENTIALS, 'bad'));
    expect(console.warn).not.toHaveBeenCalled();
    const error = new Error('socket closed');
    establishFailure(error);
    expect(console.warn).toHaveBeenCalledWith('[account] couldn’t save sign-in through the background service:', error);
  });
});

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((a, b) => {
    resolve = a;
    reject = b;
  });
  return { promise, resolve, reject };
}

function backend(overrides: Partial<SessionBackend> = {}): SessionBackend {
  return { load: async () => true, establish: async () => {}, clear: async () => {}, ...overrides };
}

describe('the session store', () => {
  test('a failed load keeps the state; a new sign-in draws both counters, a rotation only the epoch', async () => {
    let answer: () => Promise<boolean> = async () => true;
    const store = new SessionStore(null);
    store.installBackend(backend({ load: () => answer() }));
    const first = await store.ensureLoaded();
    expect(first).not.toBeNull();
    expect(await store.ensureLoaded()).toBe(first);
    answer = async () => {
      throw new Error('down');
    };
    expect(await store.reloadSession()).toBe(first);
    answer = async () => true;
    expect(await store.reloadSession()).toBe(first);
    store.rotated();
    const rotated = store.load()!;
    expect([rotated.signIn, rotated.epoch > first!.epoch]).toEqual([first!.signIn, true]);
    const again = await store.establish({ kind: 'create-account', email: 'a@x' });
    expect(again.signIn).toBeGreaterThan(first!.signIn);
    answer = async () => false;
    expect(await store.reloadSession()).toBeNull();
  });

  test('installing the backend drops a load in flight', async () => {
    const slow = deferred<boolean>();
    const store = new SessionStore(null);
    store.installBackend(backend({ load: () => slow.promise }));
    const dropped = store.ensureLoaded();
    store.installBackend(backend({ load: async () => false }));
    slow.resolve(true);
    await dropped;
    expect(store.isSignedIn()).toBe(false);
    expect(await store.ensureLoaded()).toBeNull();
  });

  test('outside the shell the marker stands for the session, and storage failures change nothing', async () => {
    const storage = memoryStorage({ [SESSION_MARKER_KEY]: '1' });
    const store = new SessionStore(storage);
    expect(await store.ensureLoaded()).not.toBeNull();
    store.clearLocal();
    expect(storage.items.has(SESSION_MARKER_KEY)).toBe(false);
    await store.establish({ kind: 'create-account', email: 'a@x' });
    expect(storage.items.get(SESSION_MARKER_KEY)).toBe('1');
    const broken = new SessionStore({
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('denied');
      },
      removeItem: () => {
        throw new Error('denied');
      },
    });
    expect(await broken.ensureLoaded()).toBeNull();
    await expect(broken.establish({ kind: 'create-account', email: 'a@x' })).resolves.not.toBeNull();
    expect(() => broken.clearLocal()).not.toThrow();
  });

  test('clear asks the service and ignores its failure; a local sign-out tells its listeners', async () => {
    const clear = vi.fn(async () => {
      throw new Error('no');
    });
    const store = new SessionStore(null);
    store.installBackend(backend({ clear }));
    await store.ensureLoaded();
    const told = vi.fn();
    store.onLocalSignOut(told);
    store.signOutLocally();
    expect(store.isSignedIn()).toBe(false);
    await Promise.resolve();
    expect(clear).toHaveBeenCalledTimes(1);
    expect(told).toHaveBeenCalledTimes(1);
    store.signOutLocally();
    expect(told).toHaveBeenCalledTimes(1);
  });
});

test('the cloud origin is the host the build gives the HTTP plug-in’s scope', () => {
  const cmake = readFileSync(path.join(import.meta.dirname, '../../../host/manifest/CMakeLists.txt'), 'utf8');
  const vite = readFileSync(path.join(import.meta.dirname, '../../vite.config.ts'), 'utf8');
  const buildDefault = /set\(CORVANE_CLOUD_HOST "([^"]+)" CACHE/.exec(cmake)?.[1];
  const pageDefault = /CORVANE_CLOUD_HOST'\] \|\| '([^']+)'/.exec(vite)?.[1];
  expect(buildDefault).toBe('api.sendrel.com');
  expect(pageDefault).toBe(buildDefault);
  expect(CLOUD_ORIGIN).toBe(`https://${process.env['CORVANE_CLOUD_HOST'] || buildDefault}`);
  expect(cmake).toContain('env CORVANE_CLOUD_HOST=${CORVANE_CLOUD_HOST}');
});
