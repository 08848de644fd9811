import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DeviceRecord } from '../../../app/daemon-seam';
import { RpcError } from '../../../daemon/errors';
import { DraftBodyReader } from './draft-body-reader';
import { effectiveScope, editTimeText, monthList, nextSort, parseDraftTime, sortDrafts, DEFAULT_SORT } from './draft-dates';
import { filterDrafts } from './draft-filter';
import { DraftListLoader, listedDraft, type ListPage } from './draft-list-loader';
import { loadingLine, mutatePermission, partialLine, refusalText, runDraftAction, shredTexts } from './draft-texts';

const NOW = Date.UTC(2026, 5, 15, 12, 0, 0);

const refusal = (r: string) => new RpcError(-32031, `draft refused: ${r}`, { refusal: r }, 't');
const changed = () => new RpcError(-32033, 'changed', null, 't');

const device = (extra: Partial<DeviceRecord> = {}): DeviceRecord => ({
  device_id: 'm1',
  family: 'marrowin',
  pairing: 'unpaired',
  account_match: 'unknown',
  capability_names: ['drafts', 'drafts-mutate'],
  ...extra,
});

describe('draft times', () => {
  it.each([
    ['2016-01-01T00:00:00Z', Date.UTC(2016, 0, 1)],
    ['2015-12-31T23:59:59Z', null],
    ['2026-06-16T12:00:00Z', Date.UTC(2026, 5, 16, 12)],
    ['2026-06-16T12:00:01Z', null],
    ['2026-02-30T10:00:00Z', null],
    ['2024-02-29 10:00:00z', Date.UTC(2024, 1, 29, 10)],
    ['2026-01-02t03:04:05.123456789+01:30', Date.UTC(2026, 0, 2, 1, 34, 5, 123)],
    ['2026-01-02T03:04:05.5-00:00', Date.UTC(2026, 0, 2, 3, 4, 5, 500)],
    ['2026-01-02T03:04:05+24:00', null],
    ['2026-01-02T24:00:00Z', null],
    ['2026-13-02T03:04:05Z', null],
    ['2026-01-02T03:04:05', null],
    ['2026-01-02T03:04:05.1234567890Z', null],
    [null, null],
  ])('%s reads as %s', (text, expected) => {
    expect(parseDraftTime(text, NOW)).toBe(expected);
  });

  it('lists months newest first with "No date", falls back to the newest month and sorts undated last', () => {
    const drafts = [
      listedDraft({ slug: 'a', title: 'b', body_updated_at: '2026-06-01T10:00:00Z' }, NOW),
      listedDraft({ slug: 'bad', title: 'a', body_updated_at: '2026-02-30T10:00:00Z' }, NOW),
      listedDraft({ slug: 'c', title: 'c', body_updated_at: '2026-04-01T10:00:00Z' }, NOW),
    ];
    const { months, undated } = monthList(drafts);
    expect(months.map((m) => m.month)).toEqual([5, 3]);
    expect(undated).toBe(true);
    expect(effectiveScope({ kind: 'month', year: 2025, month: 0 }, months, undated)).toEqual({ kind: 'month', year: 2026, month: 5 });
    expect(filterDrafts({ drafts, term: '', folder: null, scope: { kind: 'undated' }, bodies: new Map() }).map((d) => d.slug)).toEqual(['bad']);
    expect(sortDrafts(drafts, DEFAULT_SORT).map((d) => d.slug)).toEqual(['a', 'c', 'bad']);
    expect(sortDrafts(drafts, nextSort(DEFAULT_SORT, 'edited')).map((d) => d.slug)).toEqual(['c', 'a', 'bad']);
    expect(nextSort(DEFAULT_SORT, 'title')).toEqual({ column: 'title', descending: false });
    expect(editTimeText(null, NOW)).toBe('Date unknown');
    expect(editTimeText(NOW - 60_000, NOW, 'en-US')).toMatch(/^Today, \d{1,2}:\d{2}/);
  });
});

