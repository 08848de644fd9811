// Line glyphs of the device families, on the kit's 20-unit grid in the current colour.
import type { ReactNode } from 'react';
import { LineIcon } from '../kit/controls/icons';
import { familyInfo, type FamilyGlyph } from './families';

const GLYPHS: Record<FamilyGlyph, ReactNode> = {
  // a writing deck: screen over a keyboard
  hearthdeck: (
    <>
      <rect x="3" y="3" width="14" height="6" rx="1" />
      <path d="M2 12h16l-1 5H3z" />
      <path d="M5 14.5h10" />
    </>
  ),
  // a typewriter with its carriage
  marrowin: (
    <>
      <path d="M4 5h12" />
      <rect x="5" y="7" width="10" height="4" rx="1" />
      <path d="M3 11h14l1 6H2z" />
    </>
  ),
  // a slim e-ink slate
  nimbo: (
    <>
      <rect x="5" y="2" width="10" height="16" rx="2" />
      <path d="M8 15h4" />
    </>
  ),
  // a pocket keyboard
  dartling: (
    <>
      <rect x="2" y="6" width="16" height="8" rx="2" />
      <path d="M5 9h.01M8 9h.01M11 9h.01M14 9h.01M6 11.5h8" />
    </>
  ),
};

export function FamilyGlyphIcon({ code, size = 20, title }: { code: string; size?: number; title?: string }) {
  const glyph = familyInfo(code)?.glyph;
  if (!glyph) return null;
  return (
    <LineIcon size={size} title={title} data-glyph={glyph}>
      {GLYPHS[glyph]}
    </LineIcon>
  );
}
