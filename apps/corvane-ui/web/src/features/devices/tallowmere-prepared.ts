// The Tallowmere art, prepared once per page load and shared by every drawing and key glyph.
import { tallowmereArtMarkup } from './drawings/tallowmere-art';
import { tallowmereRows } from './key-tables';
import { prepareTallowmereArt, type PreparedTallowmere } from './prepare-tallowmere';

let prepared: PreparedTallowmere | null = null;

export function preparedTallowmere(): PreparedTallowmere {
  prepared ??= prepareTallowmereArt(tallowmereArtMarkup, tallowmereRows);
  return prepared;
}