describe('list loader', () => {
  type Script = (offset: number | undefined) => ListPage | Error;
  const loaderWith = (script: Script) => {
    const calls: Array<number | undefined> = [];
    const gates: Array<() => void> = [];
    let hold = false;
    const loader = new DraftListLoader(
      async (offset) => {
        calls.push(offset);
        if (hold) await new Promise<void>((r) => gates.push(r));
        const page = script(offset);
        if (page instanceof Error) throw page;
        return page;
      },
      (e) => (e as Error).message,
      () => NOW,
    );
    return { loader, calls, gates, holdPages: (on: boolean) => (hold = on) };
  };
  const flush = () => new Promise((r) => setTimeout(r, 0));
  const page = (slugs: string[], next: number | null, total: number | null = 5): ListPage => ({ drafts: slugs.map((slug) => ({ slug })), next_offset: next, total });

  it('skips a repeated slug and resumes a failed load at the page that failed', async () => {
    let failPage3 = true;
    const { loader, calls } = loaderWith((offset) => {
      if (offset === undefined) return page(['a', 'b'], 2);
      if (offset === 2) return page(['b', 'c'], 4);
      if (failPage3) return new Error('link lost');
      return page(['d', 'e'], null);
    });
    loader.follow(7);
    await flush();
    expect(loader.snapshot()).toMatchObject({ error: 'link lost', partial: { received: 3, total: 5 }, generation: null });
    expect(loader.snapshot().drafts?.map((d) => d.slug)).toEqual(['a', 'b', 'c']);
    expect(partialLine(3, 5, String)).toBe('Only 3 of 5 drafts arrived.');
    failPage3 = false;
    loader.retry();
    await flush();
    expect(calls).toEqual([undefined, 2, 4, 4]);
    expect(loader.snapshot()).toMatchObject({ error: null, partial: null, generation: 7 });
    expect(loader.snapshot().drafts?.map((d) => d.slug)).toEqual(['a', 'b', 'c', 'd', 'e']);
  });

  it('loads again when the generation moved on during a load, and keeps the last list while it runs', async () => {
    let version = 'one';
    const { loader, calls, gates, holdPages } = loaderWith(() => page([version], null, 1));
    loader.follow(1);
    await flush();
    expect(loader.snapshot().drafts?.map((d) => d.slug)).toEqual(['one']);
    holdPages(true);
    loader.follow(2);
    await flush();
    version = 'two';
    loader.follow(3); // arrives while the load of 2 runs
    gates.shift()!();
    await flush();
    expect(loader.snapshot().generation).toBe(2);
    gates.shift()!();
    await flush();
    expect(calls).toHaveLength(3);
    expect(loader.snapshot()).toMatchObject({ generation: 3, error: null });
    expect(loader.snapshot().drafts?.map((d) => d.slug)).toEqual(['two']);
    expect(loadingLine(1200, 5000, (n) => n.toLocaleString('en-US'))).toBe('Loading drafts… 1,200 of 5,000');
  });
});

describe('body reader', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const drafts = ['a', 'b'].map((slug) => listedDraft({ slug, body_updated_at: '2026-06-01T10:00:00Z' }, NOW));

  it('retries a failed background read after 1 s and 2 s, gives up after 3 tries, and does not count a draft that changed', async () => {
    const at: Array<[string, number, boolean]> = [];
    const start = Date.now();
    let changes = 1;
    const reader = new DraftBodyReader(async (slug, background) => {
      at.push([slug, Date.now() - start, background]);
      if (slug === 'a') {
        if (changes-- > 0) throw changed();
        throw new Error('unreadable');
      }
      return `body of ${slug}`;
    });
    reader.setList(drafts, 1, 1);
    reader.setBackground(drafts, true);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(at.filter(([s]) => s === 'a').map(([, t]) => t)).toEqual([0, 1000, 2000, 4000]);
    expect(reader.snapshot().unreadable).toEqual(new Set(['a']));
    expect(reader.snapshot().bodies.get('b')).toBe('body of b');
    expect(reader.snapshot().reading).toBe(false);

    // An explicit read goes first and without the background flag; a closed reader fails it.
    const explicit = reader.read(drafts[1]!);
    await expect(explicit).resolves.toBe('body of b');
    reader.retry();
    await vi.advanceTimersByTimeAsync(0);
    expect(at.at(-1)).toEqual(['a', expect.any(Number), true]);
    reader.close('The drafts page closed before its draft was read.');
    await expect(reader.read(drafts[0]!)).rejects.toThrow('The drafts page closed before its draft was read.');
  });

  it('reads explicitly past the cache while the list is older than the device', async () => {
    const fetch = vi.fn(async (slug: string) => `body of ${slug}`);
    const reader = new DraftBodyReader(fetch);
    reader.setList(drafts, 1, 1);
    await reader.read(drafts[0]!);
    await reader.read(drafts[0]!);
    expect(fetch).toHaveBeenCalledTimes(1);
    reader.setList(drafts, 1, 2);
    await reader.read(drafts[0]!);
    expect(fetch).toHaveBeenCalledTimes(2);
    expect(fetch).toHaveBeenLastCalledWith('a', false);
  });
});

