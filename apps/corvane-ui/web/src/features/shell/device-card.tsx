// One card of the rail: glyph, name and status line, then whatever the card holds below.
import type { ReactNode } from 'react';
import { StatusDot } from '../../kit';

export interface CardStatusLine {
  colour: string;
  label: string;
  hollow?: boolean;
}

export interface DeviceCardProps {
  current: boolean;
  online: boolean;
  glyph: ReactNode;
  name: string;
  status: CardStatusLine;
  onClick?: () => void;
  /** shown under the status line, inside the card's header */
  text?: ReactNode;
  children?: ReactNode;
}

export function DeviceCard({ current, online, glyph, name, status, onClick, text, children }: DeviceCardProps) {
  const header = (
    <>
      <span className="qm-rail-glyph" aria-hidden="true">
        {glyph}
      </span>
      <span className="qm-rail-card-titles">
        <span className="qm-rail-card-name">{name}</span>
        <span className="qm-rail-card-status">
          <StatusDot colour={status.colour} hollow={status.hollow ?? false} />
          <span>{status.label}</span>
        </span>
      </span>
    </>
  );
  return (
    <div className="qm-rail-card" data-current={current ? 'true' : 'false'} data-faded={!current && !online ? 'true' : 'false'}>
      {onClick ? (
        <button type="button" className="qm-rail-card-header qm-press" aria-current={current ? 'page' : undefined} onClick={onClick}>
          {header}
        </button>
      ) : (
        <div className="qm-rail-card-header">{header}</div>
      )}
      {text && <p className="qm-rail-card-text">{text}</p>}
      {children}
    </div>
  );
}

export interface NavListItem {
  label: string;
  active: boolean;
  badge?: string | null;
  onClick(): void;
}

export function CardNavList({ label, items }: { label: string; items: readonly NavListItem[] }) {
  return (
    <nav className="qm-rail-nav" aria-label={label}>
      {items.map((item) => (
        <button
          key={item.label}
          type="button"
          className="qm-rail-nav-item qm-focus"
          data-active={item.active ? 'true' : 'false'}
          aria-current={item.active ? 'page' : undefined}
          onClick={item.onClick}
        >
          <span>{item.label}</span>
          {item.badge && <span className="qm-rail-badge">{item.badge}</span>}
        </button>
      ))}
    </nav>
  );
}
