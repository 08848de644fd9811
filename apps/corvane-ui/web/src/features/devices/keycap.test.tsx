import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { Keycap, keycapOutlineName } from './keycap';

afterEach(cleanup);

describe('keycap', () => {
  it.each([
    ['sculpt wins over row and width', 'altgr', 1, 1.25, 'altgr'],
    ['row and units', undefined, 1, 1.25, '1-1.25'],
    ['row and units of row 3', undefined, 3, 1.5, '3-1.5'],
    ['an odd width falls back to the row at one unit', undefined, 4, 3, '4-1'],
    ['a row without drawings falls back to 2-1', undefined, 5, 1, '2-1'],
  ] as const)('outline: %s', (_name, sculpt, row, units, outline) => {
    expect(keycapOutlineName(sculpt, row, units)).toBe(outline);
  });

  it('sizes the cap by its units and stacks a pair of legends', () => {
    const { container } = render(<Keycap size={100} units={1.25} legend={{ top: '~', bottom: '`' }} state="active" />);
    const cap = container.querySelector<HTMLElement>('.keycap')!;
    expect([cap.style.width, cap.style.height, cap.dataset['tone']]).toEqual(['125px', '100px', 'strong']);
    const pair = container.querySelector<HTMLElement>('.keycap-legend-pair')!;
    expect([pair.textContent, pair.style.gap, pair.style.fontSize]).toEqual(['~`', '7px', '22px']);
    expect(container.querySelector('.keycap-art rect')).not.toBeNull();
  });

  it.each([
    ['a single character is upper-cased', 'q', '.keycap-legend-single', 'Q', '26px'],
    ['a longer text keeps its case', 'Fn\nlock', '.keycap-legend-text', 'Fn\nlock', '22px'],
  ])('%s', (_name, legend, selector, text, fontSize) => {
    const { container } = render(<Keycap size={100} legend={legend} state="empty" />);
    const el = container.querySelector<HTMLElement>(selector)!;
    expect([el.textContent, el.style.fontSize]).toEqual([text, fontSize]);
    expect(container.querySelector<HTMLElement>('.keycap')!.dataset['tone']).toBe('subtle');
  });

  it('places the legend lower on rows 3 and 4, and centres it on the altgr sculpt', () => {
    const top = (row: 1 | 2 | 3 | 4) => render(<Keycap size={100} row={row} legend="x" />).container.querySelector<HTMLElement>('.keycap-legend')!.style.top;
    expect([top(1), top(2), top(3), top(4)]).toEqual(['3px', '3px', '6px', '6px']);
    const altgr = render(<Keycap size={100} sculpt="altgr" legend="alt gr" />).container.querySelectorAll<HTMLElement>('.keycap-legend');
    const last = altgr[altgr.length - 1]!;
    expect([last.style.left, last.style.top, last.style.fontSize]).toEqual(['45%', '51%', '19px']);
  });

  it('shows a legend that looks like markup as text', () => {
    const { container } = render(<Keycap size={64} legend="<img src=x onerror=alert(1)>" />);
    expect(container.querySelector('img')).toBeNull();
    expect(container.textContent).toBe('<img src=x onerror=alert(1)>');
  });
});
