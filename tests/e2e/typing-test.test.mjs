// The typing test in the built user interface, against the service stand-in and a scripted host
// bridge, on the page's own clock: a whole test with a corrected slip, the history it lands in,
// restarting and pausing, posting to the profile through the cloud stand-in, and the share card
// and its outcomes on Linux and on a scripted Windows. Screenshots go to the artifacts folder.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { artifactPath, launchBrowser, pngPixels, seriousViolations } from './lib/browser.mjs';
import { DEMO, httpPlugin, startCloudStandIn } from './lib/cloud.mjs';
import { installScriptedBridge, startServiceStandIn, startStaticServer, watchCsp } from './lib/ui-fixture.mjs';

let browser;
let site;

before(async () => {
  site = await startStaticServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await site?.close();
});

const LINUX_UA = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)';
const WINDOWS_UA = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/605.1.15 (KHTML, like Gecko)';

async function openTest({ userAgent = LINUX_UA, commands = {}, cloud = null } = {}) {
  const service = await startServiceStandIn({ device: false, args: cloud ? cloud.serviceArgs() : [] });
  const context = await browser.newContext({ viewport: { width: 1280, height: 1000 }, userAgent });
  const page = await context.newPage();
  const refusals = watchCsp(page);
  await page.clock.install({ time: new Date('2026-03-03T14:05:00Z') });
  const http = cloud ? httpPlugin(cloud) : null;
  await installScriptedBridge(page, {
    wsUrl: service.url,
    commands: { 'plugin:app|version': '1.0.1', internal_build: false, get_onboarding_complete: true, host_os: 'linux', 'plugin:deep-link|get_current': null, ...commands },
    ...(http ? { relay: http.relay, relayed: http.relayed } : {}),
  });
  await page.goto(`${site.origin}/`);
  await page.waitForFunction(() => window.location.hash === '#/home' || window.location.hash === '#/overview', null, { timeout: 20_000 });
  if (cloud) {
    await page.evaluate(() => (window.location.hash = '#/signin'));
    const form = page.getByTestId('signin-page');
    await form.getByLabel('Email').fill(DEMO.email);
    await form.getByLabel('Password').fill(DEMO.password);
    await form.getByRole('button', { name: 'Sign in', exact: true }).click();
    await page.waitForFunction(() => window.location.hash === '#/account', null, { timeout: 20_000 });
  }
  await page.evaluate(() => (window.location.hash = '#/typing-test'));
  const content = page.getByTestId('typing-test-page');
  await content.waitFor();
  // the stored settings have been read once the length shows as chosen
  await content.getByRole('radio', { name: '1 min' }).and(page.locator('[aria-checked="true"]')).waitFor();
  return {
    page,
    content,
    service,
    refusals,
    opened: http?.opened ?? [],
    hostCalls: (command) => page.evaluate((c) => window.__hostCalls.filter((x) => x.command === c).map((x) => x.args), command),
    async close() {
      await context.close();
      await service.close();
    },
  };
}

async function passageWords(content) {
  return (await content.getByRole('group', { name: 'Passage' }).textContent()).trim().split(/\s+/);
}

/** A 30 s test: the first word with a slip that is corrected, then `count` more words, a second each. */
async function typeThirtySeconds(app, count = 8) {
  const { page, content } = app;
  await content.getByRole('radio', { name: '30 s' }).click();
  const words = await passageWords(content);
  await page.keyboard.type(`${words[0]}x`);
  await page.keyboard.press('Space');
  await content.getByText('One slip. Backspace to correct it. The needle shows the last ten seconds.').waitFor();
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Space');
  for (const word of words.slice(1, 1 + count)) {
    await page.clock.runFor(1000);
    await page.keyboard.type(word);
    await page.keyboard.press('Space');
  }
  return words;
}

