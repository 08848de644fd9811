import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DeviceRecord } from '../../../app/daemon-seam';
import { CallTimeoutError, RpcError } from '../../../daemon/errors';
import { gateAfter, saveDisabledReason, saveDraft, UNCONFIRMED_LOCK, type SaveRequest } from './draft-editor-model';
import {
  addSample,
  appendChunk,
  charsPerLine,
  ChunkLineCounter,
  counterText,
  formatBytes,
  placeholderPlan,
  placeholderWidth,
  remainingLines,
  secondsLeft,
  utf8Length,
  type FillState,
} from './draft-fill';
import { LiveDraftRefresher, nextBackoff, type RefreshedDraft } from './live-refresh';

const event = (text: string, received: number, total: number, index = 1) => ({ device_id: 'm1', slug: 's', text, bytes_received: received, bytes_total: total, chunk_index: index });

describe('fill', () => {
  it('takes chunks whose UTF-8 bytes add up, never their UTF-16 length, and a broken fill takes nothing more', () => {
    const fox = 'né🦊'; // 7 bytes, 4 UTF-16 units
    expect(utf8Length(fox)).toBe(7);
    let fill: FillState | null = appendChunk(null, event(fox, 7, 21));
    fill = appendChunk(fill, event(fox, 14, 21, 2));
    expect(fill).toMatchObject({ chunks: [fox, fox], bytesReceived: 14, broken: false });
    expect(appendChunk(fill, event(fox, 14 + fox.length, 21, 3)).broken).toBe(true);
    expect(appendChunk(fill, event(fox, 21, 22, 3)).broken).toBe(true);
    const broken = appendChunk(fill, event('x', 99, 21));
    expect(appendChunk(broken, event(fox, 21, 21, 3))).toBe(broken);
  });

  it('shows a 40-line draft of 8 KiB with 2 KiB received: the lines so far, at most 60 bars and an estimate after 1 s', () => {
    const line = 'x'.repeat(204) + '\n'; // 205 bytes: 40 lines make 8200
    const received = line.repeat(10);
    const perLine = charsPerLine(720);
    expect(perLine).toBe(85);
    const counter = new ChunkLineCounter();
    // Counted chunk by chunk, a line split across chunks counts once.
    const soFar = counter.lines([received.slice(0, 1000), received.slice(1000)], perLine);
    expect(soFar).toBe(10 * 3 + 1);
    const remaining = remainingLines(false, 8192, perLine, soFar);
    expect(remaining).toBe(Math.ceil(8192 / 85) - 31);
    expect(placeholderPlan(remaining)).toEqual({ bars: 60, more: '… and 6 more lines' });
    expect(placeholderPlan(61).more).toBe('… and 1 more line');
    expect(remainingLines(true, 8192, perLine, soFar)).toBe(0);
    expect(placeholderWidth(0)).toBeGreaterThanOrEqual(55);
    expect(placeholderWidth(0)).toBeLessThan(100);

    let samples = addSample([], { at: 0, bytes: 0 });
    samples = addSample(samples, { at: 500, bytes: 1024 });
    expect(secondsLeft(samples, 900, 1024, 8192)).toBeNull();
    samples = addSample(samples, { at: 1000, bytes: 2048 });
    expect(secondsLeft(samples, 1000, 2048, 8192)).toBe(3);
    const fill: FillState = { title: 't', folder: null, chunks: [received], bytesReceived: 2048, bytesTotal: 8192, chunkIndex: 1, chunkCount: null, broken: false };
    expect(counterText(fill, 3)).toBe('Filling in… 2.05 KB of 8.19 KB · about 3 s left');
    expect(counterText({ ...fill, chunkIndex: 2, chunkCount: 8 }, null)).toBe('Filling in… chunk 2 of 8');
  });

  it.each([
    [999, '999 B'],
    [1000, '1 KB'],
    [12_345, '12.3 KB'],
    [262_144, '262 KB'],
    [1_048_576, '1.05 MB'],
    [2e18, '2000 PB'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});

describe('live refresh', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const shown: RefreshedDraft = { slug: 's', title: 'T', folder: null, body: 'one', revision: 'r1' };

  function refresher(heads: () => Promise<{ title: string; revision: string }>, draft: () => Promise<RefreshedDraft>) {
    const calls: string[] = [];
    const showed: RefreshedDraft[] = [];
    const r = new LiveDraftRefresher(
      {
        getHead: (bg) => (calls.push(`head${bg ? ' bg' : ''}@${Date.now()}`), heads()),
        getDraft: (bg) => (calls.push(`draft${bg ? ' bg' : ''}@${Date.now()}`), draft()),
        show: (d) => showed.push(d),
        now: () => Date.now(),
      },
      { generation: 1, draft: shown, active: true },
      false,
    );
    return { r, calls, showed };
  }

  it('two generation changes 200 ms apart during a refresh give one more refresh, not two', async () => {
    vi.setSystemTime(0);
    let release: () => void = () => {};
    const { r, calls, showed } = refresher(
      () => new Promise((resolve) => (release = () => resolve({ title: 'T2', revision: 'r1' }))),
      async () => shown,
    );
    r.update({ generation: 2, draft: shown, active: true });
    await vi.advanceTimersByTimeAsync(1500);
    expect(calls).toEqual(['head@1500']);
    r.update({ generation: 3, draft: shown, active: true });
    await vi.advanceTimersByTimeAsync(200);
    r.update({ generation: 4, draft: shown, active: true });
    release();
    await vi.advanceTimersByTimeAsync(10_000);
    release();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(calls).toEqual(['head@1500', 'head@3000']);
    expect(showed[0]).toMatchObject({ title: 'T2', body: 'one' });
  });

  it('reads the whole draft when the head names a new revision, and backs off after failures', async () => {
    vi.setSystemTime(0);
    let fail = 2;
    const { r, calls, showed } = refresher(
      async () => {
        if (fail-- > 0) throw new Error('busy link');
        return { title: 'T', revision: 'r2' };
      },
      async () => ({ ...shown, body: 'two', revision: 'r2' }),
    );
    r.update({ generation: 2, draft: shown, active: true });
    await vi.advanceTimersByTimeAsync(20_000);
    expect(calls).toEqual(['head@1500', 'head@4500', 'head@9000', 'draft@9000']);
    expect(showed).toEqual([expect.objectContaining({ body: 'two', revision: 'r2' })]);
    expect([0, 1500, 20000].map(nextBackoff)).toEqual([1500, 3000, 30000]);
  });
});

describe('save', () => {
  const device = { device_id: 'm1', family: 'marrowin', capabilities: ['draft-replace'] } as DeviceRecord;
  const request = (over: Partial<SaveRequest>): SaveRequest => ({
    device,
    slug: 's',
    folder: '',
    text: 'edited',
    base: 'base',
    replace: true,
    force: false,
    readCopy: async () => ({ body: 'base', revision: 'r1' }),
    put: vi.fn(async () => ({ slug: 's' })),
    ...over,
  });

  it('checks the device copy first: a changed copy writes nothing, overwriting writes, a missing draft is missing', async () => {
    const changedCopy = request({ readCopy: async () => ({ body: 'changed on the device', revision: 'r2' }) });
    expect(await saveDraft(changedCopy)).toEqual({ kind: 'changed', body: 'changed on the device', revision: 'r2' });
    expect(changedCopy.put).not.toHaveBeenCalled();
    const forced = request({ force: true, readCopy: async () => ({ body: 'changed on the device' }) });
    expect(await saveDraft(forced)).toEqual({ kind: 'saved', slug: 's' });
    expect(forced.put).toHaveBeenCalledWith({ slug: 's', folder: null, body: 'edited' });
    const missing = request({ readCopy: async () => Promise.reject(new RpcError(-32031, 'refused', { refusal: 'not_found' }, 't')) });
    expect(await saveDraft(missing)).toEqual({ kind: 'missing' });
    const failing = request({ readCopy: async () => Promise.reject(new RpcError(-32031, 'refused', { refusal: 'busy' }, 't')) });
    expect(await saveDraft(failing)).toEqual({ kind: 'error', text: 'Couldn’t verify the device’s copy before saving: The Marrowin is busy. Try again in a moment.' });
    const asNew = request({ replace: false, put: vi.fn(async () => ({ slug: 'new-1' })) });
    expect(await saveDraft(asNew)).toEqual({ kind: 'saved', slug: 'new-1' });
    expect(asNew.put).toHaveBeenCalledWith({ slug: null, folder: null, body: 'edited' });
  });

  it('locks saving after a time-out or an unconfirmed put until the user has checked', async () => {
    for (const error of [new CallTimeoutError('device.drafts.put', 't'), new RpcError(-32030, 'unconfirmed', null, 't')]) {
      const outcome = await saveDraft(request({ put: async () => Promise.reject(error) }));
      expect(outcome).toEqual({ kind: 'unconfirmed' });
      const gate = gateAfter(outcome, { locked: false, notice: null });
      expect(gate.locked).toBe(true);
      expect(saveDisabledReason({ saving: false, gate, conflict: null, access: 'yes' })).toBe(UNCONFIRMED_LOCK);
      expect(saveDisabledReason({ saving: false, gate: { locked: false, notice: null }, conflict: null, access: 'yes' })).toBeNull();
    }
    const other = await saveDraft(request({ put: async () => Promise.reject(new Error('disk full')) }));
    expect(other).toEqual({ kind: 'error', text: 'Couldn’t save: disk full' });
  });
});
