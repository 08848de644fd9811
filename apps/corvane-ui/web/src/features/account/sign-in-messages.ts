// What the sign-in page says for each failure of its three modes.
import { ApiError, CredentialRefusedError, SignInIncompleteError } from '../../cloud';

export type SignInMode = 'signin' | 'forgot' | 'create';

export const UNAVAILABLE_TEXT = 'Sendrel is unavailable right now. Please try again in a moment.';

const VERBS: Record<SignInMode, string> = { signin: 'sign in', forgot: 'request a reset link', create: 'create the account' };

const REFUSAL_TEXTS: Record<string, string> = {
  account_created_not_signed_in:
    'Your account was created, but Corvane couldn’t sign in to it. Use the link in your email to set a password, then sign in with it.',
  register_unavailable: 'Sendrel can’t create accounts from Corvane right now. Please try again later.',
  device_code_retired: 'Corvane no longer signs in with a code. Sign in with your email and password, or use a passkey.',
};

function member(value: unknown, key: string): unknown {
  return value !== null && typeof value === 'object' ? (value as Record<string, unknown>)[key] : undefined;
}

/** The body's own message: `message`, else `error`, else the first of `non_field_errors`. */
export function bodyMessage(body: unknown): string | null {
  for (const key of ['message', 'error']) {
    const value = member(body, key);
    if (typeof value === 'string' && value !== '') return value;
  }
  const list = member(body, 'non_field_errors');
  const first: unknown = Array.isArray(list) ? list[0] : undefined;
  return typeof first === 'string' && first !== '' ? first : null;
}

function statusMessage(mode: SignInMode, error: ApiError): string {
  const message = bodyMessage(error.body);
  return `Couldn’t ${VERBS[mode]} (HTTP ${error.status})${message ? `: ${message}` : '.'}`;
}

/** Failures that are not answers of the cloud: a time-out, or no connection at all. */
function otherFailure(error: unknown): string {
  const name = error instanceof Error || error instanceof DOMException ? error.name : '';
  const message = error instanceof Error || error instanceof DOMException ? error.message : String(error);
  if (name === 'AbortError' || /abort|time out|timed out/i.test(message)) {
    return 'Sendrel didn’t respond (request timed out). Check your connection and try again.';
  }
  return `Couldn’t reach Sendrel. ${message}`;
}

export function signInMessage(mode: SignInMode, error: unknown): string {
  if (mode === 'create' && error instanceof CredentialRefusedError) {
    // A reason without its own text still says something: the generic failure text.
    return REFUSAL_TEXTS[error.reason] ?? otherFailure(error);
  }
  if (mode === 'signin' && error instanceof SignInIncompleteError) return error.message;
  if (!(error instanceof ApiError)) return otherFailure(error);
  const { status, body } = error;
  if (status >= 500) return UNAVAILABLE_TEXT;
  if (mode === 'signin') {
    if (status === 400 || status === 401) return 'Incorrect email or password.';
    if (status === 403) {
      if (member(body, 'code') === 'EMAIL_NOT_VERIFIED') {
        return 'This email address isn’t verified. A new verification link has been sent. Open it, then sign in again.';
      }
      const message = bodyMessage(body);
      return message ? `Sendrel refused the sign-in: ${message}` : 'Sendrel refused the sign-in (HTTP 403).';
    }
    if (status === 429) return 'Too many sign-in attempts — please wait a minute and try again.';
    return statusMessage(mode, error);
  }
  if (mode === 'forgot') {
    if (status === 404) return 'No Sendrel account uses that email address.';
    return statusMessage(mode, error);
  }
  if (status === 409) return 'An account with this email already exists. Sign in instead.';
  if (status === 400 && member(body, 'error') === 'invalid_email') return 'That email address doesn’t look valid.';
  if (status === 429) return 'Too many accounts were created from this network. Please wait a while and try again.';
  return statusMessage(mode, error);
}
