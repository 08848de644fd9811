import { describe, expect, test } from 'vitest';
import { ApiError, CredentialRefusedError, SignInIncompleteError } from '../../cloud';
import { signInMessage, type SignInMode } from './sign-in-messages';

const U = 'Sendrel is unavailable right now. Please try again in a moment.';
const abort = new DOMException('The operation was aborted.', 'AbortError');

describe('sign-in page messages', () => {
  test.each<[SignInMode, unknown, string]>([
    ['signin', new SignInIncompleteError('Another sign-in changed accounts while this one was finishing. Try again.'), 'Another sign-in changed accounts while this one was finishing. Try again.'],
    ['signin', new ApiError(400), 'Incorrect email or password.'],
    ['signin', new ApiError(401, { error: 'invalid' }), 'Incorrect email or password.'],
    ['signin', new ApiError(403, { code: 'EMAIL_NOT_VERIFIED' }), 'This email address isn’t verified. A new verification link has been sent. Open it, then sign in again.'],
    ['signin', new ApiError(403, { message: 'Account locked.', error: 'locked' }), 'Sendrel refused the sign-in: Account locked.'],
    ['signin', new ApiError(403, { non_field_errors: ['Use SSO.'] }), 'Sendrel refused the sign-in: Use SSO.'],
    ['signin', new ApiError(403, null), 'Sendrel refused the sign-in (HTTP 403).'],
    ['signin', new ApiError(429), 'Too many sign-in attempts — please wait a minute and try again.'],
    ['signin', new ApiError(500), U],
    ['signin', new ApiError(503, { message: 'down' }), U],
    ['signin', new ApiError(418, { error: 'teapot' }), 'Couldn’t sign in (HTTP 418): teapot'],
    ['signin', new ApiError(404), 'Couldn’t sign in (HTTP 404).'],
    ['signin', abort, 'Sendrel didn’t respond (request timed out). Check your connection and try again.'],
    ['signin', new Error('Sendrel didn’t respond (request timed out).'), 'Sendrel didn’t respond (request timed out). Check your connection and try again.'],
    ['signin', new Error('the request TIME OUT'), 'Sendrel didn’t respond (request timed out). Check your connection and try again.'],
    ['signin', new Error('Check your connection and try again.'), 'Couldn’t reach Sendrel. Check your connection and try again.'],
    ['forgot', new ApiError(404), 'No Sendrel account uses that email address.'],
    ['forgot', new ApiError(400, { email: ['bad'], message: 'Enter a valid email.' }), 'Couldn’t request a reset link (HTTP 400): Enter a valid email.'],
    ['forgot', new ApiError(502), U],
    ['forgot', new Error('socket hang up'), 'Couldn’t reach Sendrel. socket hang up'],
    ['create', new CredentialRefusedError('account_created_not_signed_in'), 'Your account was created, but Corvane couldn’t sign in to it. Use the link in your email to set a password, then sign in with it.'],
    ['create', new CredentialRefusedError('register_unavailable'), 'Sendrel can’t create accounts from Corvane right now. Please try again later.'],
    ['create', new CredentialRefusedError('device_code_retired'), 'Corvane no longer signs in with a code. Sign in with your email and password, or use a passkey.'],
    // A refusal without its own text still says something.
    ['create', new CredentialRefusedError('region_closed'), 'Couldn’t reach Sendrel. refused: region_closed'],
    ['create', new ApiError(409), 'An account with this email already exists. Sign in instead.'],
    ['create', new ApiError(400, { error: 'invalid_email' }), 'That email address doesn’t look valid.'],
    ['create', new ApiError(400, { error: 'weak' }), 'Couldn’t create the account (HTTP 400): weak'],
    ['create', new ApiError(429), 'Too many accounts were created from this network. Please wait a while and try again.'],
    ['create', new ApiError(500), U],
    ['create', abort, 'Sendrel didn’t respond (request timed out). Check your connection and try again.'],
  ])('%s: %o', (mode, error, message) => {
    expect(signInMessage(mode, error)).toBe(message);
  });
});
