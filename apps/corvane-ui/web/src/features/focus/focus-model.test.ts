import { describe, expect, it } from 'vitest';
import { normaliseLink } from './link';
import { checkProfileName, isLinkTarget, summaryChips, withLaunch, withoutLaunch, withTimer, withWordometerReset } from './profile-model';

describe('links a profile opens', () => {
  it.each([
    ['  example.com ', { kind: 'link', link: 'https://example.com/' }],
    ['example.com/notes?x=1', { kind: 'link', link: 'https://example.com/notes?x=1' }],
    ['https://Example.COM/a b', { kind: 'link', link: 'https://example.com/a%20b' }],
    ['http://localhost:8080', { kind: 'link', link: 'http://localhost:8080/' }],
    ['http://localhost', { kind: 'link', link: 'http://localhost/' }],
    ['mailto:editor@example.com', { kind: 'link', link: 'mailto:editor@example.com' }],
    ['', { kind: 'empty' }],
    ['   ', { kind: 'empty' }],
    ['ftp://files.example.com', { kind: 'error', error: '"ftp:" links can’t be opened by a profile — use a web (https) or mailto link.' }],
    ['javascript:alert(1)', { kind: 'error', error: '"javascript:" links can’t be opened by a profile — use a web (https) or mailto link.' }],
    ['http://intranet', { kind: 'error', error: 'That doesn’t look like a web address yet.' }],
    ['notes', { kind: 'error', error: 'That doesn’t look like a valid link.' }],
    ['my site.com', { kind: 'error', error: 'That doesn’t look like a valid link.' }],
    ['example.c', { kind: 'error', error: 'That doesn’t look like a valid link.' }],
  ])('%j', (typed, expected) => {
    expect(normaliseLink(typed)).toEqual(expected);
  });

  it('tells links from application targets', () => {
    expect(['https://x.org', 'mailto:a@b.c', 'custom+app.v1:open', 'x://y'].map(isLinkTarget)).toEqual([true, true, true, true]);
    expect(['inkwell', '/usr/bin/inkwell --new', '1password:'].map(isLinkTarget)).toEqual([false, false, false]);
  });
});

describe('profile names', () => {
  it.each([
    ['  Morning pages  ', { ok: true, name: 'Morning pages' }],
    ['x'.repeat(60), { ok: true, name: 'x'.repeat(60) }],
    [` ${'x'.repeat(60)} `, { ok: true, name: 'x'.repeat(60) }],
    ['x'.repeat(61), { ok: false, error: 'Name must be 60 characters or fewer.' }],
    ['   ', { ok: false, error: 'Name must not be empty.' }],
  ])('%j', (typed, expected) => {
    expect(checkProfileName(typed)).toEqual(expected);
  });
});

describe('effects', () => {
  const base = { dnd: 'toggle' as const, timer: { duration_secs: 600 }, app_launches: [] };
  it.each([
    ['25.9', { duration_secs: 1500 }],
    [25.9, { duration_secs: 1500 }],
    ['1', { duration_secs: 60 }],
    ['0.5', undefined],
    ['0', undefined],
    ['-3', undefined],
    ['', undefined],
    ['abc', undefined],
    [Infinity, undefined],
  ])('a timer of %j minutes keeps %j', (typed, timer) => {
    const next = withTimer(base, typed);
    expect(next.timer).toEqual(timer);
    expect('timer' in next).toBe(timer !== undefined);
    expect(next.dnd).toBe('toggle');
  });

  it('adds a target once, removes it keeping the order, and sets the wordometer reset', () => {
    let e = withLaunch(withLaunch(withLaunch(base, 'inkwell'), 'https://example.com/'), 'tessarin');
    expect(withLaunch(e, 'inkwell')).toBe(e);
    e = withoutLaunch(e, 'https://example.com/');
    expect(e.app_launches).toEqual([{ target: 'inkwell' }, { target: 'tessarin' }]);
    expect(withWordometerReset(e, true).wordometer).toEqual({ reset: true, target: 0 });
    expect('wordometer' in withWordometerReset(withWordometerReset(e, true), false)).toBe(false);
  });

  it.each([
    [{ dnd: 'toggle', timer: { duration_secs: 1530 }, wordometer: { reset: true, target: 0 }, app_launches: [{ target: 'a' }] }, ['DND', 'Timer 26 min', 'Reset wordometer', 'Launch 1 app']],
    [{ timer: { duration_secs: 0 }, app_launches: [{ target: 'a' }, { target: 'b' }] }, ['Launch 2 apps']],
    [{}, []],
  ])('chips of %j', (effects, chips) => {
    expect(summaryChips(effects as never)).toEqual(chips);
  });
});