describe('typing test', () => {
  test('a 30 s test with a corrected slip shows the scorecard and lands in the history', async () => {
    const app = await openTest();
    try {
      const { page, content, service } = app;
      await content.getByText('Start typing to begin. Backspace corrects a word. The test ends when the minute does.').waitFor();
      await page.screenshot({ path: artifactPath('typing-test-ready.png') });
      assert.deepEqual(await seriousViolations(page), []);

      await typeThirtySeconds(app);
      await content.getByText('In progress.', { exact: true }).waitFor();
      await page.screenshot({ path: artifactPath('typing-test-running.png') });
      assert.match(await content.getByTestId('typing-test-status').textContent(), /WORDS9 \/ \d+/);

      await page.clock.runFor(30_000);
      const card = content.getByTestId('typing-test-scorecard');
      await card.waitFor();
      await content.getByText(/^Finished\. Thirty seconds, Tuesday 3 March at \d\d:\d\d\.$/).waitFor();
      assert.match(await content.getByTestId('typing-test-cell-accuracy').textContent(), /1 miss · 2 corrections/);
      await content.getByTestId('typing-test-cell-average').getByText('first result at this length').waitFor();
      await page.screenshot({ path: artifactPath('typing-test-finished.png'), fullPage: true });
      assert.deepEqual(await seriousViolations(page), []);

      let history = [];
      for (let i = 0; i < 100 && history.length === 0; i += 1) {
        history = (await service.control('GET', '/state')).preferences?.value?.typing_test?.history ?? [];
        if (history.length === 0) await new Promise((r) => setTimeout(r, 100));
      }
      assert.equal(history.length, 1);
      assert.equal(history[0].duration_s, 30);
      assert.equal(history[0].words, 9);
      assert.equal(history[0].misses, 1);
      assert.equal(history[0].corrections, 2);
      assert.ok(Number.isInteger(history[0].finished_at_ms));
      assert.deepEqual(app.refusals, []);
    } finally {
      await app.close();
    }
  });

  test('Escape restarts and losing the window pauses until it comes back', async () => {
    const app = await openTest();
    try {
      const { page, content } = app;
      const words = await passageWords(content);
      await page.keyboard.type(words[0]);
      await content.getByText('In progress.', { exact: true }).waitFor();
      await page.evaluate(() => window.dispatchEvent(new Event('blur')));
      await content.getByText('Paused. Click to continue.').waitFor();
      await page.clock.runFor(5000);
      assert.match(await content.getByTestId('typing-test-status').textContent(), /LEFT1:00/);
      await content.getByRole('group', { name: 'Passage' }).click();
      await content.getByText('Paused. Click to continue.').waitFor({ state: 'detached' });
      await page.keyboard.press('Escape');
      await content.getByText(/^One minute on any keyboard\./).waitFor();
    } finally {
      await app.close();
    }
  });
});

describe('posting to the profile', () => {
  test('signed in, a post shows "Posted" and its toast, and the result reaches the cloud', async () => {
    const cloud = await startCloudStandIn();
    let app = null;
    try {
      await cloud.control('POST', '/methods', { methods: ['profile', 'typing_tests.post', 'typing_tests.get'] });
      await cloud.control('POST', '/account', { is_public: true });
      app = await openTest({ cloud });
      const { page, content } = app;
      await typeThirtySeconds(app, 4);
      await page.clock.runFor(30_000);
      await content.getByTestId('typing-test-scorecard').waitFor();
      const post = content.getByRole('button', { name: 'Post to profile' });
      await post.and(page.locator(':enabled')).waitFor();
      await post.click();
      await content.getByRole('button', { name: 'Posted' }).and(page.locator(':disabled')).waitFor();
      const toast = page.getByTestId('toast').filter({ hasText: 'Posted to your profile' });
      await toast.waitFor();
      await toast.getByRole('button', { name: 'View profile' }).click();
      assert.deepEqual(app.opened, ['https://sendrel.com/@ada']);

      const { typing_tests: posted } = await cloud.control('GET', '/state');
      assert.equal(posted.length, 1);
      assert.equal(posted[0].account, DEMO.email);
      const { body } = posted[0];
      assert.deepEqual([body.duration_s, body.words, body.misses, body.corrections, body.device_family], [30, 5, 1, 2, null]);
      assert.ok([body.average_wpm, body.peak_wpm, body.accuracy_pct].every(Number.isInteger), JSON.stringify(body));
      assert.equal(body.finished_at, new Date(Date.parse(body.finished_at)).toISOString());
    } finally {
      await app?.close();
      await cloud.close();
    }
  });
});

