import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { marrowinArt, MarrowinDevice } from './marrowin-device';
import { NimboDevice, nimboLegendSize, preparedNimbo } from './nimbo-device';
import { leverAngle, SmartHearthdeckDevice, smartHearthdeckArt } from './smart-hearthdeck-device';
import { writingDeviceKeys } from './key-tables';

afterEach(cleanup);

const legendOf = (c: Element, code: number) => c.querySelector(`[data-legend-for="${code}"]`);
const texts = (el: Element | null) => Array.from(el?.querySelectorAll('text') ?? []).map((t) => t.textContent);

describe('hearthdeck drawings', () => {
  test('the masters give every cap of the table, and the shown markup drops cap data and levers', () => {
    for (const art of [marrowinArt(), smartHearthdeckArt()]) {
      expect(art.caps.map((c) => c.code)).toEqual(writingDeviceKeys.map((k) => k.code));
      expect(art.markup).not.toMatch(/data-(box|face|outline|lever)=/);
      expect([art.status !== null, art.glass !== null]).toEqual([true, true]);
    }
    expect([marrowinArt().buttons.length, smartHearthdeckArt().selectors.length, smartHearthdeckArt().levers.length]).toEqual([6, 2, 2]);
  });

  test('legends: words aligned by key, stacked pairs, letters with arrows, none on the space bar', () => {
    const { container } = render(<MarrowinDevice />);
    const anchorOf = (code: number) => legendOf(container, code)!.querySelector('text')!.getAttribute('text-anchor');
    expect([texts(legendOf(container, 22)), anchorOf(22)]).toEqual([['backspace'], 'middle']);
    expect([anchorOf(23), anchorOf(36), anchorOf(105), anchorOf(112)]).toEqual(['start', 'end', 'end', 'middle']);
    expect(texts(legendOf(container, 10))).toEqual(['!', '1']);
    expect(texts(legendOf(container, 48))).toEqual(['"', "'"]);
    expect(texts(legendOf(container, 24))).toEqual(['Q']);
    expect(legendOf(container, 65)).toBeNull();
    expect([25, 38, 39, 40, 24].map((code) => legendOf(container, code)!.querySelector('[data-arrow]')?.getAttribute('data-arrow') ?? null)).toEqual(['0', '270', '180', '90', null]);
  });

  test('held keys and held panel buttons; nothing of either when ghosted', () => {
    const held = [24, 65, 268, 264];
    const { container, rerender } = render(<MarrowinDevice heldKeys={held} panel={{ folder: 1, wifi: 0 }} />);
    expect(Array.from(container.querySelectorAll('[data-held]')).map((e) => e.getAttribute('data-held'))).toEqual(['24', '65']);
    expect(Array.from(container.querySelectorAll('[data-held-button]')).map((e) => e.getAttribute('data-held-button'))).toEqual(['268', '264']);
    expect(Array.from(container.querySelectorAll('[data-active]')).map((e) => e.textContent)).toEqual(['B', 'off']);
    rerender(<MarrowinDevice heldKeys={held} ghosted />);
    expect(container.querySelectorAll('[data-held], [data-held-button], [data-panel-labels]').length).toBe(0);
  });

  test.each([
    [0, 28],
    [1, 0],
    [2, -28],
    [null, 0],
  ])('lever at position %s turns %s°', (position, angle) => expect(leverAngle(position)).toBe(angle));

  test('the smart Hearthdeck turns each lever about its pivot and marks the active position', () => {
    const { container } = render(<SmartHearthdeckDevice panel={{ folder: 0, wifi: 2 }} />);
    const [folder, wifi] = smartHearthdeckArt().levers;
    expect(container.querySelector('[data-lever-for="folder"]')!.getAttribute('transform')).toBe(`rotate(28 ${folder!.pivot[0]} ${folder!.pivot[1]})`);
    expect(container.querySelector('[data-lever-for="wifi"]')!.getAttribute('transform')).toBe(`rotate(-28 ${wifi!.pivot[0]} ${wifi!.pivot[1]})`);
    expect(Array.from(container.querySelectorAll('[data-active]')).map((e) => e.textContent)).toEqual(['A', 'new']);
  });

  test('remap targets only for remappable keys, named from the table, by click and by keyboard', () => {
    const onRemapKey = vi.fn();
    const { container } = render(<SmartHearthdeckDevice onRemapKey={onRemapKey} screen={{ wordCount: 1234, sessionSeconds: 3725 }} writing={{ text: 'Hello', size: 'small' }} />);
    const targets = Array.from(container.querySelectorAll('[data-remap]'));
    expect(targets.map((t) => Number(t.getAttribute('data-remap')))).toEqual(writingDeviceKeys.filter((k) => k.remappable).map((k) => k.code));
    const q = container.querySelector('[data-remap="24"]')!;
    expect(q.getAttribute('aria-label')).toBe('Q');
    fireEvent.click(q);
    fireEvent.keyDown(container.querySelector('[data-remap="65"]')!, { key: 'Enter' });
    expect(onRemapKey.mock.calls).toEqual([[24], [65]]);
    expect(texts(container.querySelector('[data-status-readout]'))).toEqual([`${(1234).toLocaleString()}words`, '1:02:05']);
    expect(container.querySelector('[data-screen-writing="small"] text')!.textContent).toBe('Hello');
  });
});

