// Start-up failures of the host program end the process with their message and code, before
// any window: the per-user folders cannot be resolved, or the install identifier cannot be kept.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { bin, privateProfile } from './lib/desktop.mjs';

function runHost(env, prefix = []) {
  const command = [...prefix, bin('corvane')];
  const result = spawnSync(command[0], command.slice(1), { env, encoding: 'utf8', timeout: 20000 });
  return { code: result.status, stderr: result.stderr };
}

test('an install identifier that cannot be kept ends start-up with its message', async () => {
  const cases = [
    ['install-id is a folder', (p) => mkdirSync(path.join(p.settingsDir, 'install-id'), { recursive: true })],
    ['the settings folder is blocked by a file', (p) => {
      mkdirSync(path.dirname(p.settingsDir), { recursive: true });
      writeFileSync(p.settingsDir, 'not a folder');
    }],
  ];
  for (const [name, arrange] of cases) {
    const profile = privateProfile();
    try {
      arrange(profile);
      const { code, stderr } = runHost({ PATH: process.env.PATH, ...profile.env });
      assert.equal(code, 1, `${name}: ${stderr}`);
      const lines = stderr.split('\n').filter((l) => l.startsWith('could not'));
      assert.equal(lines.length, 1, `${name}: ${stderr}`);
      assert.match(lines[0], /^could not load\/create install id: (Io|Paths\(Io)\(.+\)$/, name);
    } finally {
      await profile.remove();
    }
  }
});

test('per-user folders that cannot be resolved end start-up with their message',
  { skip: process.getuid?.() !== 0 && 'needs root to run as a user without a passwd entry' }, () => {
    // A user with no passwd entry and no HOME has no profile folder to derive the folders from.
    const { code, stderr } = runHost({ PATH: process.env.PATH },
      ['setpriv', '--reuid=64999', '--regid=64999', '--clear-groups']);
    assert.equal(code, 1, stderr);
    assert.equal(stderr.trim().split('\n').at(-1),
      'could not resolve per-user paths: UnknownHome');
  });
