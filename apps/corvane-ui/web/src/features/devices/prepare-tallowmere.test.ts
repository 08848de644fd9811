import { describe, expect, test } from 'vitest';
import { tallowmereArtMarkup } from './drawings/tallowmere-art';
import { tallowmereKeys, tallowmereRows } from './key-tables';
import { prepareTallowmereArt, type DrawingKey } from './prepare-tallowmere';

const parse = (markup: string) => new DOMParser().parseFromString(markup, 'image/svg+xml').documentElement;

describe('the prepared Tallowmere art', () => {
  const prepared = prepareTallowmereArt(tallowmereArtMarkup, tallowmereRows);
  const sprite = parse(prepared.spriteMarkup);
  const all = (selector: string) => Array.from(sprite.querySelectorAll(selector));

  test('tags every key, control, glyph and marking of the generated art', () => {
    const ids = tallowmereKeys.map((k) => k.id);
    expect([...prepared.keyBoxes.keys()]).toEqual(ids);
    expect(all('.tm-cap').map((el) => el.id).sort()).toEqual(ids.map((id) => `key-${id}`).sort());
    expect(ids.map((id) => sprite.querySelector(`[id="key-${id}"]`)?.getAttribute('data-key-id'))).toEqual(ids);
    expect(all('.tm-aux').map((el) => el.getAttribute('data-aux-id'))).toEqual(['knob', 'timer-start-stop', 'timer-reset', 'wordometer-start-stop', 'wordometer-reset']);
    expect(all('[id^="glyph-"]').length).toBe(21);
    expect(all('.tm-glyph-fn').map((el) => el.id)).toEqual(tallowmereRows[0]!.map((k) => `glyph-${k.id}`));
    expect(all('[id^="frontmark-"]').map((el) => el.id)).toEqual([...tallowmereRows[0]!.map((k) => `frontmark-${k.id}`), 'frontmark-num-grave', 'frontmark-num-1', 'frontmark-num-2', 'frontmark-num-3']);
    expect(all('text.tm-glyph[data-glyph-for^="timer"], text.tm-glyph[data-glyph-for^="wordometer"]').map((el) => el.getAttribute('data-glyph-for'))).toEqual(['timer-start-stop', 'timer-reset', 'wordometer-start-stop']);
    expect(all('[id^="homemark-"]').map((el) => [el.id, el.getAttribute('data-glyph-for'), el.children.length, el.children[0]!.localName])).toEqual([
      ['homemark-home-f', 'home-f', 1, 'line'],
      ['homemark-home-j', 'home-j', 1, 'line'],
    ]);
  });

  test('hides every printed legend and leaves no black behind', () => {
    const legends = all('[id="Legends_x5F_real"] text');
    expect(legends.filter((t) => !t.classList.contains('tm-hide-text')).map((t) => t.textContent)).toEqual([]);
    expect(legends.map((t) => t.textContent)).toEqual(expect.arrayContaining(['$ 4', '\u201d\u2019', 'PageUp', 'Alt Gr', '~`', ':;', '<,', '?/']));
    expect(prepared.spriteMarkup).not.toMatch(/#000\b|#000000|#231f20|#1d1d1b/i);
    expect(sprite.getAttribute('viewBox')).toBe('550 370 2230 1235');
    expect(sprite.hasAttribute('width')).toBe(false);
    expect(parse(prepared.chassisFreeMarkup).getAttribute('viewBox')).toBe('580 388 2086 930');
  });

  test('the drawing copies carry no ids', () => {
    expect(prepared.markup).not.toMatch(/ id="/);
    expect(prepared.chassisFreeMarkup).not.toMatch(/ id="/);
    expect(parse(prepared.markup).querySelectorAll('[data-key-id]').length).toBe(88);
  });
});

describe('preparing small fixtures', () => {
  const rows: DrawingKey[][] = [[{ id: 'a' }, { id: 'b' }, { id: 'c' }], [], [], [{ id: 'home-f' }, { id: 'home-j' }], [], []];
  const fixture = `<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">
    <g id="Function_Row_Keycaps_x5F_R4">
      <g><path d="M300 10 L0 0"/></g>
      <g><polygon points="150,5 190,5 190,40"/></g>
      <g><rect x="0" y="0" width="90" height="50" stroke="#231F20" style="fill:#1D1D1B;opacity:1"/></g>
    </g>
    <g id="Row_2_Keycaps">
      <g><rect x="0" y="100" width="50" height="50" stroke="#333"/></g>
      <line x1="20" y1="140" x2="30" y2="140"/>
      <g><rect x="60" y="100" width="50" height="50"/></g>
      <path d="M80 140h10" stroke="#000"/>
    </g>
    <g id="Escape_Glyph"><path d="M0 0h4v4zM1 1h2v2z"/><path d="M0 0h4M9 9h1" stroke="#000"/><path d="M0 0h4v4z"/><path fill="none" d="M0 0zM1 1z"/></g>
  </svg>`;
  const prepared = prepareTallowmereArt(fixture, rows);
  const root = parse(prepared.spriteMarkup);

  test('caps take their ids by left edge, a path counting only by its first point', () => {
    const row = root.querySelector('[id="Function_Row_Keycaps_x5F_R4"]')!;
    expect(Array.from(row.children).map((g) => g.getAttribute('data-key-id'))).toEqual(['c', 'b', 'a']);
    expect(prepared.keyBoxes.get('a')).toEqual({ x: 0, y: 0, w: 90, h: 50 });
    expect(prepared.keyBoxes.get('c')).toEqual({ x: 300, y: 10, w: 0, h: 0 });
  });

  test('black turns into the text colour in attributes and style, other colours stay', () => {
    const rect = root.querySelector('[data-key-id="a"] rect')!;
    expect([rect.getAttribute('stroke'), rect.getAttribute('style')]).toEqual(['currentColor', 'fill:currentColor;opacity:1']);
    expect(root.querySelector('[data-key-id="home-f"] rect')!.getAttribute('stroke')).toBe('#333');
  });

  test('loose marks over the homing keys are grouped with them', () => {
    expect(Array.from(root.querySelectorAll('[id^="homemark-"]')).map((g) => [g.id, Array.from(g.children).map((c) => c.localName)])).toEqual([
      ['homemark-home-f', ['line']],
      ['homemark-home-j', ['path']],
    ]);
  });

  test('only filled, unstroked glyph paths of several sub-paths get an outline', () => {
    const paths = Array.from(root.querySelectorAll('[id="glyph-a"] path'));
    expect(paths.map((p) => [p.getAttribute('stroke'), p.getAttribute('stroke-width')])).toEqual([
      ['currentColor', '1.25px'],
      ['currentColor', null],
      [null, null],
      [null, null],
    ]);
  });
});
