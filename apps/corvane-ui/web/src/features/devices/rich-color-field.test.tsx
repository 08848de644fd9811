import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fieldToRgb, presetHexes, type FieldColor } from './color-picker-math';
import { LEGACY_SWATCHES_KEY, SWATCHES_KEY } from './color-swatches';
import { RichColorField, type RichColorFieldProps } from './rich-color-field';

const ORANGE: FieldColor = { h: 30, s: 100, v: 100 };

function Harness({ start = ORANGE, onChange, ...rest }: Partial<RichColorFieldProps> & { start?: FieldColor }) {
  const [hsv, setHsv] = useState(start);
  return (
    <RichColorField
      {...rest}
      hsv={hsv}
      onChange={(next) => {
        onChange?.(next);
        setHsv(next);
      }}
    />
  );
}

const input = (name: string) => screen.getByLabelText(name) as HTMLInputElement;
const swatchNames = () => screen.queryAllByRole('button', { name: /^Use / }).map((b) => b.getAttribute('aria-label'));

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('hex entry', () => {
  it('takes six digits, keeps the colour on three and shows it again on leaving', () => {
    const onChange = vi.fn();
    render(<Harness onChange={onChange} />);
    expect(input('HEX').value).toBe('ff8000');
    fireEvent.change(input('HEX'), { target: { value: 'f80' } });
    expect(input('HEX').value).toBe('f80');
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.blur(input('HEX'));
    expect(input('HEX').value).toBe('ff8000');
    fireEvent.change(input('HEX'), { target: { value: '#00FF00zz99' } });
    expect(input('HEX').value).toBe('00FF00');
    expect(onChange.mock.calls).toEqual([[{ h: 120, s: 100, v: 100 }]]);
  });

  it('reverts a text that is not a colour when the field loses focus', () => {
    const onChange = vi.fn();
    render(<Harness onChange={onChange} />);
    fireEvent.change(input('HEX'), { target: { value: '12g4' } });
    expect(input('HEX').value).toBe('124');
    fireEvent.blur(input('HEX'));
    expect(input('HEX').value).toBe('ff8000');
    expect(onChange).not.toHaveBeenCalled();
  });
});

describe('number entry', () => {
  it.each([
    ['RGB', 'R', '300', { r: 255 }, '255'],
    ['RGB', 'G', '12.6', { g: 13 }, '13'],
    ['HSV', 'H°', '400', { h: 360 }, '360'],
    ['HSV', 'S%', '-5', { s: 0 }, '0'],
    ['HSV', 'V%', '49.5', { v: 50 }, '50'],
  ])('%s %s typed %s becomes %j', (format, label, typed, expected, shown) => {
    const onChange = vi.fn();
    render(<Harness onChange={onChange} />);
    fireEvent.click(screen.getByRole('button', { name: format }));
    fireEvent.change(input(label), { target: { value: typed } });
    expect(onChange).toHaveBeenCalledTimes(1);
    const [next] = onChange.mock.calls[0]! as [FieldColor];
    expect(format === 'RGB' ? fieldToRgb(next) : next).toMatchObject(expected);
    expect(input(label).value).toBe(shown);
  });

  it('ignores what is not a number', () => {
    const onChange = vi.fn();
    render(<Harness onChange={onChange} />);
    fireEvent.click(screen.getByRole('button', { name: 'RGB' }));
    for (const text of ['abc', '', ' ', '1e']) fireEvent.change(input('B'), { target: { value: text } });
    expect(onChange).not.toHaveBeenCalled();
    expect([input('R').value, input('G').value, input('B').value]).toEqual(['255', '128', '0']);
  });
});

describe('picker', () => {
  it('moves with the arrow keys, ten steps with Shift', () => {
    const onChange = vi.fn();
    render(<Harness start={{ h: 100, s: 50, v: 50 }} onChange={onChange} />);
    const hue = screen.getByRole('slider', { name: 'Hue' });
    const area = screen.getByRole('slider', { name: 'Saturation and brightness' });
    fireEvent.keyDown(hue, { key: 'ArrowRight' });
    fireEvent.keyDown(hue, { key: 'ArrowLeft', shiftKey: true });
    fireEvent.keyDown(area, { key: 'ArrowUp' });
    fireEvent.keyDown(area, { key: 'ArrowLeft', shiftKey: true });
    fireEvent.keyDown(area, { key: 'End' });
    expect(onChange.mock.calls.map(([c]) => c)).toEqual([
      { h: 101, s: 50, v: 50 },
      { h: 91, s: 50, v: 50 },
      { h: 91, s: 50, v: 51 },
      { h: 91, s: 40, v: 51 },
      { h: 91, s: 100, v: 51 },
    ]);
    expect(hue.getAttribute('aria-valuenow')).toBe('91');
    expect(area.getAttribute('aria-valuetext')).toBe('Saturation 100%, brightness 51%');
  });

  it('changes only the value with the brightness range', () => {
    const onChange = vi.fn();
    render(<Harness onChange={onChange} />);
    fireEvent.change(screen.getByRole('slider', { name: 'Brightness' }), { target: { value: '25' } });
    expect(onChange.mock.calls).toEqual([[{ h: 30, s: 100, v: 25 }]]);
    expect(screen.getByTestId('brightness-value').textContent).toBe('25');
  });

  it('ignores every change while disabled', () => {
    const onChange = vi.fn();
    const { container } = render(<Harness disabled onChange={onChange} />);
    fireEvent.keyDown(screen.getByRole('slider', { name: 'Hue' }), { key: 'ArrowRight' });
    fireEvent.keyDown(screen.getByRole('slider', { name: 'Saturation and brightness' }), { key: 'ArrowUp' });
    fireEvent.change(input('HEX'), { target: { value: '00ff00' } });
    fireEvent.click(screen.getByRole('button', { name: 'Use #ff0000' }));
    expect(onChange).not.toHaveBeenCalled();
    expect(container.querySelector('.qm-color-field')?.getAttribute('data-disabled')).toBe('true');
  });
});

