import { describe, expect, it } from 'vitest';
import { ApiError } from '../../../cloud/rest-request';
import { croppedEncoding, fitSquare, initialSquare, refitSquare, resizeFromCorner, sourceRegion, squareAfterKey } from './crop-geometry';
import { challengesOf, normalisePenName, penNameProblem, photoProblem, PHOTO_MAX_BYTES, profileSave, slugProblem, validateProfileForm } from './profile-rules';
import { dropOnto, flatOrder, moveBy, publicationsOf, topLevelIdOf } from './publication-order';

describe('pen names', () => {
  it('typographic apostrophes and double spaces are normalised before the check', () => {
    expect(normalisePenName('  O\u2019Brien   Ann ')).toBe("O'Brien Ann");
    expect(penNameProblem('O\u2019Brien  Ann')).toBeNull();
  });

  it.each([
    ['', null],
    ['Ada Inkwell', null],
    ['Łucja K. Nowak-Wiśniewska', null],
    ['李小龍', null],
    ['4ever', 'pen_name_invalid_format'],
    ['.Ada', 'pen_name_invalid_format'],
    ['Ada_Inkwell', 'pen_name_invalid_format'],
    ['Ada!', 'pen_name_invalid_format'],
    ['A'.repeat(120), null],
    ['A'.repeat(121), 'pen_name_too_long'],
  ])('%j: %s', (name, problem) => expect(penNameProblem(name)).toBe(problem));

  it('a public profile needs one; the format message comes from the table', () => {
    const values = { pen_name: '  ', bio: '', location: '', facebook_handle: '', twitter_handle: '', linkedin_handle: '' };
    expect(validateProfileForm(values, true)).toEqual({ pen_name: 'Pen name required to make profile public.' });
    expect(validateProfileForm(values, false)).toEqual({});
    expect(validateProfileForm({ ...values, pen_name: '9' }, false)).toEqual({
      pen_name: 'Pen names start with a letter and can only use letters, spaces, periods, apostrophes, and hyphens.',
    });
  });

  it('a save sends the normalised name and null for empty optional fields', () => {
    expect(profileSave({ pen_name: 'Ada\u2018s  Ink', bio: 'Hi', location: ' ', facebook_handle: 'ada', twitter_handle: '', linkedin_handle: ' ada-i ' }, true)).toEqual({
      pen_name: "Ada's Ink",
      bio: 'Hi',
      is_public: true,
      location: null,
      facebook: 'ada',
      twitter: null,
      linkedin: 'ada-i',
    });
  });
});

describe('profile addresses', () => {
  it.each([
    ['ab', 'slug_too_short'],
    ['abc', null],
    ['a'.repeat(50), null],
    ['a'.repeat(51), 'slug_too_long'],
    ['ada.ink', 'slug_invalid_charset'],
    ['ada ink', 'slug_invalid_charset'],
    ['1ada', 'slug_invalid_initial'],
    ['_ada', 'slug_invalid_initial'],
    ['Ada_Ink-2', null],
  ])('%j: %s', (slug, problem) => expect(slugProblem(slug)).toBe(problem));
});

describe('photos', () => {
  it.each([
    [{ type: 'image/png', size: PHOTO_MAX_BYTES }, null],
    [{ type: 'image/jpeg', size: PHOTO_MAX_BYTES + 1 }, 'File too large. Max size is 3MB.'],
    [{ type: 'image/avif', size: 10 }, null],
    [{ type: 'image/gif', size: 10 }, 'Unsupported file type. Use PNG, JPEG, WEBP, AVIF.'],
  ])('%j: %s', (file, problem) => expect(photoProblem(file)).toBe(problem));

  it('a JPEG stays JPEG at 0.9, everything else becomes PNG', () => {
    expect(croppedEncoding('image/jpeg')).toEqual({ type: 'image/jpeg', quality: 0.9 });
    expect(croppedEncoding('image/webp')).toEqual({ type: 'image/png' });
  });
});

