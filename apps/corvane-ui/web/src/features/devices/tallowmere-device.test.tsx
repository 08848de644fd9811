import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { DARK_DIGITS, FALLBACK_DIGITS, LIGHT_DIGITS, litDigitColour, timerDigits, wordometerDigits } from './drum-digits';
import { TallowmereDevice } from './tallowmere-device';
import { TallowmereKeyGlyph } from './tallowmere-key-glyph';

afterEach(cleanup);

describe('drum digits', () => {
  test.each([
    ['7:05', ['0', '7', '0', '5']],
    ['12:34', ['1', '2', '3', '4']],
    ['123:4', ['2', '3', '0', '4']],
    [':', ['0', '0', '0', '0']],
  ])('timer %s', (value, digits) => expect(timerDigits(value)).toEqual(digits));

  test.each([
    [123456789, '23456789'],
    [1234, '00001234'],
    [-5, '00000000'],
    [99.9, '00000099'],
  ])('wordometer %s', (value, digits) => expect(wordometerDigits(value).join('')).toBe(digits));

  test.each([
    ['#E6E1D3', DARK_DIGITS],
    ['#3B82F6', LIGHT_DIGITS],
    ['#fff', DARK_DIGITS],
    ['#000', LIGHT_DIGITS],
    ['rgb(218, 35, 27)', LIGHT_DIGITS],
    ['#E6E1D', FALLBACK_DIGITS],
    ['blue', FALLBACK_DIGITS],
    ['rgb(1,2)', FALLBACK_DIGITS],
  ])('over %s', (lit, colour) => expect(litDigitColour(lit)).toBe(colour));

  test('lit digits keep their colour in both themes', () => {
    for (const theme of ['light', 'dark']) {
      document.documentElement.dataset.theme = theme;
      const { container, unmount } = render(<TallowmereDevice timerValue="7:05" timerLitColor="#E6E1D3" wordometerLitColor="#3B82F6" wordometerValue={123456789} />);
      const drums = Array.from(container.querySelectorAll('.tm-drum'));
      expect(drums.map((d) => Array.from(d.querySelectorAll('text')).map((t) => `${t.textContent}${t.getAttribute('fill')}`).join(' '))).toEqual([
        `0${DARK_DIGITS} 7${DARK_DIGITS} 0${DARK_DIGITS} 5${DARK_DIGITS}`,
        [...'23456789'].map((d) => `${d}${LIGHT_DIGITS}`).join(' '),
      ]);
      unmount();
    }
    delete document.documentElement.dataset.theme;
  });
});

describe('TallowmereDevice', () => {
  const cap = (c: Element, id: string) => c.querySelector(`.tm-art [data-key-id="${id}"]`)!;

  test('marks are class toggles on the same nodes', () => {
    const { container, rerender } = render(<TallowmereDevice />);
    const q = cap(container, 'qwe-q');
    rerender(<TallowmereDevice selectedKeyId="qwe-q" heldKeyIds={['qwe-q', 'bot-space']} customizedKeyIds={['qwe-w']} pressedAuxId="knob" />);
    expect(cap(container, 'qwe-q')).toBe(q);
    expect(q.classList.contains('tm-selected')).toBe(true);
    expect(cap(container, 'qwe-w').classList.contains('tm-customized')).toBe(true);
    expect(container.querySelector('.tm-art [data-aux-id="knob"]')!.classList.contains('tm-pressed')).toBe(true);
    expect(Array.from(container.querySelectorAll('.tm-held-on')).map((e) => [e.getAttribute('data-held-for'), e.localName])).toEqual([
      ['qwe-q', 'rect'],
      ['bot-space', 'path'],
    ]);
    rerender(<TallowmereDevice selectedKeyId="qwe-w" />);
    expect(cap(container, 'qwe-q')).toBe(q);
    expect([q.classList.contains('tm-selected'), container.querySelectorAll('.tm-held-on').length]).toEqual([false, 0]);
  });

  test('legends follow the table; a null override hides one and an element replaces it', () => {
    const { container } = render(<TallowmereDevice glyphOverrides={{ 'qwe-q': null, 'bot-windows': <text>Option</text> }} selectedKeyId="qwe-w" />);
    const legend = (id: string) => container.querySelector(`.tm-overlay [data-legend-for="${id}"]`);
    expect(legend('qwe-q')).toBeNull();
    expect(legend('bot-windows')!.localName).toBe('svg');
    expect(legend('bot-windows')!.textContent).toBe('Option');
    expect([legend('qwe-w')!.textContent, legend('qwe-w')!.getAttribute('fill')]).toEqual(['W', 'var(--qm-primary)']);
    expect([legend('num-1')!.textContent, legend('qwe-tab')!.getAttribute('text-anchor')]).toEqual(['!1', 'start']);
    expect(legend('fn-escape')).toBeNull();
    expect(legend('bot-space')).toBeNull();
    expect(container.querySelector('.tm-art [data-glyph-for="fn-escape"][data-glyph-kind="glyph"]')!.classList.contains('tm-glyph-overridden')).toBe(false);
  });

  test('without handlers it is one labelled image; with them every target is a named button', () => {
    const { container, rerender } = render(<TallowmereDevice />);
    expect([container.firstElementChild!.getAttribute('role'), container.querySelectorAll('[tabindex]').length]).toEqual(['img', 0]);
    const escapeCap = cap(container, 'fn-escape');
    const onSelectKey = vi.fn();
    const onSelectAux = vi.fn();
    rerender(<TallowmereDevice onSelectKey={onSelectKey} onSelectAux={onSelectAux} />);
    const esc = container.querySelector('[data-hit-key="fn-escape"]')!;
    const timer = container.querySelector('[data-hit-aux="timer-start-stop"]')!;
    expect([esc.getAttribute('aria-label'), timer.getAttribute('aria-label')]).toEqual(['Escape', 'Timer \u00b7 Start / Stop']);
    fireEvent.keyDown(esc, { key: 'Enter' });
    fireEvent.keyDown(timer, { key: ' ' });
    expect([onSelectKey.mock.calls[0]![0].id, onSelectAux.mock.calls[0]![0]]).toEqual(['fn-escape', 'timer-start-stop']);
    act(() => (esc as SVGElement).focus());
    expect(cap(container, 'fn-escape')).toBe(escapeCap);
    expect(escapeCap.classList.contains('tm-hover')).toBe(true);
    act(() => (esc as SVGElement).blur());
    expect(escapeCap.classList.contains('tm-hover')).toBe(false);
  });

  test('two drawings and a key glyph on one page repeat no id', () => {
    render(
      <>
        <TallowmereDevice selectedKeyId="qwe-q" />
        <TallowmereDevice hideChassis />
        <TallowmereKeyGlyph capId="fn-find" />
      </>,
    );
    const ids = Array.from(document.querySelectorAll('[id]')).map((e) => e.id);
    expect(ids.length).toBe(new Set(ids).size);
    expect(document.querySelectorAll('[id="key-fn-find"]').length).toBe(1);
    expect(Array.from(document.querySelectorAll('.tm-key-glyph use')).map((u) => u.getAttribute('href'))).toEqual(['#key-fn-find', '#glyph-fn-find']);
  });
});
