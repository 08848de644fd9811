// The test build of the program in a real window under Xvfb, its HTTP plug-in sent to the cloud
// stand-in with a CA made for this run: a password sign-in through the real plug-in, and a
// browser sign-in that a second launch with the callback link completes. The desktop's opener
// is a stand-in script that records the URL. Then the host's standard error, the UI log and the
// stand-ins' output are searched for every secret used.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { artifactPath } from './lib/browser.mjs';
import { CLOUD_HOST, DEMO, startCloudStandIn } from './lib/cloud.mjs';
import { bin, eventually, privateProfile, screenshot, startDisplay, startProcess } from './lib/desktop.mjs';

let display;
let profile;
let cloud;
let service;
let env;
let scratch;
const secrets = new Set([DEMO.password]);
const outputs = [];

// Drives the page the way a user would: waits for the first landing, opens "/signin", and then
// either signs in with the password or starts the passkey sign-in; reports each stage.
const DRIVER = (mode, email, password) => `(async () => {
  const host = window.__CORVANE_HOST__;
  if (!host || host.windowLabel !== 'main') return;
  const report = (stage, extra = {}) => host.invoke('probe_report', {report: {stage, hash: location.hash, ...extra}});
  const until = async (check, ms = 30000) => {
    const end = Date.now() + ms;
    while (!check()) { if (Date.now() > end) return false; await new Promise((r) => setTimeout(r, 50)); }
    return true;
  };
  const type = (input, value) => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    setter.call(input, value);
    input.dispatchEvent(new Event('input', {bubbles: true}));
  };
  // Only the page's own controls: the frame's header has a "Sign in" button too.
  const button = (name) => [...document.querySelectorAll('[data-testid="signin-page"] button')].find((b) => b.textContent.trim() === name);
  if (!(await until(() => location.hash === '#/home'))) return report('no-landing');
  location.hash = '#/signin';
  if (!(await until(() => button('Sign in')))) return report('no-form');
  if (${JSON.stringify(mode)} === 'password') {
    type(document.querySelector('[data-testid="signin-page"] input[type=email]'), ${JSON.stringify(email)});
    type(document.querySelector('[data-testid="signin-page"] input[type=password]'), ${JSON.stringify(password)});
    await until(() => !button('Sign in').disabled);
    button('Sign in').click();
  } else {
    if (!(await until(() => button('Use a passkey')))) return report('no-passkey');
    button('Use a passkey').click();
    await until(() => document.body.textContent.includes('Waiting for your browser'));
    await report('waiting');
  }
  const done = await until(() => location.hash === '#/account' && document.querySelector('.sendrel-settings-shell'), 60000);
  const logs = await host.invoke('ui_logs_tail', {maxLines: 1000}).catch((e) => String(e));
  await report(done ? 'signed-in' : 'stuck', {logs: JSON.stringify(logs), text: done ? '' : document.body.textContent.slice(0, 300)});
})();`;

before(async () => {
  display = await startDisplay();
  profile = privateProfile();
  scratch = mkdtempSync(path.join(tmpdir(), 'corvane-host-cloud-'));
  // The captured opener: the plug-in runs "xdg-open URL" through PATH.
  writeFileSync(path.join(scratch, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> "${scratch}/opened"\n`);
  chmodSync(path.join(scratch, 'xdg-open'), 0o755);
  env = { ...profile.env, DISPLAY: display.display, PATH: `${scratch}:${process.env.PATH}` };
  cloud = await startCloudStandIn();
  service = startProcess(bin('quillmoor-corvaned'), ['--no-device', '--control-port', '0', ...cloud.serviceArgs()], env);
  service.ready = JSON.parse(await service.line((l) => l.startsWith('{')));
});

after(async () => {
  await service?.stop();
  await cloud?.close();
  await display?.stop();
  await profile?.remove();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

async function serviceState() {
  const res = await fetch(`http://127.0.0.1:${service.ready.control_port}/state`);
  return (await res.json()).sendrel;
}

function hostArgs(...rest) {
  return ['--http-ca', cloud.ca, '--http-connect-to', `${CLOUD_HOST}:443:127.0.0.1:${cloud.port}`, ...rest];
}

function startHost(mode, ...args) {
  const script = path.join(scratch, `${mode}.js`);
  writeFileSync(script, DRIVER(mode, DEMO.email, DEMO.password));
  return startProcess(bin('corvane-with-standins'), hostArgs('--page-script', script, ...args), env);
}

async function stage(host, name) {
  const line = await host.line((l) => l.startsWith('{') && JSON.parse(l).stage === name, 60000).catch((error) => {
    throw new Error(`${error.message}\n${host.lines.join('\n')}\n${host.errors.join('\n')}`);
  });
  return JSON.parse(line);
}

test('a password sign-in through the real HTTP plug-in', async () => {
  const host = startHost('password');
  try {
    const done = await stage(host, 'signed-in');
    assert.equal(done.hash, '#/account');
    await screenshot(display.display, artifactPath('host-cloud-account.png'));
    assert.equal((await serviceState()).signed_in, true);
    outputs.push(done.logs);
  } finally {
    await host.stop();
    outputs.push(host.errors.join('\n'), host.lines.join('\n'));
  }
});

test('a second launch with the callback link ends a browser sign-in', async () => {
  await fetch(`http://127.0.0.1:${service.ready.control_port}/sendrel/sign-out`, { method: 'POST' });
  assert.equal((await serviceState()).signed_in, false);
  const host = startHost('passkey');
  try {
    await stage(host, 'waiting');
    const opened = await eventually(() => existsSync(path.join(scratch, 'opened')) && readFileSync(path.join(scratch, 'opened'), 'utf8').trim(), { what: 'the opened URL' });
    const url = new URL(opened.split('\n').at(-1));
    assert.equal(url.host, CLOUD_HOST);
    const grantState = url.searchParams.get('state');
    secrets.add(grantState);
    const { redirect_to: callback } = await cloud.control('POST', '/grants/approve', { state: grantState });
    secrets.add(new URL(callback).searchParams.get('code'));
    const second = startProcess(bin('corvane-with-standins'), hostArgs(callback), env);
    const { code } = await second.exited;
    assert.equal(code, 0);
    outputs.push(second.errors.join('\n'), second.lines.join('\n'));
    const done = await stage(host, 'signed-in');
    assert.equal(done.hash, '#/account');
    outputs.push(done.logs);
    assert.equal((await serviceState()).signed_in, true);
  } finally {
    await host.stop();
    outputs.push(host.errors.join('\n'), host.lines.join('\n'));
  }
});

test('no secret reaches the host’s standard error, the UI log or the stand-ins’ output', async () => {
  // Besides those the test saw: every cookie, code and token the cloud handed out.
  const { secrets: issued } = await cloud.control('GET', '/issued');
  assert.ok(issued.some((s) => s.startsWith('rt_')) && issued.some((s) => s.startsWith('sid_')), 'tokens and a cookie session were issued');
  for (const secret of issued) secrets.add(secret);
  const text = [...outputs, service.errors.join('\n'), service.lines.join('\n'), cloud.output()].join('\n');
  assert.ok(text.includes('POST /api/v1/auth/authorize/approve 200'), 'the cloud stand-in logged its requests');
  for (const secret of secrets) {
    assert.ok(secret);
    assert.equal(text.includes(secret), false, `a secret of ${secret.length} characters was found`);
  }
});
