import { describe, expect, it, vi } from 'vitest';
import { activityOf, draftLink, groupPushes, groupWords, resolvedReconnect, showsOlder, type ActivityItem } from './activity';
import { createSettingsWriter, RETRY_READ_MS, type SettingsRecord } from './settings-writer';
import { connectionsDiffer, guidanceFor, listedServices, offeredTargets, serviceOf, type Connections } from './services';

/** A cloud whose answers the test releases one by one. */
function manualCloud() {
  const writes: { record: SettingsRecord; settle(ok: boolean, answer?: SettingsRecord): void }[] = [];
  const reads: { settle(answer: SettingsRecord | null | Error): void }[] = [];
  const api = {
    write: (record: SettingsRecord) =>
      new Promise<unknown>((resolve, reject) => writes.push({ record, settle: (ok, answer) => (ok ? resolve(answer ?? record) : reject(Object.assign(new Error('refused'), { status: 400 }))) })),
    read: () => new Promise<SettingsRecord | null>((resolve, reject) => reads.push({ settle: (a) => (a instanceof Error ? reject(a) : resolve(a)) })),
  };
  return { api, writes, reads };
}
const flush = () => new Promise((r) => setTimeout(r, 0));
const START = { currently_active: 'simple', simple: { service: null, format: null } };

async function loaded() {
  const cloud = manualCloud();
  const timers = { set: vi.fn((fn: () => void) => fn), clear: vi.fn() };
  const writer = createSettingsWriter(cloud.api, timers);
  const load = writer.load();
  cloud.reads.shift()!.settle(START);
  await load;
  return { ...cloud, writer, timers };
}

describe('settings writer', () => {
  it('two quick mode changes: the first answer does not undo the second, only the second is the newest', async () => {
    const { writer, writes } = await loaded();
    const first = writer.submit({ currently_active: 'advanced' });
    const second = writer.submit({ currently_active: 'simple' });
    expect(writer.view().shown['currently_active']).toBe('simple');
    await flush();
    expect(writes).toHaveLength(1);
    writes.shift()!.settle(true);
    expect(await first).toMatchObject({ ok: true, newest: false });
    expect(writer.view().shown['currently_active']).toBe('simple');
    await flush();
    // The second record is built when it starts, from the first's answer.
    expect(writes[0]!.record['currently_active']).toBe('simple');
    writes.shift()!.settle(true);
    expect(await second).toMatchObject({ ok: true, newest: true });
    expect(writer.view()).toMatchObject({ busy: false, shown: { currently_active: 'simple' } });
  });

  it('the middle of three writes failing: the third record carries the first but not the second', async () => {
    const { writer, writes } = await loaded();
    const outcomes = [writer.submit({ currently_active: 'advanced' }), writer.submit({ simple: { service: 'dropbox', format: 'docx' } }), writer.submit({ advanced: { a: null, b: null, c: null } })];
    await flush();
    writes.shift()!.settle(true);
    await flush();
    writes.shift()!.settle(false);
    await flush();
    expect(writes[0]!.record).toEqual({ currently_active: 'advanced', simple: START.simple, advanced: { a: null, b: null, c: null } });
    writes.shift()!.settle(true);
    expect((await Promise.all(outcomes)).map((o) => [o.ok, o.newest])).toEqual([
      [true, false],
      [false, false],
      [true, true],
    ]);
    expect(writer.view().shown).toEqual({ currently_active: 'advanced', simple: START.simple, advanced: { a: null, b: null, c: null } });
  });

  it('a read that started before a write and answers after it is dropped and repeated; a failed repeat retries once after 5 s', async () => {
    const { writer, writes, reads, timers } = await loaded();
    const stale = writer.reread();
    const write = writer.submit({ currently_active: 'advanced' });
    reads.shift()!.settle({ ...START, currently_active: 'simple' });
    expect(await stale).toBe(false);
    await flush();
    writes.shift()!.settle(true);
    await write;
    expect(writer.view().shown['currently_active']).toBe('advanced');
    // Deferred until the write ended, then repeated.
    expect(reads).toHaveLength(1);
    reads.shift()!.settle(new Error('offline'));
    await flush();
    expect(writer.view().unverified).toBe(true);
    expect(timers.set).toHaveBeenCalledWith(expect.any(Function), RETRY_READ_MS);
    (timers.set.mock.calls[0]![0] as () => void)();
    reads.shift()!.settle({ ...START, currently_active: 'advanced', extra: 1 });
    await flush();
    expect(writer.view()).toMatchObject({ unverified: false, shown: { currently_active: 'advanced', extra: 1 } });
  });

  it('the settings missing read as not-found', async () => {
    const cloud = manualCloud();
    const writer = createSettingsWriter(cloud.api);
    const load = writer.load();
    cloud.reads.shift()!.settle(null);
    await load;
    expect(writer.view().load).toBe('not-found');
  });
});

