import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { renderHook } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { CatalogEntry } from '../writer-actions/catalog';
import { BURST_LENGTH_MS, labClock, runBurst } from './burst';
import { CatalogEditor } from './catalog-editor';
import { TaglineGesture, useDeveloperMode } from './developer-mode';
import { connectionBanner, readSnapshots, snapshotKindTag, snapshotTime } from './developer-texts';
import { DevicePicker } from './device-picker';
import { GaugeLab, LAB_DEFAULTS, LAB_SLIDERS, TRACE_HEIGHT, TRACE_WIDTH, labParams, sliderLabel, traceX, traceY } from './gauge-lab';
import { RESTORE_FAILED, RollbackPanel } from './rollback-panel';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('texts', () => {
  test.each([
    [null, 'info', 'Connecting to corvaned…'],
    [{ kind: 'connected', daemon_version: '2.1.0', channel: 'beta', transport: 'ws', build_id: null }, 'info', 'Connected to corvaned v2.1.0 (beta)'],
    [{ kind: 'connected', daemon_version: '2.1.0', channel: null, transport: 'ws', build_id: null }, 'info', 'Connected to corvaned v2.1.0'],
    [
      { kind: 'incompatible-version', client_version: '1.0.0', supported_min: '2.0.0', supported_max: '2.9.0', daemon_version: null },
      'error',
      'Restart Corvane to apply update — UI v1.0.0 is incompatible with daemon (supports v2.0.0 to v2.9.0).',
    ],
    [{ kind: 'disconnected', reason: 'daemon not running' }, 'error', 'Disconnected — daemon not running'],
  ] as const)('banner %#', (status, kind, text) => {
    expect(connectionBanner(status)).toEqual({ status: kind, text });
  });

  test.each([
    [0, '1970-01-01 00:00 UTC'],
    [Date.UTC(2026, 2, 4, 5, 6, 59), '2026-03-04 05:06 UTC'],
  ])('time of %i ms', (ms, text) => expect(snapshotTime(ms)).toBe(text));

  test.each([
    ['pre-update', 'Pre-update'],
    ['pre-restore', 'Pre-restore'],
    ['manual', 'Manual'],
    ['factory-reset', 'factory-reset'],
    ['toString', 'toString'],
  ])('kind %s', (kind, tag) => expect(snapshotKindTag(kind)).toBe(tag));

  test('snapshots without an integer time are dropped; a list-less answer is unreadable', () => {
    expect(readSnapshots({ snapshots: [{ timestamp_ms: 0, kind: 'manual', summary: 's' }, { timestamp_ms: 1.5 }, { kind: 'manual' }, null] })).toEqual([
      { timestamp_ms: 0, kind: 'manual', summary: 's' },
    ]);
    expect(readSnapshots({})).toBeNull();
  });

  test('slider labels and the simulated natural frequency', () => {
    expect(LAB_SLIDERS.map((s) => sliderLabel(s, LAB_DEFAULTS[s.key]))).toEqual([
      'ζ damping ratio: 0.62',
      'ωₙ (Hz): 1.30',
      'τ driver low-pass (ms): 250',
      'static friction (wpm): 0.40',
      'kinetic friction (wpm): 0.15',
      'restitution: 0.25',
    ]);
    expect(labParams({ ...LAB_DEFAULTS, omegaHz: 2 }).omega).toBeCloseTo(4 * Math.PI);
  });
});

describe('secret gesture', () => {
  const clicks = (gesture: TaglineGesture, n: number, gapMs: number) => {
    const answers: boolean[] = [];
    for (let i = 0; i < n; i++) {
      if (i > 0) vi.advanceTimersByTime(gapMs);
      answers.push(gesture.click());
    }
    return answers;
  };

  test.each([
    ['six quick clicks do nothing', 6, 100, [false, false, false, false, false, false]],
    ['a seventh within 5 s does', 7, 4999, [false, false, false, false, false, false, true]],
    ['a 5 s pause restarts the count', 7, 5000, [false, false, false, false, false, false, false]],
  ])('%s', (_, n, gap, expected) => {
    vi.useFakeTimers();
    expect(clicks(new TaglineGesture(), n, gap)).toEqual(expected);
  });

  test('the count starts again after the seventh', () => {
    vi.useFakeTimers();
    const g = new TaglineGesture();
    clicks(g, 7, 10);
    expect(clicks(g, 6, 10)).not.toContain(true);
  });
});