describe('sharing a result', () => {
  test('on Linux the card is saved to Downloads and revealed; it is a 2400×1260 PNG with the needle at the average', async () => {
    const app = await openTest({ commands: { write_share_image: '/home/u/Downloads/typing-test-2026-03-03-140531.png' } });
    try {
      const { page, content } = app;
      await typeThirtySeconds(app, 12);
      await page.clock.runFor(30_000);
      await content.getByTestId('typing-test-scorecard').waitFor();
      const average = Number((await content.getByTestId('typing-test-cell-average').textContent()).match(/(\d+) wpm/)[1]);
      await content.getByRole('button', { name: 'Share' }).click();
      await content.getByRole('button', { name: 'Saved to Downloads' }).waitFor();
      const [write] = await app.hostCalls('write_share_image');
      assert.equal(write.stem, 'typing-test');
      assert.equal(write.destination, 'downloads');
      assert.deepEqual(await app.hostCalls('plugin:opener|reveal_item_in_dir'), [{ path: '/home/u/Downloads/typing-test-2026-03-03-140531.png' }]);
      const png = Buffer.from(write.pngBase64, 'base64');
      writeFileSync(artifactPath('typing-test-share-card.png'), png);
      assert.equal(png.subarray(1, 4).toString(), 'PNG');
      assert.equal(png.readUInt32BE(16), 2400);
      assert.equal(png.readUInt32BE(20), 1260);

      // Pixels: the base colour at a corner, the needle colour along the average's angle.
      const angle = ((Math.min(150, average) - 75) * 0.976 * Math.PI) / 180;
      const [px, py] = [2 * (416 + 150 * Math.sin(angle)), 2 * (440 - 150 * Math.cos(angle))];
      const pixels = await pngPixels(page, write.pngBase64, [[4, 4], [px, py]]);
      assert.deepEqual(pixels[0].slice(0, 3), [255, 255, 255]);
      const [r, g, b] = pixels[1];
      assert.ok(r > 170 && g < 90 && b < 90, `needle pixel ${pixels[1]} at ${px},${py}`);

      await page.clock.runFor(2600);
      await content.getByRole('button', { name: 'Share' }).waitFor();
    } finally {
      await app.close();
    }
  });

  test('on a scripted Windows a cancelled sheet shows no label and a failing write copies the text', async () => {
    const app = await openTest({
      userAgent: WINDOWS_UA,
      commands: { write_share_image: 'C:\\cache\\share\\typing-test-2026-03-03-140531.png', show_share_sheet: { reject: 'share cancelled by the user' } },
    });
    try {
      const { page, content } = app;
      await typeThirtySeconds(app, 3);
      await page.clock.runFor(30_000);
      await content.getByTestId('typing-test-scorecard').waitFor();
      await content.getByRole('button', { name: 'Share' }).click();
      for (let i = 0; i < 50 && (await app.hostCalls('show_share_sheet')).length === 0; i += 1) await new Promise((r) => setTimeout(r, 100));
      assert.deepEqual(await app.hostCalls('show_share_sheet'), [{ path: 'C:\\cache\\share\\typing-test-2026-03-03-140531.png', title: 'Typing test result' }]);
      assert.equal((await app.hostCalls('write_share_image'))[0].destination, 'cache');
      await content.getByRole('button', { name: 'Share' }).and(page.locator(':enabled')).waitFor();
      assert.equal(await app.hostCalls('plugin:clipboard-manager|write_text').then((c) => c.length), 0);

      await page.evaluate(() => {
        const host = window.__CORVANE_HOST__;
        const inner = host.invoke.bind(host);
        host.invoke = async (command, args) => (command === 'write_share_image' ? Promise.reject('disk full') : inner(command, args));
      });
      await content.getByRole('button', { name: 'Share' }).click();
      await content.getByRole('button', { name: 'Copied' }).waitFor();
      const [copied] = await app.hostCalls('plugin:clipboard-manager|write_text');
      assert.match(copied.text, /^I just typed \d+ wpm — thirty seconds typing test, \d+ wpm peak, \d+% accuracy\. Quillmoor Corvane · https:\/\/quillmoor\.com\/$/);
    } finally {
      await app.close();
    }
  });
});
