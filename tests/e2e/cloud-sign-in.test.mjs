// The built user interface signing in to the cloud stand-in through the service stand-in: the
// page on a scripted bridge whose HTTP plug-in and opener are played in Node. Password and
// passkey sign-ins, the sign-in page's failure texts, the session's refresh and end, the three
// sign-out states and the account link to the service; then a search of every output for the
// secrets used.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { artifactPath, launchBrowser } from './lib/browser.mjs';
import { CLOUD_ORIGIN, DEMO, httpPlugin, startCloudStandIn } from './lib/cloud.mjs';
import { installScriptedBridge, startServiceStandIn, startStaticServer } from './lib/ui-fixture.mjs';

let browser;
let site;
let cloud;
const outputs = []; // every stand-in's output and page console, for the secret search
const secrets = new Set([DEMO.password]);
let current = null;

before(async () => {
  site = await startStaticServer();
  browser = await launchBrowser();
  cloud = await startCloudStandIn();
});

after(async () => {
  await browser?.close();
  await site?.close();
  outputs.push(cloud?.output() ?? '');
  await cloud?.close();
});

afterEach(async () => {
  if (!current) return;
  for (const value of current.http.jar.values()) secrets.add(value);
  outputs.push(current.service.output(), current.console.join('\n'));
  await current.close();
  current = null;
  await cloud.control('DELETE', '/faults');
});

async function openApp({ hash = '#/signin', clock = false } = {}) {
  const waitForHash = (page, h) => page.waitForFunction((x) => window.location.hash === x, h, { timeout: 15_000 });
  const service = await startServiceStandIn({ device: false, args: cloud.serviceArgs() });
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  const page = await context.newPage();
  const console = [];
  page.on('console', (m) => console.push(m.text()));
  if (clock) await page.clock.install();
  const http = httpPlugin(cloud);
  await installScriptedBridge(page, {
    wsUrl: service.url,
    commands: { 'plugin:app|version': '1.0.1', internal_build: false, get_onboarding_complete: true, host_os: 'linux', 'plugin:deep-link|get_current': null },
    relay: http.relay,
    relayed: http.relayed,
  });
  // The first landing of a page load is home (no device); the test's page comes after it.
  await page.goto(`${site.origin}/`);
  await waitForHash(page, '#/home');
  await page.evaluate((h) => (window.location.hash = h), hash);
  await page.getByTestId('signin-page').or(page.locator('.sendrel-settings-shell')).first().waitFor();
  current = {
    page,
    service,
    http,
    console,
    async close() {
      await context.close();
      await service.close();
    },
  };
  return current;
}

const waitForHash = (page, hash) => page.waitForFunction((h) => window.location.hash === h, hash, { timeout: 15_000 });

async function signInWithPassword(page, email = DEMO.email, password = DEMO.password) {
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(password);
  // The frame's header has a "Sign in" of its own while signed out.
  await page.getByRole('main').getByRole('button', { name: 'Sign in', exact: true }).click();
}

/** A new page load, then the given page after its first landing. */
async function reopen(page, hash = '#/account') {
  await page.reload();
  await waitForHash(page, '#/home');
  await page.evaluate((h) => (window.location.hash = h), hash);
}

async function accountSets(service) {
  return (await service.control('GET', '/state')).sendrel.account_sets;
}

