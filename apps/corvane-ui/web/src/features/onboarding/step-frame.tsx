// The frame every setup step shares: eyebrow, title, body, the main button and the skip link,
// and the status line some steps show.
import type { ReactNode } from 'react';
import { Button, StatusDot } from '../../kit';

export interface StepFrameProps {
  eyebrow?: string;
  title: string;
  children?: ReactNode;
  mainLabel?: string;
  mainDisabled?: boolean;
  onMain: () => void;
  /** Shown when given: the skip link, which also moves on. */
  onSkip?: () => void;
  testId?: string;
}

export function StepFrame({ eyebrow, title, children, mainLabel = 'Continue', mainDisabled = false, onMain, onSkip, testId }: StepFrameProps) {
  return (
    <section className="qm-onb-step" aria-labelledby="onboarding-step-title" data-testid={testId}>
      {eyebrow && <p className="qm-onb-eyebrow">{eyebrow.toUpperCase()}</p>}
      <h1 className="qm-onb-title" id="onboarding-step-title" tabIndex={-1}>
        {title}
      </h1>
      <div className="qm-onb-body">{children}</div>
      <div className="qm-onb-footer">
        <Button variant="filled" colour="primary" width="lg" disabled={mainDisabled} onClick={onMain}>
          {mainLabel}
        </Button>
        {onSkip && (
          <Button variant="text" colour="secondary" onClick={onSkip}>
            Skip for now →
          </Button>
        )}
      </div>
    </section>
  );
}

export type StatusTone = 'good' | 'off' | 'other';

export function StatusLine({ tone, waiting = false, label }: { tone: StatusTone; waiting?: boolean; label: string }) {
  const colour = tone === 'good' ? 'success' : tone === 'off' ? 'base-text-subtle' : 'base-text-weak';
  return (
    <p className="qm-onb-status" role="status">
      <StatusDot colour={colour} hollow={waiting} />
      <span>{label}</span>
    </p>
  );
}