describe('draft actions', () => {
  it.each([
    [{ wire_unlocked: true }, {}, null],
    [{ wire_unlocked: false, signed_in: false }, {}, 'This device isn’t signed in to a Quillmoor account, so Corvane can’t change its drafts. Do this on the device.'],
    [{ wire_unlocked: false, signed_in: true }, { account_match: 'mismatch' }, 'Corvane is signed in to a different Sendrel account than this device. Sign in with the device’s account, or pair this computer with it, first.'],
    [{ wire_unlocked: false, signed_in: true }, { pairing: null }, 'Sign in to Corvane with this device’s account first.'],
    [{ wire_unlocked: false, signed_in: true }, {}, 'Sign in to Corvane with this device’s account, or pair this computer with it, first.'],
    [{ wire_unlocked: false, signed_in: null }, {}, 'The device can’t say right now whether an account is signed in on it.'],
    [{ wire_unlocked: null }, { account_match: 'mismatch', pairing: null }, 'Corvane is signed in to a different Sendrel account than this device. Sign in with the device’s account first.'],
    [{ wire_unlocked: null }, { account_match: 'mismatch', pairing: 'paired' }, null],
    [{ wire_unlocked: true }, { capability_names: ['drafts'] }, 'Requires firmware support. Do this on the device.'],
  ])('permission with %o and %o: %s', (live, record, reason) => {
    expect(mutatePermission(device(record as Partial<DeviceRecord>), live).reason).toBe(reason);
  });

  it.each([
    ['wire_locked', 'shred', {}, 'The Marrowin only lets a computer that’s signed in to its Sendrel account, or paired with it, shred drafts. Sign in to Corvane with the same account, or pair this computer, then try again.'],
    ['wire_locked', 'read', { pairing: null }, 'The Marrowin only lets a computer that’s signed in to its Sendrel account read drafts. Sign in to Corvane with the same account, then try again.'],
    ['wire_locked', 'copy', { account_match: 'mismatch' }, 'Corvane is signed in to a different Sendrel account than this Marrowin. Sign in with the Marrowin’s account, or pair this computer with it, then try again.'],
    ['device_locked', 'read', {}, 'Your Marrowin is locked. Unlock it, then try again.'],
    ['open_in_editor', 'save', {}, 'That draft is open on your Marrowin. Close it there, then try again.'],
    ['not_found', 'read', { family: 'quill' }, 'That draft is no longer on the device.'],
    ['unreadable', 'read', {}, 'The Marrowin can’t read this draft. Open it on the Marrowin.'],
    ['failed', 'read', {}, null],
  ] as const)('refusal %s (%s, %o)', (r, verb, record, text) => {
    expect(refusalText(refusal(r), device(record as Partial<DeviceRecord>), verb)).toBe(text);
  });

  it('stops at the third of five archives refused as locked, and words the done toasts by capability', async () => {
    const calls: string[] = [];
    const slugs = ['1', '2', '3', '4', '5'].map((slug) => ({ slug }));
    const run = await runDraftAction('archive', slugs, async (slug) => {
      calls.push(slug);
      if (slug === '3') throw refusal('device_locked');
    }, device());
    expect(calls).toEqual(['1', '2', '3']);
    expect(run.toast).toEqual({ status: 'warning', text: '2 of 5 archived. Your Marrowin is locked. Unlock it, then try again.' });
    const failed = await runDraftAction('shred', slugs.slice(0, 2), async (slug) => {
      if (slug === '2') throw new Error('link lost');
    }, device());
    expect(failed.toast).toEqual({ status: 'error', text: 'Couldn’t shred (1 of 2 done): link lost' });
    const done = await runDraftAction('shred', slugs.slice(0, 2), async () => null, device({ capability_names: ['drafts', 'drafts-mutate', 'drafts-mutate-immediate'] }));
    expect(done.toast.text).toBe('2 drafts shredded on the device. Their Sendrel copies are shredded when the device is next online.');
  });

  it('warns about drafts that never synced when shredding', () => {
    const three = [
      { slug: 'a', title: 'A', sync_state: 'synced', last_synced_at: '2026-01-01T00:00:00Z' },
      { slug: 'b', title: '', sync_state: 'unsynced', last_synced_at: null },
      { slug: 'c', title: 'C', sync_state: 'unsynced', last_synced_at: '2026-01-01T00:00:00Z' },
    ];
    expect(shredTexts(three)).toEqual({
      title: 'Shred 3 drafts?',
      body: '3 drafts will be destroyed on the device, along with any synced copy. This can’t be undone.',
      warning: '1 of these drafts has never synced — there is no cloud copy.',
      confirm: 'Shred 3 drafts',
    });
    expect(shredTexts([three[1]!])).toMatchObject({ body: '“b” will be destroyed on the device, along with any synced copy. This can’t be undone.', warning: 'This draft has never synced — there is no cloud copy.' });
    expect(shredTexts([three[1]!, three[1]!]).warning).toBe('None of these drafts has ever synced — there are no cloud copies.');
  });
});
