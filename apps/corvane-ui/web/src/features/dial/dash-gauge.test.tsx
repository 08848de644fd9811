import { act, cleanup, render, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { DashGauge } from './dash-gauge';
import { faceArt, GAUGES } from './gauge-art';
import { useDialReading } from './use-dial-reading';

afterEach(cleanup);

describe('DashGauge', () => {
  test('two gauges on one page keep separate clip paths, and no placeholder is left', () => {
    const { container } = render(
      <>
        <DashGauge variant="full" angle={0} label="a" />
        <DashGauge variant="mini" angle={0} label="b" />
      </>,
    );
    const ids = [...container.querySelectorAll('clipPath')].map((c) => c.id);
    expect(new Set(ids).size).toBe(2);
    for (const id of ids) expect(id).toMatch(/^dash-gauge-clip-[A-Za-z0-9_-]+$/);
    for (const gauge of container.querySelectorAll('.dash-gauge')) {
      const own = gauge.querySelector('clipPath')!.id;
      const used = [...gauge.querySelectorAll('[clip-path]')].map((e) => e.getAttribute('clip-path'));
      expect(used.length).toBeGreaterThan(0);
      expect(used.every((u) => u === `url(#${own})`)).toBe(true);
    }
    expect(container.innerHTML).not.toContain('__CLIP__');
  });

  test.each([
    ['full', 760, 443, '0 0 1200 700', ['0', '25', '50', '75', '100', '125', '150', 'WPM', 'words per minute']],
    ['chin', 720, 379, '0 0 1200 632', ['0', '25', '50', '75', '100', '125', '150', 'WPM', 'words per minute']],
    ['mini', 220, 124, '0 0 220 124', ['0', '75', '150']],
  ] as const)('%s: %s × %s, view box %s, its numerals', (variant, width, height, viewBox, numerals) => {
    const { container, getByRole } = render(<DashGauge variant={variant} angle={12.5} label="60 words per minute" />);
    const gauge = getByRole('img', { name: '60 words per minute' });
    expect(gauge.style.width).toBe(`${width}px`);
    expect(gauge.style.aspectRatio).toBe(`${width} / ${height}`);
    expect(container.querySelector('svg')!.getAttribute('viewBox')).toBe(viewBox);
    const texts = [...container.querySelectorAll('.dash-gauge-numerals span')].map((s) => s.textContent);
    expect(texts).toEqual(numerals);
    const [cx, cy] = GAUGES[variant].pivot;
    expect(container.querySelector('[data-part="needle"]')!.getAttribute('transform')).toBe(`rotate(12.500 ${cx} ${cy})`);
    expect(container.querySelector('polygon')!.getAttribute('points')).toBe(GAUGES[variant].needle);
  });

  test('a non-number angle draws the needle upright', () => {
    const { container } = render(<DashGauge variant="mini" angle="north" label="x" />);
    expect(container.querySelector('[data-part="needle"]')!.getAttribute('transform')).toBe('rotate(0.000 110 112)');
  });

  test('the full panel: defaults, given texts, and the lamp lit only while live', () => {
    const { container, rerender } = render(<DashGauge variant="full" angle={0} label="x" />);
    const text = (id: string) => container.querySelector(`[data-testid="${id}"]`)!.textContent;
    expect(text('dial-odometer')).toBe('--,---,---');
    expect(text('dial-timer')).toBe('--:--');
    expect(container.querySelector('[data-lamp]')!.getAttribute('data-lamp')).toBe('off');
    rerender(<DashGauge variant="full" angle={0} label="x" panel={{ odometer: '00,012,345', timer: '1:05', live: true }} />);
    expect(text('dial-odometer')).toBe('00,012,345');
    expect(text('dial-timer')).toBe('1:05');
    expect(container.querySelector('[data-lamp]')!.getAttribute('fill')).toContain('--qm-led-blue');
    rerender(<DashGauge variant="mini" angle={0} label="x" panel={{ live: true }} />);
    expect(container.querySelector('[data-lamp]')).toBeNull();
  });

  test('face art uses theme colours only (each with a fallback)', () => {
    for (const variant of ['full', 'chin', 'mini'] as const) {
      const colours = [...faceArt(variant).matchAll(/(?:fill|stroke)="([^"]+)"/g)].map((m) => m[1]);
      expect(colours.every((c) => c === 'none' || /^var\(--qm-[a-z-]+, #[0-9a-f]{6}\)$/.test(c!))).toBe(true);
    }
  });
});

describe('useDialReading', () => {
  let frames: Map<number, FrameRequestCallback>;
  let nextId: number;
  let clock: number;
  beforeEach(() => {
    frames = new Map();
    nextId = 1;
    clock = 0;
    vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => {
      frames.set(nextId, cb);
      return nextId++;
    });
    vi.stubGlobal('cancelAnimationFrame', (id: number) => frames.delete(id));
  });
  afterEach(() => vi.unstubAllGlobals());

  /** Runs `count` frames 1/60 s apart; answers how many ran. */
  const runFrames = (count: number) => {
    let ran = 0;
    for (let i = 0; i < count && frames.size > 0; i++) {
      const pending = [...frames.values()];
      frames.clear();
      act(() => pending.forEach((cb) => cb(clock)));
      clock += 1000 / 60;
      ran += 1;
    }
    return ran;
  };

  test('starts on the rest peg, follows a target, then sleeps until woken', () => {
    const { result, rerender } = renderHook(({ target }) => useDialReading(target), { initialProps: { target: 0 } });
    expect(result.current.wpm).toBe(-4);
    expect(result.current.angle).toBeCloseTo(-77.104, 9);
    runFrames(5);
    expect(frames.size).toBe(0);
    rerender({ target: 60 });
    expect(frames.size).toBe(1);
    runFrames(600);
    expect(frames.size).toBe(0);
    expect(result.current.signal).toBeCloseTo(60, 1);
    expect(Math.abs(result.current.wpm - 60)).toBeLessThan(0.6);
  });

  test('a snap token puts the needle on the target at the next frame; a pulse kicks it once', () => {
    const { result, rerender } = renderHook(({ target, snap, pulse }) => useDialReading(target, { snapToken: snap, pulseToken: pulse }), {
      initialProps: { target: 0, snap: 0, pulse: 0 },
    });
    runFrames(3);
    rerender({ target: 80, snap: 1, pulse: 0 });
    runFrames(1);
    expect(result.current.wpm).toBe(80);
    expect(result.current.signal).toBe(80);
    runFrames(600);
    const resting = result.current.wpm;
    rerender({ target: 80, snap: 1, pulse: 1 });
    expect(frames.size).toBe(1);
    let highest = resting;
    for (let i = 0; i < 120; i++) {
      runFrames(1);
      highest = Math.max(highest, result.current.wpm);
    }
    expect(highest).toBeGreaterThan(resting + 0.1);
  });

  test('stops while the document is hidden and resumes when it shows', () => {
    const { rerender } = renderHook(({ target }) => useDialReading(target), { initialProps: { target: 0 } });
    let hidden = true;
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    expect(frames.size).toBe(0);
    rerender({ target: 50 });
    expect(frames.size).toBe(0);
    hidden = false;
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    expect(frames.size).toBe(1);
    Reflect.deleteProperty(document, 'hidden');
  });
});