describe('sign-in', () => {
  test('the three modes, then a password sign-in lands on the account frame', async () => {
    const { page, service } = await openApp();
    await page.getByRole('heading', { name: 'Sign in to Sendrel' }).waitFor();
    await page.screenshot({ path: artifactPath('signin-mode-signin.png') });
    await page.getByRole('button', { name: 'Forgot password?' }).click();
    await page.getByRole('heading', { name: 'Reset your password' }).waitFor();
    await page.screenshot({ path: artifactPath('signin-mode-forgot.png') });
    await page.getByRole('button', { name: '← Back to sign in' }).click();
    await page.getByRole('button', { name: 'Create an account' }).click();
    await page.getByRole('heading', { name: 'Create your account' }).waitFor();
    await page.screenshot({ path: artifactPath('signin-mode-create.png') });
    await page.getByRole('button', { name: '← Back to sign in' }).click();

    await signInWithPassword(page, `  ${DEMO.email.toUpperCase()} `);
    await waitForHash(page, '#/account');
    await page.getByRole('link', { name: 'My Account' }).waitFor();
    assert.equal(await page.getByRole('link', { name: 'My Account' }).getAttribute('aria-current'), 'page');
    await page.waitForFunction(() => true);
    await page.screenshot({ path: artifactPath('account-frame.png') });
    const state = await service.control('GET', '/state');
    assert.equal(state.sendrel.signed_in, true);
    // The account link waits for the address: null at the first connection, then the e-mail.
    await waitUntil(async () => (await accountSets(service)).at(-1) === DEMO.email);
    assert.deepEqual(await accountSets(service), [null, DEMO.email]);
  });

  test('a passkey sign-in: the URL opened, approved at the stand-in, completed by the callback link', async () => {
    const { page, http, service } = await openApp();
    await page.getByRole('button', { name: 'Use a passkey' }).click();
    await page.getByText('Approve the sign-in in the browser window that opened.', { exact: false }).waitFor();
    await page.screenshot({ path: artifactPath('signin-waiting.png') });
    assert.equal(http.opened.length, 1);
    const opened = new URL(http.opened[0]);
    assert.equal(`${opened.origin}${opened.pathname}`, `${CLOUD_ORIGIN}/oauth/authorize`);
    const grantState = opened.searchParams.get('state');
    secrets.add(grantState);
    const { redirect_to: callback } = await cloud.control('POST', '/grants/approve', { state: grantState });
    secrets.add(new URL(callback).searchParams.get('code'));
    await page.evaluate((link) => window.__emitHostEvent('deep-link://open', [link]), callback);
    await waitForHash(page, '#/account');
    await page.getByRole('link', { name: 'Writing Stats' }).waitFor();
    assert.equal((await service.control('GET', '/state')).sendrel.signed_in, true);
  });

  test('failures give the sign-in page’s texts', async () => {
    const { page } = await openApp();
    const cases = [
      [null, 'wrong-password', 'Incorrect email or password.'],
      [{ status: 503, body: { message: 'maintenance' } }, DEMO.password, 'Sendrel is unavailable right now. Please try again in a moment.'],
      [{ status: 429 }, DEMO.password, 'Too many sign-in attempts — please wait a minute and try again.'],
    ];
    for (const [fault, password, text] of cases) {
      if (fault) await cloud.control('POST', '/faults', { path: '/api/auth/sign-in/email', times: 1, ...fault });
      await signInWithPassword(page, DEMO.email, password);
      await page.getByText(text, { exact: true }).waitFor();
    }
    secrets.add('wrong-password');
  });

  test('a sign-in the cloud does not answer times out after 20 s of the page’s clock', async () => {
    const { page } = await openApp({ clock: true });
    await cloud.control('POST', '/faults', { path: '/api/auth/sign-in/email', times: 1, delay_ms: 60_000 });
    await signInWithPassword(page);
    await page.getByRole('button', { name: 'Signing in…' }).waitFor();
    await page.clock.fastForward(20_000);
    await page.getByText('Sendrel didn’t respond (request timed out). Check your connection and try again.', { exact: true }).waitFor();
  });
});

