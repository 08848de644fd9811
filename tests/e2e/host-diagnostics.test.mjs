// The test build of the program in a real window under Xvfb, its HTTP plug-in sent to the
// back-office stand-in with a CA made for this run: a problem report sent from the diagnostics
// page reaches the stand-in through the real plug-in, with this installation's id.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { artifactPath } from './lib/browser.mjs';
import { BACK_OFFICE_HOST, startBackOfficeStandIn } from './lib/cloud.mjs';
import { bin, privateProfile, screenshot, startDisplay, startProcess } from './lib/desktop.mjs';

let display;
let profile;
let backOffice;
let service;
let env;
let scratch;

// Opens "/diagnostics", fills the report form as a user would, sends it and reports the outcome
// with the install id the host answers.
const DRIVER = `(async () => {
  const host = window.__CORVANE_HOST__;
  if (!host || host.windowLabel !== 'main') return;
  const report = (stage, extra = {}) => host.invoke('probe_report', {report: {stage, hash: location.hash, ...extra}});
  const until = async (check, ms = 30000) => {
    const end = Date.now() + ms;
    while (!check()) { if (Date.now() > end) return false; await new Promise((r) => setTimeout(r, 50)); }
    return true;
  };
  const type = (element, value) => {
    const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(element), 'value').set;
    setter.call(element, value);
    element.dispatchEvent(new Event('input', {bubbles: true}));
  };
  const card = () => document.querySelector('[data-testid="report-card"]');
  const button = (name) => [...(card()?.querySelectorAll('button') ?? [])].find((b) => b.textContent.trim() === name);
  if (!(await until(() => location.hash === '#/home'))) return report('no-landing');
  location.hash = '#/diagnostics';
  if (!(await until(() => button('Send to support')))) return report('no-form');
  type(card().querySelector('textarea'), 'The knob skips steps.');
  type(card().querySelector('input[type=email]'), 'ada@example.com');
  if (!(await until(() => !button('Send to support').disabled))) return report('not-enabled');
  button('Send to support').click();
  const sent = await until(() => (card()?.textContent ?? '').includes('Report sent.'), 60000);
  const installId = await host.invoke('get_install_id').catch((e) => String(e));
  await report(sent ? 'sent' : 'stuck', {installId, text: (card()?.textContent ?? '').slice(0, 400)});
})();`;

before(async () => {
  display = await startDisplay();
  profile = privateProfile();
  scratch = mkdtempSync(path.join(tmpdir(), 'corvane-host-diagnostics-'));
  env = { ...profile.env, DISPLAY: display.display };
  backOffice = await startBackOfficeStandIn();
  service = startProcess(bin('quillmoor-corvaned'), ['--no-device', '--control-port', '0'], env);
  service.ready = JSON.parse(await service.line((l) => l.startsWith('{')));
});

after(async () => {
  await service?.stop();
  await backOffice?.close();
  await display?.stop();
  await profile?.remove();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

test('"Send to support" in the real program reaches the back office with the install id', async () => {
  const script = path.join(scratch, 'send.js');
  writeFileSync(script, DRIVER);
  const host = startProcess(
    bin('corvane-with-standins'),
    ['--http-ca', backOffice.ca, '--http-connect-to', `${BACK_OFFICE_HOST}:443:127.0.0.1:${backOffice.port}`, '--page-script', script],
    env,
  );
  try {
    const line = await host.line((l) => l.startsWith('{') && 'stage' in JSON.parse(l), 90000).catch((error) => {
      throw new Error(`${error.message}\n${host.lines.join('\n')}\n${host.errors.join('\n')}`);
    });
    const done = JSON.parse(line);
    assert.equal(done.stage, 'sent', JSON.stringify(done));
    assert.match(done.text, /Report sent\. Ticket #1042\./);
    await screenshot(display.display, artifactPath('host-diagnostics-report-sent.png'));
    const { reports } = await backOffice.control('GET', '/state');
    assert.equal(reports.length, 1);
    assert.match(done.installId, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.equal(reports[0].install_id, done.installId);
    assert.deepEqual([reports[0].description, reports[0].email, reports[0].app_version, reports[0].os], ['The knob skips steps.', 'ada@example.com', '1.0.1', 'linux']);
    assert.match(reports[0].report_text, /^── Quillmoor Corvane problem report ──\n/);
  } finally {
    await host.stop();
  }
});