describe('swatches', () => {
  it('starts from the presets and sets the colour of a swatch', () => {
    const onChange = vi.fn();
    render(<Harness onChange={onChange} />);
    expect(screen.getByText('SAVED')).toBeTruthy();
    expect(swatchNames()).toEqual(presetHexes().map((h) => `Use ${h}`));
    fireEvent.click(screen.getByRole('button', { name: 'Use #00ff00' }));
    expect(onChange.mock.calls).toEqual([[{ h: 120, s: 100, v: 100 }]]);
    expect(screen.getByRole('button', { name: 'Use #00ff00' }).getAttribute('data-current')).toBe('true');
    expect(screen.getByRole('button', { name: 'Save current color' })).toHaveProperty('disabled', true);
  });

  it('keeps only the strings of a stored list and falls back to the presets for an unreadable one', () => {
    localStorage.setItem(SWATCHES_KEY, JSON.stringify(['#ff0000', 5, null, '#123456']));
    render(<Harness />);
    expect(swatchNames()).toEqual(['Use #ff0000', 'Use #123456']);
    cleanup();
    localStorage.setItem(SWATCHES_KEY, '{"a":');
    render(<Harness />);
    expect(swatchNames()).toEqual(presetHexes().map((h) => `Use ${h}`));
    cleanup();
    localStorage.setItem(SWATCHES_KEY, '{"a":1}');
    render(<Harness />);
    expect(swatchNames()).toEqual(presetHexes().map((h) => `Use ${h}`));
  });

  it('carries the older list over once, ahead of the presets', () => {
    localStorage.setItem(LEGACY_SWATCHES_KEY, JSON.stringify(['#123456', '#ff0000', 7]));
    const setItem = vi.spyOn(localStorage, 'setItem');
    render(<Harness />);
    const expected = ['#123456', '#ff0000', ...presetHexes().filter((h) => h !== '#ff0000')];
    expect(swatchNames()).toEqual(expected.map((h) => `Use ${h}`));
    expect(setItem.mock.calls).toEqual([[SWATCHES_KEY, JSON.stringify(expected)]]);
    cleanup();
    render(<Harness />);
    expect(setItem).toHaveBeenCalledTimes(1);
  });

  it('saves the current colour at the front and drops the oldest past 18', () => {
    const eighteen = Array.from({ length: 18 }, (_, i) => `#0000${i.toString(16).padStart(2, '0')}`);
    localStorage.setItem(SWATCHES_KEY, JSON.stringify(eighteen));
    render(<Harness />);
    fireEvent.click(screen.getByRole('button', { name: 'Save current color' }));
    const stored = JSON.parse(localStorage.getItem(SWATCHES_KEY)!) as string[];
    expect(stored).toEqual(['#ff8000', ...eighteen.slice(0, 17)]);
    expect(swatchNames()).toEqual(stored.map((h) => `Use ${h}`));
    fireEvent.click(screen.getByRole('button', { name: 'Forget #000000' }));
    expect(JSON.parse(localStorage.getItem(SWATCHES_KEY)!)).toEqual(['#ff8000', ...eighteen.slice(1, 17)]);
  });

  it('ignores a storage that refuses writes', () => {
    vi.spyOn(localStorage, 'setItem').mockImplementation(() => {
      throw new Error('QuotaExceededError');
    });
    render(<Harness />);
    fireEvent.click(screen.getByRole('button', { name: 'Save current color' }));
    expect(swatchNames()[0]).toBe('Use #ff8000');
  });

  it('offers fixed swatches as test colours without saving', () => {
    const getItem = vi.spyOn(localStorage, 'getItem');
    render(<Harness fixedSwatches={['#ff0000', '#00ff00', '#0000ff', '#ffffff']} />);
    expect(screen.getByText('TEST COLORS')).toBeTruthy();
    expect(swatchNames()).toEqual(['Use #ff0000', 'Use #00ff00', 'Use #0000ff', 'Use #ffffff']);
    expect(screen.queryByRole('button', { name: 'Save current color' })).toBeNull();
    expect(screen.queryByRole('button', { name: /^Forget/ })).toBeNull();
    expect(getItem).not.toHaveBeenCalled();
  });
});
