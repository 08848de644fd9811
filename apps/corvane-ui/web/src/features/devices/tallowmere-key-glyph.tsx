// One key of the Tallowmere drawn on its own by reference to the prepared art, which one hidden
// element holds once per page (the only copy that keeps the art's ids).
import { useLayoutEffect } from 'react';
import { preparedTallowmere } from './tallowmere-prepared';
import './devices.css';

const SPRITE_ID = 'tm-art-sprite';
let users = 0;

/** Places the prepared art once in the document while any key glyph is shown. */
function useArtSprite(): void {
  useLayoutEffect(() => {
    users += 1;
    if (!document.getElementById(SPRITE_ID)) {
      const holder = document.createElement('div');
      holder.id = SPRITE_ID;
      holder.className = 'tm-sprite';
      holder.setAttribute('aria-hidden', 'true');
      holder.innerHTML = preparedTallowmere().spriteMarkup;
      document.body.appendChild(holder);
    }
    return () => {
      users -= 1;
      if (users === 0) document.getElementById(SPRITE_ID)?.remove();
    };
  }, []);
}

export function TallowmereKeyGlyph({ capId, size = 40 }: { capId: string; size?: number }) {
  useArtSprite();
  const box = preparedTallowmere().keyBoxes.get(capId);
  if (!box) return null;
  const vb = { x: box.x - 10, y: box.y - 10, w: box.w + 20, h: box.h + 20 };
  return (
    <svg
      className="tm-key-glyph"
      viewBox={`${vb.x} ${vb.y} ${vb.w} ${vb.h}`}
      height={size}
      width={(size * vb.w) / vb.h}
      aria-hidden="true"
      focusable="false"
    >
      <use href={`#key-${capId}`} />
      <use href={`#glyph-${capId}`} />
    </svg>
  );
}