describe('Developer Mode', () => {
  const api = (over: Partial<{ get: () => Promise<boolean>; set: (on: boolean) => Promise<unknown> }> = {}) => ({
    getDeveloperMode: vi.fn(over.get ?? (async () => false)),
    setDeveloperMode: vi.fn(over.set ?? (async () => null)),
  });

  test.each([
    ['internal build: on at entry, a failed set ignored', true, api({ set: () => Promise.reject(new Error('denied')) }), true],
    ['other build: the service says on', false, api({ get: async () => true }), true],
    ['other build: a failed read leaves it off', false, api({ get: () => Promise.reject(new Error('x')) }), false],
  ])('%s', async (_, internal, a, shown) => {
    const { result } = renderHook(() => useDeveloperMode(a, async () => internal));
    await waitFor(() => expect(internal ? a.setDeveloperMode : a.getDeveloperMode).toHaveBeenCalled());
    await waitFor(() => expect(result.current.enabled).toBe(shown));
    if (internal) expect(a.setDeveloperMode).toHaveBeenCalledWith(true);
  });

  test('a switch shows at once and a failed one is undone', async () => {
    let refuse!: (e: Error) => void;
    const a = api({ get: async () => false, set: () => new Promise((_, reject) => (refuse = reject)) });
    const { result } = renderHook(() => useDeveloperMode(a, async () => false));
    await waitFor(() => expect(a.getDeveloperMode).toHaveBeenCalled());
    act(() => result.current.setEnabled(true));
    expect(result.current.enabled).toBe(true);
    await act(async () => refuse(new Error('needs Developer access')));
    expect(result.current.enabled).toBe(false);
  });
});

const entry: CatalogEntry = {
  bundle_id: 'inkwell',
  name: 'Inkwell',
  group: 'writing',
  platforms: ['linux'],
  actions: { 'writer.undo': { modifiers: ['ctrl'], key: 'Z' }, 'writer.find': { modifiers: ['ctrl'], key: 'F' }, 'writer.redo': { modifiers: ['ctrl', 'shift'], key: 'Z' } },
  overridden: { 'writer.find': true, 'writer.redo': true, 'writer.print': true },
  unbound: ['writer.print'],
  hidden: false,
};
const defaults: CatalogEntry = { ...entry, bundle_id: '_default', name: 'Default', group: 'default', overridden: {}, unbound: [] };