const dropbox = serviceOf('dropbox');
describe('services', () => {
  it.each([
    ['invalid_service_credentials', 'Your Dropbox connection was revoked. Disconnect and connect again to resume syncing.', true, true, false, null],
    ['no_credential', 'Sendrel has no Dropbox connection on file. Connect Dropbox to resume syncing.', true, true, false, null],
    ['permissions_error', 'Dropbox blocked the upload due to a permission error. Contact your account administrator or use another account.', true, true, false, null],
    ['no_connection_to_service', 'Lost connection to Dropbox. The Sendrel folder may have been deleted; re-add Dropbox to resume syncing.', true, false, true, null],
    ['storage_is_full', 'Your Dropbox storage is full. Free up space and re-sync.', false, true, false, 'Go to Dropbox'],
    ['rate_limited', 'Something went wrong with the latest sync. Try syncing again.', false, true, false, null],
  ])('%s', (code, text, reconnect, disconnect, remove, goTo) => {
    const g = guidanceFor(code, dropbox);
    expect([g.text, g.reconnect, g.disconnect, g.remove, g.goTo?.label ?? null]).toEqual([text, reconnect, disconnect, remove, goTo]);
  });

  it('an unknown code is an error; WebDAV is offered only when connected or already in use', () => {
    expect(() => serviceOf('box')).toThrow('Unknown cloud-sync service code: box');
    const none: Connections = { connections: [], reconnect_required: [] };
    const webdav: Connections = { connections: [{ service: 'webdav', connected_as: 'ada', sync_details: null }], reconnect_required: [] };
    const codes = (s: { code: string }[]) => s.map((x) => x.code);
    expect(codes(offeredTargets(none, 'simple', true))).toEqual(['dropbox', 'google', 'evernote', 'microsoft']);
    expect(codes(offeredTargets(none, 'advanced', true))).toContain('webdav');
    expect(codes(offeredTargets(webdav, 'simple', false))).toContain('webdav');
    expect(codes(listedServices({ connections: [], reconnect_required: ['google'] }, false))).toEqual(['google']);
    expect(codes(listedServices(none, true))).toEqual(['dropbox', 'google', 'evernote', 'microsoft']);
  });

  it('a reload differs only in what the rows draw', () => {
    const list = (last: string, extra: object = {}): Connections => ({
      connections: [{ service: 'dropbox', connected_as: 'ada', sync_details: { last_sync_at: last, last_errors: [], next_retry_at: '2026-01-01T00:00:00Z', ...extra } }],
      reconnect_required: [],
    });
    expect(connectionsDiffer(list('a'), list('a', { next_retry_at: 'later' }))).toBe(false);
    expect(connectionsDiffer(list('a'), list('b'))).toBe(true);
    expect(connectionsDiffer(list('a'), list('a', { last_errors: [{ code: 'storage_is_full', happened_at: 'x', requires_action_from_user: true }] }))).toBe(true);
  });
});

const push = (i: number, slug: string, service = 'google'): ActivityItem => ({
  id: `p${i}`, service, kind: 'push.success', status: 'synced', message: 'Synced', at: `2026-12-19T10:${String(59 - i).padStart(2, '0')}:00Z`, docSlug: slug, docTitle: slug === 'd4' ? '  ' : slug === 'd3' ? null : `Draft ${slug}`, cta: null,
});

describe('activity', () => {
  it('ten pushes to Google Drive for four drafts make one group: three links, one more, ten syncs', () => {
    const items = ['d1', 'd2', 'd1', 'd3', 'd4', 'd2', 'd1', 'd1', 'd3', 'd2'].map((s, i) => push(i, s));
    const entries = groupPushes([...items, { ...push(10, 'd9', 'dropbox') }]);
    expect(entries.map((e) => e.kind)).toEqual(['group', 'item']);
    const words = groupWords(entries[0] as Extract<(typeof entries)[0], { kind: 'group' }>, 'Google Drive');
    expect(words).toEqual({ heading: 'Synced 4 drafts to Google Drive', shown: [{ slug: 'd1', title: 'Draft d1' }, { slug: 'd2', title: 'Draft d2' }, { slug: 'd3', title: null }], more: ' +1 more', syncs: ' · 10 syncs' });
  });

  it('draft links, resolved reconnects and the older-activity offer', () => {
    expect([draftLink('a b/ç', null), draftLink('x', '  '), draftLink('x', ' Title ')].map((l) => [l.text, l.url])).toEqual([
      ['a b/ç', 'https://api.sendrel.com/drafts/a%20b%2F%C3%A7'],
      ['Untitled draft', 'https://api.sendrel.com/drafts/x'],
      ['Title', 'https://api.sendrel.com/drafts/x'],
    ]);
    const [item] = activityOf({ items: [{ id: 'r', service: 'dropbox', kind: 'push.failed', status: 'failed', message: 'Reconnect', at: '2026-12-19T09:00:00Z', docSlug: null, docTitle: null, cta: { type: 'reconnect', label: 'Reconnect', url: null } }] });
    const list = (last: string, needs = false): Connections => ({
      connections: [{ service: 'dropbox', connected_as: 'ada', sync_details: { last_sync_at: last, last_errors: [{ code: 'x', happened_at: last, requires_action_from_user: needs }] } }],
      reconnect_required: [],
    });
    expect(resolvedReconnect(item!, list('2026-12-19T10:00:00Z'), 'Dropbox')).toMatchObject({ status: 'info', message: 'Your Dropbox connection was interrupted. It has since been reconnected.', cta: null });
    expect(resolvedReconnect(item!, list('2026-12-19T08:00:00Z'), 'Dropbox').cta?.type).toBe('reconnect');
    expect(resolvedReconnect(item!, list('2026-12-19T10:00:00Z', true), 'Dropbox').cta?.type).toBe('reconnect');
    expect([showsOlder(50, 50), showsOlder(100, 99), showsOlder(500, 500)]).toEqual([true, false, false]);
  });
});