describe('the session', () => {
  test('a page the service is refused falls back on a cookie session of the same account', async () => {
    const { page } = await openApp();
    await signInWithPassword(page);
    await waitForHash(page, '#/account');
    await cloud.control('POST', '/faults', { path: '/api/v2/account/profile', times: 1, status: 403, body: { error: 'password_signin_required' } });
    await reopen(page);
    await page.getByRole('link', { name: 'My Account' }).waitFor();
    await waitUntil(async () => (await cloud.control('GET', '/state')).faults.length === 0);
    await page.waitForTimeout(300);
    assert.equal(await page.getByText('This page needs a sign-in with your email and password.', { exact: false }).count(), 0);
  });

  test('without a cookie session the refused page asks for a password sign-in', async () => {
    const { page } = await openApp();
    await page.getByRole('button', { name: 'Use a passkey' }).click();
    await page.getByText('Waiting for your browser…').first().waitFor();
    const state = new URL(current.http.opened[0]).searchParams.get('state');
    secrets.add(state);
    // Refused for the account provider's read and the account page's own.
    await cloud.control('POST', '/faults', { path: '/api/v2/account/profile', times: 2, status: 403, body: { error: 'password_signin_required' } });
    const { redirect_to: callback } = await cloud.control('POST', '/grants/approve', { state });
    await page.evaluate((link) => window.__emitHostEvent('deep-link://open', [link]), callback);
    await page.getByText('This page needs a sign-in with your email and password. A browser sign-in covers stats, sync and device features.').waitFor();
    await page.getByRole('button', { name: 'Sign in with email and password' }).click();
    await waitForHash(page, '#/signin?mode=password');
  });

  test('an expired token is rotated; a revoked session signs out locally', async () => {
    const { page, service } = await openApp();
    await signInWithPassword(page);
    await waitForHash(page, '#/account');
    const tokensBefore = (await cloud.control('GET', '/state')).counts['POST /api/v1/auth/token'] ?? 0;
    await cloud.control('POST', '/tokens/expire');
    await reopen(page);
    await page.getByRole('link', { name: 'My Account' }).waitFor();
    await waitUntil(async () => ((await cloud.control('GET', '/state')).counts['POST /api/v1/auth/token'] ?? 0) > tokensBefore);
    assert.equal((await service.control('GET', '/state')).sendrel.signed_in, true);

    await cloud.control('POST', '/sessions/revoke');
    await reopen(page);
    await page.getByRole('heading', { name: 'Sign in to Sendrel' }).waitFor();
    assert.equal((await service.control('GET', '/state')).sendrel.signed_in, false);
  });
});

describe('sign-out', () => {
  test('confirm, removing, failed, and Try again; the account link ends with null', async () => {
    const { page, service } = await openApp();
    await signInWithPassword(page);
    await waitForHash(page, '#/account');
    await page.getByRole('button', { name: 'Sign Out' }).click();
    await page.getByRole('dialog', { name: 'Sign out of Sendrel' }).waitFor();
    await page.screenshot({ path: artifactPath('signout-confirm.png') });
    await service.control('POST', '/faults', { method: 'sendrel.auth.signOut', times: 1, delay_ms: 1500, error: { code: -32021, message: 'could not reach Sendrel' } });
    await page.getByRole('button', { name: 'Sign out', exact: true }).click();
    await page.getByRole('dialog', { name: 'Signing out' }).waitFor();
    await page.screenshot({ path: artifactPath('signout-removing.png') });
    await page.keyboard.press('Escape');
    await page.getByRole('dialog', { name: 'Sign-out not finished' }).waitFor();
    await page.screenshot({ path: artifactPath('signout-failed.png') });
    await page.getByRole('button', { name: 'Try again' }).click();
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    await page.getByRole('heading', { name: 'Sign in to Sendrel' }).waitFor();
    // The web sign-out settled, and the shell's cookies of the cloud are gone with it.
    await waitUntil(async () => current.http.jar.size === 0);
    await waitUntil(async () => (await accountSets(service)).at(-1) === null);
    assert.deepEqual(await accountSets(service), [null, DEMO.email, null]);
  });
});

test('no secret reaches a stand-in’s output or the page console', async () => {
  // Besides the cookies the page's jar held: every code and token the cloud handed out.
  const { secrets: issued } = await cloud.control('GET', '/issued');
  assert.ok(issued.some((s) => s.startsWith('rt_')), 'tokens were issued');
  for (const secret of issued) secrets.add(secret);
  const text = [...outputs, cloud.output()].join('\n');
  assert.ok(text.includes('POST /api/auth/sign-in/email 200'), 'the cloud stand-in logged its requests');
  for (const secret of secrets) {
    if (!secret) continue;
    assert.equal(text.includes(secret), false, `a secret of ${secret.length} characters was found`);
  }
  assert.ok(secrets.size >= 5);
});

async function waitUntil(check, timeoutMs = 10_000) {
  const end = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > end) throw new Error('timed out waiting');
    await new Promise((r) => setTimeout(r, 50));
  }
}
