import { describe, expect, test } from 'vitest';
import { bearerError, cookieValue, splitSetCookie } from './headers';

describe('WWW-Authenticate', () => {
  test.each([
    ['Bearer realm="sendrel", error="invalid_token"', 'invalid_token'],
    ['Bearer error="invalid_token", realm="sendrel"', 'invalid_token'],
    ['Bearer realm=sendrel, error=invalid_token', 'invalid_token'],
    ['bearer ERROR="Invalid_Token"', 'Invalid_Token'],
    ['Bearer realm="a, error=\\"x\\"", error="insufficient_scope"', 'insufficient_scope'],
    ['Basic realm="x", error="invalid_token"', null],
    ['Basic realm="x", Bearer realm="y", error="invalid_token"', 'invalid_token'],
    ['Bearer error="invalid_token", Basic realm="x"', 'invalid_token'],
    ['Bearer realm="sendrel"', null],
    ['Negotiate abc==, Bearer error=expired', 'expired'],
    ['', null],
  ])('%s', (header, error) => {
    expect(bearerError(header)).toBe(error);
  });
});

describe('Set-Cookie', () => {
  test.each<[string[], string[]]>([
    [['a=1; Path=/', 'csrftoken=t1; Path=/'], ['a=1; Path=/', 'csrftoken=t1; Path=/']],
    [
      ['sid=x; Expires=Wed, 21 Oct 2026 07:28:00 GMT; HttpOnly, csrftoken=t2; Path=/'],
      ['sid=x; Expires=Wed, 21 Oct 2026 07:28:00 GMT; HttpOnly', 'csrftoken=t2; Path=/'],
    ],
    [['a=1,b=2'], ['a=1', 'b=2']],
    [['theme=dark'], ['theme=dark']],
    [[], []],
  ])('%j splits into %j', (given, expected) => {
    expect(splitSetCookie(given)).toEqual(expected);
  });

  test('the last csrftoken wins and other names do not count', () => {
    expect(cookieValue(['csrftoken=one; Path=/', 'xcsrftoken=no', 'csrftoken=two'], 'csrftoken')).toBe('two');
    expect(cookieValue(['session=s'], 'csrftoken')).toBeNull();
  });
});
