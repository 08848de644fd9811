// Waits in page tests (findBy…, waitFor) poll for a state the page reaches on its own; a busy
// machine can delay a render past the library's one second, so they wait as long as a test may.
import { configure } from '@testing-library/react';
import { afterEach } from 'vitest';

configure({ asyncUtilTimeout: 10_000 });

// No test may reach the network: a request for another machine is refused, and the test during
// which it was made fails.

const LOCAL_HOSTS = new Set(['localhost', '127.0.0.1', '[::1]']);
const fetchOfEnvironment = globalThis.fetch;
let leftTheMachine: string[] = [];

globalThis.fetch = (input: RequestInfo | URL, init?: RequestInit) => {
  const url = new URL(typeof input === 'string' ? input : input instanceof URL ? input.href : input.url, 'http://localhost/');
  if (LOCAL_HOSTS.has(url.hostname)) return fetchOfEnvironment(input, init);
  leftTheMachine.push(url.href);
  return Promise.reject(new TypeError(`tests may not reach ${url.host}`));
};

afterEach(() => {
  const reached = leftTheMachine;
  leftTheMachine = [];
  if (reached.length > 0) throw new Error(`a test reached the network: ${reached.join(', ')}`);
});
