// One banner row below the header: an icon and title over the detail, a progress bar while busy,
// and its buttons.
import type { ReactNode } from 'react';
import { Button, icons } from '../../kit';
import type { BannerSeverity } from './service-texts';
import './service-health.css';

export interface BannerAction {
  label: string;
  onClick(): void;
  filled?: boolean;
  disabled?: boolean;
}

export interface StatusBannerProps {
  severity: BannerSeverity;
  title: ReactNode;
  detail?: ReactNode;
  actions?: readonly BannerAction[];
  busy?: boolean;
}

const BORDER: Record<BannerSeverity, string> = {
  warning: 'var(--qm-warning-text-strong)',
  error: 'var(--qm-error)',
  info: 'var(--qm-base-text-weak)',
};

export function StatusBanner({ severity, title, detail, actions = [], busy = false }: StatusBannerProps) {
  const colour = busy ? 'var(--qm-base-text-strong)' : BORDER[severity];
  return (
    <div
      className="qm-status-banner qm-reveal"
      role={severity === 'info' ? 'status' : 'alert'}
      data-severity={severity}
      style={{ ['--qm-banner-colour' as string]: colour }}
    >
      <span className="qm-status-banner-icon" aria-hidden="true">
        <icons.Warning size={20} />
      </span>
      <div className="qm-status-banner-text">
        <div className="qm-status-banner-title">{title}</div>
        {detail && <div className="qm-status-banner-detail">{detail}</div>}
      </div>
      {busy && <div className="progress-indeterminate qm-status-banner-progress" aria-hidden="true" />}
      {actions.map((a) => (
        <Button
          key={a.label}
          variant={a.filled ? 'filled' : 'outlined'}
          colour="secondary"
          width="auto"
          disabled={a.disabled}
          onClick={a.onClick}
        >
          {a.label}
        </Button>
      ))}
    </div>
  );
}
