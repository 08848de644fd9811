import { afterEach, describe, expect, test } from 'vitest';
import { installBridge, type HostBridge } from './bridge';
import { dropCookies, httpFetch } from './http';

afterEach(() => installBridge(null));

function scriptedShell(sendAnswer: () => Promise<unknown>) {
  const calls: [string, unknown][] = [];
  const bridge: HostBridge = {
    windowLabel: 'main',
    invoke: async <T,>(command: string, args?: Record<string, unknown>) => {
      calls.push([command, args]);
      if (command === 'plugin:http|fetch') return 7 as T;
      if (command === 'plugin:http|fetch_send') return (await sendAnswer()) as T;
      if (command === 'plugin:http|fetch_read_body') return [104, 105] as T;
      return null as T;
    },
    listen: async () => () => {},
  };
  installBridge(bridge);
  return calls;
}

describe('the page’s fetch through the shell', () => {
  test('names the request, sends it and reads its whole body', async () => {
    const calls = scriptedShell(async () => ({ status: 201, statusText: 'Created', url: 'x', headers: [['set-cookie', 'a=1'], ['Set-Cookie', 'b=2']], rid: 7 }));
    const answer = await httpFetch({ method: 'POST', url: 'https://api.sendrel.test/x', headers: [['Content-Type', 'text/plain']], body: new Uint8Array([1, 255]) });
    expect(calls).toEqual([
      ['plugin:http|fetch', { clientConfig: { method: 'POST', url: 'https://api.sendrel.test/x', headers: [['Content-Type', 'text/plain']], data: [1, 255], connectTimeout: 15000 } }],
      ['plugin:http|fetch_send', { rid: 7 }],
      ['plugin:http|fetch_read_body', { rid: 7 }],
    ]);
    expect([answer.status, answer.ok, answer.text(), answer.all('SET-COOKIE')]).toEqual([201, true, 'hi', ['a=1', 'b=2']]);
  });

  test('an abort cancels the request in the shell and fails with the signal’s reason', async () => {
    const calls = scriptedShell(() => new Promise(() => {}));
    const controller = new AbortController();
    const pending = httpFetch({ method: 'GET', url: 'https://api.sendrel.test/slow', headers: [], body: null, signal: controller.signal });
    await new Promise((r) => setTimeout(r, 0));
    const reason = new Error('page left');
    controller.abort(reason);
    await expect(pending).rejects.toBe(reason);
    expect(calls.at(-1)).toEqual(['plugin:http|fetch_cancel', { rid: 7 }]);
  });

  test('dropping the cookies asks the shell for the URL’s host', async () => {
    const calls = scriptedShell(async () => null);
    await dropCookies('https://api.sendrel.test/');
    expect(calls).toEqual([['plugin:http|clear_cookies', { url: 'https://api.sendrel.test/' }]]);
  });
});
