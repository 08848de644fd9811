// The crop square of the profile photo, in the displayed image's pixels: where it starts, how
// dragging, the corner handles and the keys move it, how it follows a resized window, and which
// of the image's own pixels it covers.

export interface Square {
  x: number;
  y: number;
  size: number;
}

export interface Bounds {
  width: number;
  height: number;
}

export type Corner = 'nw' | 'ne' | 'sw' | 'se';

export const MIN_CROP = 64;
const START_CROP = 280;
export const KEY_STEP = 8;
export const KEY_STEP_LARGE = 32;

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), Math.max(low, high));
const shorter = (b: Bounds) => Math.min(b.width, b.height);

/** Inside the image, at least 64 pixels (unless the image is smaller) and at most its shorter side. */
export function fitSquare(square: Square, bounds: Bounds): Square {
  const size = Math.min(Math.max(square.size, MIN_CROP), shorter(bounds));
  return { size, x: clamp(square.x, 0, bounds.width - size), y: clamp(square.y, 0, bounds.height - size) };
}

export function initialSquare(bounds: Bounds): Square {
  const size = Math.max(MIN_CROP, Math.min(START_CROP, shorter(bounds)));
  return fitSquare({ size, x: (bounds.width - size) / 2, y: (bounds.height - size) / 2 }, bounds);
}

export function moveSquare(square: Square, dx: number, dy: number, bounds: Bounds): Square {
  return fitSquare({ ...square, x: square.x + dx, y: square.y + dy }, bounds);
}

/**
 * A corner handle dragged by (dx, dy): the square grows by the larger of the two movements in the
 * handle's direction, the opposite corner staying where it is.
 */
export function resizeFromCorner(square: Square, corner: Corner, dx: number, dy: number, bounds: Bounds): Square {
  const west = corner === 'nw' || corner === 'sw';
  const north = corner === 'nw' || corner === 'ne';
  const growth = Math.max(west ? -dx : dx, north ? -dy : dy);
  const anchorX = west ? square.x + square.size : square.x;
  const anchorY = north ? square.y + square.size : square.y;
  const room = Math.min(west ? anchorX : bounds.width - anchorX, north ? anchorY : bounds.height - anchorY);
  const size = Math.min(Math.max(square.size + growth, Math.min(MIN_CROP, room)), room);
  return { size, x: west ? anchorX - size : anchorX, y: north ? anchorY - size : anchorY };
}

/** Grows or shrinks around the centre. */
export function resizeAroundCentre(square: Square, by: number, bounds: Bounds): Square {
  const size = Math.min(Math.max(square.size + by, MIN_CROP), shorter(bounds));
  const centreX = square.x + square.size / 2;
  const centreY = square.y + square.size / 2;
  return fitSquare({ size, x: centreX - size / 2, y: centreY - size / 2 }, bounds);
}

/** The square after a key: arrows move it, "+"/"=" and "-"/"_" resize it; null for other keys. */
export function squareAfterKey(square: Square, key: string, shift: boolean, bounds: Bounds): Square | null {
  const step = shift ? KEY_STEP_LARGE : KEY_STEP;
  switch (key) {
    case 'ArrowLeft':
      return moveSquare(square, -step, 0, bounds);
    case 'ArrowRight':
      return moveSquare(square, step, 0, bounds);
    case 'ArrowUp':
      return moveSquare(square, 0, -step, bounds);
    case 'ArrowDown':
      return moveSquare(square, 0, step, bounds);
    case '+':
    case '=':
      return resizeAroundCentre(square, step, bounds);
    case '-':
    case '_':
      return resizeAroundCentre(square, -step, bounds);
    default:
      return null;
  }
}

/** The same part of the image after the displayed image changed size. */
export function refitSquare(square: Square, from: Bounds, to: Bounds): Square {
  const scale = from.width > 0 ? to.width / from.width : 1;
  return fitSquare({ x: square.x * scale, y: square.y * scale, size: square.size * scale }, to);
}

/** The image's own pixels under the square (whole pixels, inside the image). */
export function sourceRegion(square: Square, shown: Bounds, natural: Bounds): Square {
  const scale = shown.width > 0 ? natural.width / shown.width : 1;
  const size = Math.max(1, Math.min(Math.round(square.size * scale), shorter(natural)));
  return {
    size,
    x: clamp(Math.round(square.x * scale), 0, natural.width - size),
    y: clamp(Math.round(square.y * scale), 0, natural.height - size),
  };
}

/** A JPEG stays JPEG at quality 0.9; every other source becomes PNG. */
export function croppedEncoding(sourceType: string): { type: 'image/jpeg' | 'image/png'; quality?: number } {
  return sourceType === 'image/jpeg' ? { type: 'image/jpeg', quality: 0.9 } : { type: 'image/png' };
}