describe('Nimbo drawing', () => {
  test('every key of the art has a box; legends overlay and hide the printed ones', () => {
    const { container } = render(<NimboDevice legends={{ 'qwe-q': 'Ä', 'home-caps': 'compose', 'qwe-w': '' }} highlightKeys={new Set(['qwe-q'])} />);
    expect(preparedNimbo().boxes.size).toBe(61);
    const printed = (id: string) => container.querySelector(`.device-cad > div [data-legend-for="${id}"]`)!;
    expect([printed('qwe-q').classList.contains('nimbo-legend-overridden'), printed('qwe-e').classList.contains('nimbo-legend-overridden')]).toEqual([true, false]);
    const overlay = Array.from(container.querySelectorAll('[data-legend-overlay]'));
    expect(overlay.map((t) => [t.getAttribute('data-legend-overlay'), t.textContent, t.getAttribute('fill')])).toEqual([
      ['qwe-q', 'Ä', 'var(--qm-primary)'],
      ['home-caps', 'compose', 'currentColor'],
    ]);
    expect(container.querySelector('[data-key-id="qwe-q"]')!.classList.contains('nimbo-highlight')).toBe(true);
    expect(container.querySelector('[id]')).toBeNull();
  });

  test.each([
    ['A', { x: 0, y: 0, w: 20, h: 22.8 }, 0.36 * 18.8],
    ['tab', { x: 0, y: 0, w: 40, h: 22.8 }, 0.24 * 18.8],
    ['compose', { x: 0, y: 0, w: 20, h: 22.8 }, (0.86 * 20) / (7 * 0.62)],
  ])('legend %s sized to its key', (text, box, size) => expect(nimboLegendSize(text, box)).toBeCloseTo(size, 9));

  test('clicks only when not ghosted; the screen shows the mirror, else the readout', () => {
    const onKeyClick = vi.fn();
    const { container, rerender } = render(<NimboDevice onKeyClick={onKeyClick} screen={{ wordCount: 12, sessionSeconds: 65 }} />);
    expect(['bot-space', 'qwe-q', 'num-1', 'home-caps'].map((id) => container.querySelector(`[data-hit-key="${id}"]`)!.getAttribute('aria-label'))).toEqual(['space', 'Q', '! 1', 'caps lock']);
    fireEvent.click(container.querySelector('[data-hit-key="home-return"]')!);
    expect(onKeyClick.mock.calls).toEqual([['home-return']]);
    expect(texts(container.querySelector('.nimbo-readout'))).toEqual(['12words', '1:05']);
    rerender(<NimboDevice onKeyClick={onKeyClick} ghosted screen={{ wordCount: 12 }} writing={{ text: 'x', size: 'large' }} />);
    expect([container.querySelectorAll('[data-hit-key]').length, container.querySelector('[data-screen-writing]'), texts(container.querySelector('.nimbo-readout'))]).toEqual([0, null, ['12words', '\u2014']]);
  });
});
