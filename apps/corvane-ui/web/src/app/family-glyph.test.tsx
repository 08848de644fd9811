import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { Pencil } from '../kit/controls/icons';
import { FamilyGlyphIcon } from './family-glyph';

afterEach(cleanup);

describe('family glyphs', () => {
  it('draws the glyph of a service family, in the line-icon frame, as decoration', () => {
    const { container } = render(<FamilyGlyphIcon code="smart-hearthdeck" size={24} />);
    const svg = container.querySelector('svg')!;
    expect(svg.getAttribute('data-glyph')).toBe('hearthdeck');
    expect(svg.getAttribute('width')).toBe('24');
    expect(svg.getAttribute('viewBox')).toBe('0 0 20 20');
    expect(svg.getAttribute('stroke')).toBe('currentColor');
    expect(svg.getAttribute('aria-hidden')).toBe('true');
    expect(svg.getAttribute('role')).toBeNull();
  });

  it('reads cloud spellings and becomes an image with a title', () => {
    const { container } = render(<FamilyGlyphIcon code=" Nimbo-2" title="Nimbo" />);
    const svg = container.querySelector('svg')!;
    expect(svg.getAttribute('data-glyph')).toBe('nimbo');
    expect(svg.getAttribute('role')).toBe('img');
    expect(svg.getAttribute('aria-label')).toBe('Nimbo');
    expect(svg.getAttribute('aria-hidden')).toBeNull();
  });

  it('draws nothing for a family it does not know', () => {
    const { container } = render(<FamilyGlyphIcon code="tallowmere" />);
    expect(container.innerHTML).toBe('');
  });

  it('shares its frame with the kit icons', () => {
    const glyph = render(<FamilyGlyphIcon code="marrowin" />).container.querySelector('svg')!;
    const icon = render(<Pencil />).container.querySelector('svg')!;
    for (const name of ['width', 'height', 'viewBox', 'fill', 'stroke', 'stroke-width', 'stroke-linecap', 'stroke-linejoin']) {
      expect(glyph.getAttribute(name)).toBe(icon.getAttribute(name));
    }
  });
});
