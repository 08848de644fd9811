// Sharing a typing-test card from the real window (WebKitGTK under Xvfb with openbox): the web view
// takes the save-and-reveal path, the card lands in the Downloads folder that user-dirs.dirs names,
// as a 2400×1260 PNG, the folder is handed to the opener, and the button says "Saved to Downloads".
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { artifactPath } from './lib/browser.mjs';
import { bin, eventually, privateProfile, screenshot, startDisplay, startProcess } from './lib/desktop.mjs';

let display;
let profile;
let service;
let env;
let opened;

before(async () => {
  display = await startDisplay();
  profile = privateProfile();
  // A Downloads folder of another name, so only the user-dirs entry can lead there.
  writeFileSync(path.join(profile.env.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Fetched"\n');
  mkdirSync(path.join(profile.env.HOME, 'Fetched'));
  // The captured opener: the plug-in runs "xdg-open FOLDER" through PATH.
  const tools = path.join(profile.root, 'tools');
  mkdirSync(tools);
  opened = path.join(profile.root, 'opened');
  writeFileSync(path.join(tools, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> "${opened}"\n`);
  chmodSync(path.join(tools, 'xdg-open'), 0o755);
  env = { ...profile.env, DISPLAY: display.display, PATH: `${tools}:${process.env.PATH}` };
  service = startProcess(bin('quillmoor-corvaned'), ['--no-device', '--control-port', '0'], env);
  await service.line((l) => l.startsWith('{'));
});

after(async () => {
  await service?.stop();
  await display?.stop();
  await profile?.remove();
});

test('Share in the web view saves a 2400×1260 card to the user-dirs Downloads and reveals it', async () => {
  const host = startProcess(bin('corvane-probe'), ['--share-probe'], env);
  try {
    const report = JSON.parse(await host.line((l) => l.startsWith('{"') && 'share' in JSON.parse(l), 120_000));
    await screenshot(display.display, artifactPath('host-typing-test-share.png'));
    assert.doesNotMatch(report.user_agent, /windows|mac/i);
    assert.equal(report.share, 'Saved to Downloads');

    const downloads = path.join(profile.env.HOME, 'Fetched');
    const cards = readdirSync(downloads);
    assert.equal(cards.length, 1, cards.join(', '));
    assert.match(cards[0], /^typing-test-\d{4}-\d{2}-\d{2}-\d{6}\.png$/);
    const png = readFileSync(path.join(downloads, cards[0]));
    writeFileSync(artifactPath('host-typing-test-share-card.png'), png);
    assert.equal(png.subarray(0, 8).toString('hex'), '89504e470d0a1a0a');
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [2400, 1260]);
    await eventually(() => existsSync(opened), { what: 'the opener' });
    assert.deepEqual(readFileSync(opened, 'utf8').trim().split('\n'), [downloads]);
  } finally {
    await host.stop();
  }
});