describe('crop square', () => {
  const wide = { width: 600, height: 400 };

  it('starts centred at 280 or the shorter side, never below 64', () => {
    expect(initialSquare(wide)).toEqual({ x: 160, y: 60, size: 280 });
    expect(initialSquare({ width: 200, height: 150 })).toEqual({ x: 25, y: 0, size: 150 });
    expect(initialSquare({ width: 300, height: 40 }).size).toBe(40);
  });

  it.each([
    ['ArrowLeft', false, { x: 152, y: 60, size: 280 }],
    ['ArrowDown', true, { x: 160, y: 92, size: 280 }],
    ['ArrowUp', true, { x: 160, y: 28, size: 280 }],
    ['+', false, { x: 156, y: 56, size: 288 }],
    ['=', true, { x: 144, y: 44, size: 312 }],
    ['-', false, { x: 164, y: 64, size: 272 }],
    ['_', true, { x: 176, y: 76, size: 248 }],
  ])('%s (shift %s) gives %j', (key, shift, square) => expect(squareAfterKey(initialSquare(wide), key, shift, wide)).toEqual(square));

  it('keys keep it inside the image and between 64 and the shorter side; other keys do nothing', () => {
    const corner = { x: 0, y: 0, size: 64 };
    expect(squareAfterKey(corner, 'ArrowLeft', true, wide)).toEqual(corner);
    expect(squareAfterKey(corner, '-', false, wide)).toEqual(corner);
    expect(squareAfterKey({ x: 0, y: 0, size: 396 }, '+', false, wide)!.size).toBe(400);
    expect(squareAfterKey(corner, 'a', false, wide)).toBeNull();
  });

  it('a corner handle takes the larger movement in its direction, the opposite corner fixed', () => {
    const square = { x: 100, y: 100, size: 100 };
    expect(resizeFromCorner(square, 'se', 30, 10, wide)).toEqual({ x: 100, y: 100, size: 130 });
    expect(resizeFromCorner(square, 'nw', -5, -20, wide)).toEqual({ x: 80, y: 80, size: 120 });
    expect(resizeFromCorner(square, 'ne', 10, 40, wide)).toEqual({ x: 100, y: 90, size: 110 });
    expect(resizeFromCorner(square, 'sw', 80, -90, wide)).toEqual({ x: 136, y: 100, size: 64 });
    // It stops at the image's edge.
    expect(resizeFromCorner(square, 'se', 500, 500, wide)).toEqual({ x: 100, y: 100, size: 300 });
  });

  it('follows the image when the window resizes, and maps to the image’s own pixels', () => {
    const square = { x: 160, y: 60, size: 280 };
    expect(refitSquare(square, wide, { width: 300, height: 200 })).toEqual({ x: 80, y: 30, size: 140 });
    expect(fitSquare({ x: 500, y: 500, size: 900 }, wide)).toEqual({ x: 200, y: 0, size: 400 });
    expect(sourceRegion(square, wide, { width: 1200, height: 800 })).toEqual({ x: 320, y: 120, size: 560 });
  });
});

describe('challenges of a refused change to private', () => {
  it('keeps the entries with a slug and a name', () => {
    const error = new ApiError(409, {
      code: 'challenge_withdrawal_required',
      challenges: [{ slug: 'nano', name: 'NaNoWriMo', end_date: '2026-11-30', consequence: 'Your rank is lost.' }, { slug: 'x' }, { name: 'y' }, 'z'],
    });
    expect(challengesOf(error)).toEqual([{ slug: 'nano', name: 'NaNoWriMo', end_date: '2026-11-30', consequence: 'Your rank is lost.' }]);
    expect(challengesOf(new ApiError(409, { code: 'challenge_withdrawal_required' }))).toBeNull();
  });
});

describe('gallery order', () => {
  const items = publicationsOf([
    { id: 'w1', type: 'book', title: 'One' },
    { id: 'g1', type: 'group', title: 'Series', publications: [{ id: 'w2', type: 'article', title: 'Two', publication_group_id: 'g1' }, { id: 'w3', type: 'book', title: 'Three', publication_group_id: 'g1' }] },
    { id: 'w4', type: 'book', title: 'Four' },
    { id: 'g2', type: 'group', title: 'Other', publications: [] },
  ]);
  const order = (list: ReturnType<typeof publicationsOf> | null) => flatOrder(list!).map((o) => (o.group_id ? `${o.group_id}/${o.id}` : o.id));

  it('the flat order lists each group followed by its works', () => {
    expect(order(items)).toEqual(['w1', 'g1', 'g1/w2', 'g1/w3', 'w4', 'g2']);
  });

  it('up and down swap with the neighbour at the item’s own level', () => {
    expect(order(moveBy(items, 'w4', -1))).toEqual(['w1', 'w4', 'g1', 'g1/w2', 'g1/w3', 'g2']);
    expect(order(moveBy(items, 'w2', 1))).toEqual(['w1', 'g1', 'g1/w3', 'g1/w2', 'w4', 'g2']);
    expect(moveBy(items, 'w1', -1)).toBeNull();
    expect(moveBy(items, 'w3', 1)).toBeNull();
  });

  it('a work dropped on a group joins its end; anything dropped on a work, or a group on a group, takes its place', () => {
    expect(order(dropOnto(items, 'w4', 'g1'))).toEqual(['w1', 'g1', 'g1/w2', 'g1/w3', 'g1/w4', 'g2']);
    expect(order(dropOnto(items, 'g2', 'w1'))).toEqual(['g2', 'w1', 'g1', 'g1/w2', 'g1/w3', 'w4']);
    expect(order(dropOnto(items, 'w1', 'g2'))).toEqual(['g1', 'g1/w2', 'g1/w3', 'w4', 'g2', 'g2/w1']);
    expect(order(dropOnto(items, 'g1', 'g2'))).toEqual(['w1', 'w4', 'g2', 'g1', 'g1/w2', 'g1/w3']);
    expect(dropOnto(items, 'w1', 'w1')).toBeNull();
  });

  it('only top-level items are dragged', () => {
    expect(topLevelIdOf('|w1')).toBe('w1');
    expect(topLevelIdOf('g1|w2')).toBeNull();
  });
});
