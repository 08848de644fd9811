import { useEffect, useState } from 'react';
import type { ReactNode } from 'react';
import { withClassName } from './class-names';

export type TagColour = 'secondary' | 'error' | 'success' | 'warning' | 'neutral';

export interface TagProps {
  colour?: TagColour;
  startIcon?: ReactNode;
  endIcon?: ReactNode;
  truncate?: boolean;
  className?: string;
  children?: ReactNode;
}

export function Tag({ colour = 'secondary', startIcon, endIcon, truncate = true, className, children }: TagProps) {
  return (
    <span className={withClassName('sendrel-tag', className)} data-color={colour} data-truncate={truncate ? 'true' : 'false'}>
      {startIcon}
      <span className="sendrel-tag-label">{children}</span>
      {endIcon}
    </span>
  );
}

export function Paper({ padding = 'lg', className, children }: { padding?: 'none' | 'md' | 'lg'; className?: string; children?: ReactNode }) {
  return (
    <div className={withClassName('qm-paper', className)} data-padding={padding}>
      {children}
    </div>
  );
}

export type AlertStatus = 'info' | 'warning' | 'error';

export function Alert({ status = 'info', action, children }: { status?: AlertStatus; action?: ReactNode; children?: ReactNode }) {
  return (
    <div className="qm-alert" data-status={status} role={status === 'error' ? 'alert' : 'status'}>
      <div className="qm-alert-message">{children}</div>
      {action && <div className="qm-alert-action">{action}</div>}
    </div>
  );
}

export function StatusDot({ colour = 'success-text-strong', hollow = false }: { colour?: string; hollow?: boolean }) {
  return (
    <span
      className="qm-status-dot"
      data-hollow={hollow ? 'true' : 'false'}
      aria-hidden="true"
      style={{ ['--qm-dot-colour' as string]: `var(--qm-${colour})` }}
    />
  );
}

const SKELETON_HEIGHT = { sm: '0.5rem', md: 'var(--qm-skeleton-height)', lg: '1.25rem' } as const;

export function Skeleton({ height = 'md' }: { height?: keyof typeof SKELETON_HEIGHT | number }) {
  const h = typeof height === 'number' ? `${height}px` : SKELETON_HEIGHT[height];
  return <span className="qm-skeleton" aria-hidden="true" style={{ height: h }} />;
}

export const LOADING_SKELETON_DELAY_MS = 150;

/** Quick answers never flash a placeholder: the skeleton waits before it shows. */
export function LoadingState({ height = 96, label = 'Loading' }: { height?: number; label?: string }) {
  const [showSkeleton, setShowSkeleton] = useState(false);
  useEffect(() => {
    const timer = setTimeout(() => setShowSkeleton(true), LOADING_SKELETON_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);
  return (
    <div className="qm-loading-state" role="status" aria-label={label} style={{ minHeight: height }}>
      {showSkeleton && <Skeleton />}
    </div>
  );
}

export function BarsSpinner({ label = 'Loading' }: { label?: string }) {
  return (
    <span className="qm-bars-spinner" role="status" aria-label={label}>
      <span />
      <span />
      <span />
    </span>
  );
}

export interface FeatureCardProps {
  icon?: ReactNode;
  title: ReactNode;
  body?: ReactNode;
  action?: ReactNode;
  note?: ReactNode;
  testId?: string;
}

export function FeatureCard({ icon, title, body, action, note, testId }: FeatureCardProps) {
  return (
    <section className="qm-feature-card" data-testid={testId}>
      {icon && <div className="qm-feature-card-icon" aria-hidden="true">{icon}</div>}
      <h2 className="qm-feature-card-title">{title}</h2>
      {body && <div className="qm-feature-card-body">{body}</div>}
      {(action || note) && (
        <div className="qm-feature-card-footer">
          {action}
          {note && <span className="qm-feature-card-note">{note}</span>}
        </div>
      )}
    </section>
  );
}

export function SettingRow({ title, caption, control }: { title: ReactNode; caption?: ReactNode; control?: ReactNode }) {
  return (
    <div className="qm-setting-row">
      <div className="qm-setting-row-text">
        <div className="qm-setting-row-title">{title}</div>
        {caption && <div className="qm-setting-row-caption">{caption}</div>}
      </div>
      {control && <div className="qm-setting-row-control">{control}</div>}
    </div>
  );
}

export function FormError({ message, bordered = true }: { message?: string | null; bordered?: boolean }) {
  if (!message) return null;
  if (bordered) return <Alert status="error">{message}</Alert>;
  return (
    <p className="qm-form-error" role="alert">
      {message}
    </p>
  );
}
