// The Tallowmere's line glyph: a keyboard with its two drums, on the kit's 20-unit grid.
import { LineIcon } from '../../kit/controls/icons';

export function TallowmereGlyph({ size = 20 }: { size?: number }) {
  return (
    <LineIcon size={size} data-glyph="tallowmere">
      <rect x="2" y="8" width="16" height="8" rx="1.5" />
      <circle cx="6.5" cy="5" r="1.8" />
      <circle cx="13.5" cy="5" r="1.8" />
      <path d="M5 11h.01M8 11h.01M11 11h.01M14 11h.01M6 13.5h8" />
    </LineIcon>
  );
}