describe('catalog editor', () => {
  const setUp = () => {
    const set = vi.fn(async (bundle_id: string, overrides: Record<string, unknown>, unbound: string[]) => ({ entry: { ...entry, bundle_id, overrides, unbound } }));
    render(<CatalogEditor api={{ list: async () => ({ os: 'linux', default: defaults, apps: [entry] }), set }} />);
    return set;
  };
  const row = async (actionId: string) => (await screen.findByText(actionId)).closest('tr')!;

  test('rows in locale order; Save and Reset keep the switched-off actions', async () => {
    const set = setUp();
    await screen.findByText('writer.find');
    expect([...document.querySelectorAll('tbody tr td:first-child')].map((td) => td.textContent)).toEqual(['writer.find', 'writer.redo', 'writer.undo']);
    fireEvent.click((await row('writer.undo')).querySelector('button')!);
    fireEvent.change(screen.getByLabelText('Override keystroke'), { target: { value: 'control+shift+u' } });
    fireEvent.click(screen.getByText('Save'));
    await waitFor(() => expect(set).toHaveBeenCalledTimes(1));
    expect(set.mock.calls[0]).toEqual([
      'inkwell',
      { 'writer.find': { modifiers: ['ctrl'], key: 'F' }, 'writer.redo': { modifiers: ['ctrl', 'shift'], key: 'Z' }, 'writer.undo': { modifiers: ['ctrl', 'shift'], key: 'U' } },
      ['writer.print'],
    ]);
    await waitFor(() => expect(screen.queryByLabelText('Override keystroke')).toBeNull());
    fireEvent.click([...(await row('writer.redo')).querySelectorAll('button')].find((b) => b.textContent === 'Reset')!);
    await waitFor(() => expect(set).toHaveBeenCalledTimes(2));
    expect(set.mock.calls[1]![2]).toEqual(['writer.print']);
    expect(Object.keys(set.mock.calls[1]![1])).not.toContain('writer.redo');
  });

  test('"Cmd+" stays in the editor with the parser’s error and sends nothing', async () => {
    const set = setUp();
    fireEvent.click((await row('writer.find')).querySelector('button')!);
    fireEvent.change(screen.getByLabelText('Override keystroke'), { target: { value: 'Cmd+' } });
    fireEvent.click(screen.getByText('Save'));
    expect((await screen.findByRole('alert')).textContent).toBe('missing key after "+" in "Cmd+"');
    expect((screen.getByLabelText('Override keystroke') as HTMLInputElement).value).toBe('Cmd+');
    expect(set).not.toHaveBeenCalled();
  });

  test('an action without a keystroke has no row', async () => {
    const partial = { ...entry, actions: { ...entry.actions, 'writer.bold': null, 'writer.italic': { key: 'I' } } } as unknown as CatalogEntry;
    render(<CatalogEditor api={{ list: async () => ({ os: 'linux', default: defaults, apps: [partial] }), set: vi.fn() }} />);
    await screen.findByText('writer.find');
    expect([...document.querySelectorAll('tbody tr td:first-child')].map((td) => td.textContent)).toEqual(['writer.find', 'writer.redo', 'writer.undo']);
  });

  test('picking another entry closes an open editor, so its text is not saved there', async () => {
    const set = setUp();
    fireEvent.click((await row('writer.undo')).querySelector('button')!);
    fireEvent.change(screen.getByLabelText('Override keystroke'), { target: { value: 'Ctrl+U' } });
    fireEvent.click(screen.getByText('Default'));
    await screen.findByRole('heading', { name: 'Default' });
    expect(screen.queryByLabelText('Override keystroke')).toBeNull();
    expect(set).not.toHaveBeenCalled();
  });
});

describe('burst', () => {
  test('100 presses, a kick every fifth, the input sampled every 50 ms, ending at 8 s', () => {
    vi.useFakeTimers();
    let presses = 0;
    let kicks = 0;
    const inputs: number[] = [];
    let endedAt: number | null = null;
    runBurst(labClock, { onPress: () => presses++, onKick: () => kicks++, onInput: (w) => inputs.push(w), onEnd: () => (endedAt = performance.now()) });
    const start = performance.now();
    vi.advanceTimersByTime(BURST_LENGTH_MS - 1);
    expect([presses, kicks, endedAt]).toEqual([100, 20, null]);
    vi.advanceTimersByTime(1);
    expect(endedAt! - start).toBe(8000);
    const sampled = inputs.length;
    expect(sampled).toBe(8000 / 50);
    expect(Math.max(...inputs)).toBeGreaterThan(0);
    vi.advanceTimersByTime(1000);
    expect(inputs).toHaveLength(sampled);
  });
});

