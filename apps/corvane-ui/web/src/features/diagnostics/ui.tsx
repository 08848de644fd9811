// The building blocks every diagnostics page shares: tones, cards, the status pill, check rows,
// the device-required notice and the test-screen frame.
import type { ReactNode } from 'react';
import { PageHeader } from '../../kit';
import { BackLink } from '../shell/back-link';
import './diagnostics.css';

export type Tone = 'ok' | 'warn' | 'fail' | 'pending' | 'unknown' | 'neutral';

/** The component kit's colour of each tone, readable on the page's own background. */
export const TONE_COLOUR: Record<Tone, string> = {
  ok: 'var(--qm-success-text-strong)',
  warn: 'var(--qm-warning-text-strong)',
  fail: 'var(--qm-error)',
  pending: 'var(--qm-led-blue)',
  unknown: 'var(--qm-base-text-weak)',
  neutral: 'var(--qm-neutral-text-strong)',
};

const TONE_RANK: Record<Tone, number> = { fail: 5, warn: 4, pending: 3, unknown: 2, neutral: 1, ok: 0 };

/** The worst of some tones (fail before warn before pending …), ok for none. */
export function worstTone(tones: readonly Tone[]): Tone {
  return tones.reduce<Tone>((worst, t) => (TONE_RANK[t] > TONE_RANK[worst] ? t : worst), 'ok');
}

export function ToneDot({ tone }: { tone: Tone }) {
  return <span className="dg-dot" data-tone={tone} aria-hidden="true" style={{ background: TONE_COLOUR[tone] }} />;
}

export function StatusPill({ tone, children, testId }: { tone: Tone; children: ReactNode; testId?: string }) {
  return (
    <span className="dg-pill" data-tone={tone} data-testid={testId} style={{ color: TONE_COLOUR[tone] }}>
      <ToneDot tone={tone} />
      <span className="dg-pill-text">{children}</span>
    </span>
  );
}

export interface CardProps {
  label: string;
  title?: ReactNode;
  description?: ReactNode;
  icon?: ReactNode;
  tone?: Tone;
  /** The page's main card gets a heavier border. */
  primary?: boolean;
  headerItem?: ReactNode;
  testId?: string;
  children?: ReactNode;
}

export function Card({ label, title, description, icon, tone = 'neutral', primary = false, headerItem, testId, children }: CardProps) {
  return (
    <section className="dg-card" data-primary={primary ? 'true' : 'false'} data-tone={tone} data-testid={testId} aria-label={typeof title === 'string' ? title : label}>
      <header className="dg-card-head">
        {icon !== undefined && (
          <span className="dg-card-icon" aria-hidden="true" style={{ color: TONE_COLOUR[tone] }}>
            {icon}
          </span>
        )}
        <div className="dg-card-titles">
          <p className="dg-label">{label}</p>
          {title !== undefined && <h3 className="dg-card-title">{title}</h3>}
          {description !== undefined && <p className="dg-card-description">{description}</p>}
        </div>
        {headerItem !== undefined && <div className="dg-card-header-item">{headerItem}</div>}
      </header>
      {children}
    </section>
  );
}

/** A card whose header is only its label and a status pill. */
export function StatusCard({ label, tone, status, testId, children }: { label: string; tone: Tone; status: ReactNode; testId?: string; children?: ReactNode }) {
  return (
    <Card label={label} tone={tone} headerItem={<StatusPill tone={tone}>{status}</StatusPill>} {...(testId ? { testId } : {})}>
      {children}
    </Card>
  );
}

export interface CheckRowProps {
  tone: Tone;
  title: ReactNode;
  icon?: ReactNode;
  tag?: string;
  detail?: ReactNode;
  trailing?: ReactNode;
  testId?: string;
}

export function CheckRow({ tone, title, icon, tag, detail, trailing, testId }: CheckRowProps) {
  return (
    <div className="dg-check" data-tone={tone} data-testid={testId}>
      <span className="dg-check-mark" style={{ color: TONE_COLOUR[tone] }}>
        {icon ?? <ToneDot tone={tone} />}
      </span>
      <div className="dg-check-body">
        <p className="dg-check-title">
          <strong>{title}</strong>
          {tag !== undefined && <span className="dg-tag">{tag}</span>}
        </p>
        {detail !== undefined && <p className="dg-check-detail">{detail}</p>}
      </div>
      {trailing !== undefined && <div className="dg-check-trailing">{trailing}</div>}
    </div>
  );
}

export const DEVICE_REQUIRED_TITLE = 'Connect your Tallowmere to run this test';

/** The note when the device is there; otherwise a notice saying why the test needs it. */
export function DeviceRequired({ connected, note, reason }: { connected: boolean; note?: ReactNode; reason: ReactNode }) {
  if (connected) return note === undefined ? null : <p className="dg-note">{note}</p>;
  return (
    <div className="dg-required" role="status">
      <p className="dg-required-title">{DEVICE_REQUIRED_TITLE}</p>
      <p className="dg-note">{reason}</p>
    </div>
  );
}

export const BACK_TO_TROUBLESHOOTING = '← Back to Troubleshooting';

/** The frame of the pages reached from the troubleshooting page. */
export function TestScreen({ title, description, testId, children }: { title: string; description: ReactNode; testId?: string; children?: ReactNode }) {
  return (
    <div className="dg-page" data-testid={testId}>
      <BackLink label={BACK_TO_TROUBLESHOOTING} target="/troubleshooting" />
      <PageHeader title={title} subtitle={description} />
      {children}
    </div>
  );
}

export { formatDuration } from './duration';
