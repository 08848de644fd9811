// Signing in: the password sign-in turns a cookie session of the web site into a session the
// background service holds, by approving a browser sign-in grant on the user's behalf.
import { ApiError, SignInIncompleteError, isRecord } from './errors';
import type { Cloud } from './request';
import type { EstablishRequest, SessionBackend } from './session';

const APPROVE_TIMEOUT_MS = 20_000;

/** The service's auth methods the session backend and the sign-in flows use. */
export interface AuthService {
  status(): Promise<unknown>;
  startBrowserSignIn(redirect?: string): Promise<unknown>;
  completeSignIn(redirectUrl: string): Promise<unknown>;
  cancelSignIn(state?: string): Promise<unknown>;
  signOut(): Promise<unknown>;
  createAccount(email: string): Promise<unknown>;
}

function member(value: unknown, key: string): unknown {
  return isRecord(value) ? value[key] : undefined;
}

const normalEmail = (email: string) => email.trim().toLowerCase();

/** Follows the grant's authorization URL, approves it with the cookie session, answers the callback link. */
export function approveStep(cloud: Cloud, email: string) {
  return async (authorizationUrl: string): Promise<string> => {
    try {
      const current = await cloud.cloudJson('GET', '/api/auth/get-session', undefined, 'cookie');
      const sessionEmail = member(member(current, 'user'), 'email');
      if (typeof sessionEmail !== 'string' || normalEmail(sessionEmail) !== normalEmail(email)) {
        throw new SignInIncompleteError('Another sign-in changed accounts while this one was finishing. Try again.');
      }
      const grant = new URL(authorizationUrl, cloud.origin);
      const controller = new AbortController();
      const timer = setTimeout(() => controller.abort(), APPROVE_TIMEOUT_MS);
      let status: number;
      let location: string | null;
      try {
        const { response } = await cloud.cloudRequest(cloud.origin + grant.pathname + grant.search, { signal: controller.signal }, 'none');
        status = response.status;
        location = response.header('location');
      } finally {
        clearTimeout(timer);
      }
      const target = location !== null && status >= 300 && status <= 399 ? new URL(location, cloud.origin) : null;
      const request = target?.searchParams.get('request') ?? null;
      if (!request) {
        const error = target?.searchParams.get('error') ?? null;
        throw new ApiError(status === 0 ? 502 : status, error === null ? null : { error });
      }
      await cloud.cloudJson('GET', `/api/v1/auth/authorize/lookup?request=${encodeURIComponent(request)}`, undefined, 'cookie');
      const approved = await cloud.cloudJson('POST', '/api/v1/auth/authorize/approve', { request }, 'cookie');
      const redirectTo = member(approved, 'redirect_to');
      if (typeof redirectTo !== 'string') {
        throw new SignInIncompleteError('Sendrel signed you in but didn’t let Corvane finish. Try again.');
      }
      return redirectTo;
    } catch (error) {
      if (error instanceof ApiError) {
        throw new SignInIncompleteError(`Sendrel signed you in but didn’t let Corvane finish (HTTP ${error.status}). Try again.`, { cause: error });
      }
      throw error;
    }
  };
}

/** A browser sign-in whose approval the given step performs instead of the user's browser. */
export async function browserSignInWithApprove(auth: AuthService, approve: (authorizationUrl: string) => Promise<string>): Promise<void> {
  const started = await auth.startBrowserSignIn('deep-link');
  const authorizationUrl = member(started, 'authorization_url');
  if (typeof authorizationUrl !== 'string') throw new Error('the background service answered no authorization URL');
  let state: string | null = null;
  try {
    state = new URL(authorizationUrl).searchParams.get('state');
  } catch {
    state = null;
  }
  let callback: string;
  try {
    callback = await approve(authorizationUrl);
  } catch (error) {
    if (state) await auth.cancelSignIn(state).catch(() => {});
    throw error;
  }
  const done = await auth.completeSignIn(callback);
  if (member(done, 'ok') !== true) {
    throw new SignInIncompleteError('Sendrel signed you in, but Corvane couldn’t finish. Another sign-in may have replaced this one. Try again.');
  }
}

/** The session backend inside the shell: the background service holds the session. */
export function serviceSessionBackend(auth: AuthService): SessionBackend {
  return {
    load: async () => member(await auth.status(), 'signed_in') === true,
    establish: async (request: EstablishRequest) => {
      if (request.kind === 'create-account') await auth.createAccount(request.email);
      else await browserSignInWithApprove(auth, request.approve);
    },
    clear: async () => {
      await auth.signOut();
    },
  };
}

export async function signInWithPassword(cloud: Cloud, email: string, password: string): Promise<void> {
  await cloud.cloudJson('POST', '/api/auth/sign-in/email', { email, password }, 'none');
  await cloud.session.establish({ kind: 'approved-grant', approve: approveStep(cloud, email) });
}