describe('rollback panel', () => {
  test('a late answer for the previous device is dropped; a restore reads the list again', async () => {
    let late!: (v: unknown) => void;
    const list = vi.fn((device: string) =>
      device === 'a' ? new Promise((resolve) => (late = resolve)) : Promise.resolve({ snapshots: [{ timestamp_ms: 0, kind: 'pre-update', summary: 'First' }] }),
    );
    const restore = vi.fn(async () => ({ restored_timestamp_ms: 0 }));
    const { rerender } = render(<RollbackPanel api={{ list, restore }} deviceId="a" />);
    rerender(<RollbackPanel api={{ list, restore }} deviceId="b" />);
    expect(await screen.findByText('1970-01-01 00:00 UTC')).toBeTruthy();
    await act(async () => late({ snapshots: [{ timestamp_ms: 86_400_000, kind: 'manual', summary: 'Other' }] }));
    expect(screen.queryByText('Other')).toBeNull();
    expect(screen.getByLabelText('Snapshot kind: Pre-update')).toBeTruthy();
    fireEvent.click(screen.getByLabelText('Restore snapshot from 1970-01-01 00:00 UTC'));
    fireEvent.click(await screen.findByLabelText('Confirm restore'));
    expect(await screen.findByText('Restored snapshot from 1970-01-01 00:00 UTC (previous state saved as snapshot)')).toBeTruthy();
    expect(restore).toHaveBeenCalledWith('b', 0);
    expect(list).toHaveBeenCalledTimes(3);
  });

  test('a refused restore says so and closes the confirmation', async () => {
    const list = async () => ({ snapshots: [{ timestamp_ms: 0, kind: 'manual', summary: 'x' }] });
    render(<RollbackPanel api={{ list, restore: () => Promise.reject(new Error('busy')) }} deviceId="a" />);
    fireEvent.click(await screen.findByLabelText('Restore snapshot from 1970-01-01 00:00 UTC'));
    fireEvent.click(await screen.findByLabelText('Confirm restore'));
    expect(await screen.findByText(RESTORE_FAILED)).toBeTruthy();
    await waitFor(() => expect(screen.queryByText('Restore snapshot?')).toBeNull());
  });
});

describe('device picker', () => {
  const devices = [
    { device_id: 'a', family: 'tallowmere', display_name: 'Desk keyboard' },
    { device_id: 'b', family: 'nimbo', display_name: null },
  ];

  test('only with more than one device; the active one is pressed and a click picks another', () => {
    const picked: string[] = [];
    const { rerender } = render(<DevicePicker devices={devices.slice(0, 1)} activeDeviceId="a" onSelect={(id) => picked.push(id)} />);
    expect(screen.queryByRole('group', { name: 'Device' })).toBeNull();
    rerender(<DevicePicker devices={devices} activeDeviceId="a" onSelect={(id) => picked.push(id)} />);
    const button = (name: string) => screen.getByRole('button', { name });
    expect([button('Desk keyboard').getAttribute('aria-pressed'), button('b').getAttribute('aria-pressed')]).toEqual(['true', 'false']);
    fireEvent.click(button('b'));
    expect(picked).toEqual(['b']);
  });
});

describe('trace', () => {
  test.each([
    ['now at the right edge', traceX(10_000, 10_000), TRACE_WIDTH],
    ['5 s ago at the left edge', traceX(10_000, 5_000), 0],
    ['2.5 s ago in the middle', traceX(10_000, 7_500), 360],
    ['−4 wpm at the bottom', traceY(-4), TRACE_HEIGHT],
    ['160 wpm at the top', traceY(160), 0],
    ['the redline', traceY(112.5), 160 - (116.5 / 164) * 160],
  ])('%s', (_, value, shown) => expect(value).toBeCloseTo(shown));

  test('the picture is 720 × 160 with its caption', () => {
    render(<GaugeLab />);
    const canvas = screen.getByRole('img', { name: 'Signal and pointer over the last 5 seconds' }) as HTMLCanvasElement;
    expect([canvas.width, canvas.height]).toEqual([720, 160]);
    screen.getByText('Grey: signal. Ink: pointer. Dashed: redline (112.5). Window: last 5 s.');
  });
});
