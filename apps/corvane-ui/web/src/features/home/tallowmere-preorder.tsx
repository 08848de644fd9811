// The card that introduces the Tallowmere to someone who has none yet and leads to the maker's
// store page for it. The add-device page shows it too, with an extra action of its own.
import type { ReactNode } from 'react';
import { FeatureCard, Link } from '../../kit';
import { openExternal } from '../../app/shell-env';

export const TALLOWMERE_PRODUCT_PAGE = 'https://quillmoor.com/tallowmere';

function TallowmereIcon() {
  return (
    <svg width={28} height={28} viewBox="0 0 28 28" fill="none" stroke="currentColor" strokeWidth={1.5} strokeLinecap="round" strokeLinejoin="round">
      <rect x="2.5" y="8" width="23" height="12" rx="2" />
      <path d="M6 12h1M9.5 12h1M13 12h2M17.5 12h1M21 12h1M7 16h14" />
    </svg>
  );
}

export interface TallowmerePreorderProps {
  /** A further action after the store link. */
  extraAction?: ReactNode;
  testId?: string;
}

export function TallowmerePreorder({ extraAction, testId }: TallowmerePreorderProps) {
  return (
    <FeatureCard
      icon={<TallowmereIcon />}
      title="Tallowmere"
      body="Quillmoor’s keyboard for writers, with a timer and a word counter built in. Corvane sets up its keys, macros and focus sessions."
      action={
        <>
          <Link variant="subtle" asButton onClick={() => void openExternal(TALLOWMERE_PRODUCT_PAGE)}>
            Pre-order, or check your order →
          </Link>
          {extraAction}
        </>
      }
      testId={testId}
    />
  );
}
