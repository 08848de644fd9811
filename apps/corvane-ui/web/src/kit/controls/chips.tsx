import { useEffect, useRef, useState } from 'react';
import type { KeyboardEvent, ReactNode } from 'react';

export function Chip({ tone = 'neutral', selected = false, disabled = false, children }: { tone?: string; selected?: boolean; disabled?: boolean; children?: ReactNode }) {
  return (
    <span className="qm-chip" data-tone={tone} data-selected={selected ? 'true' : 'false'} data-disabled={disabled ? 'true' : 'false'}>
      {children}
    </span>
  );
}

export function ChipButton({
  tone = 'neutral',
  selected = false,
  disabled = false,
  onClick,
  children,
}: {
  tone?: string;
  selected?: boolean;
  disabled?: boolean;
  onClick?: () => void;
  children?: ReactNode;
}) {
  return (
    <button
      type="button"
      className="qm-chip qm-press"
      data-tone={tone}
      data-selected={selected ? 'true' : 'false'}
      aria-pressed={selected}
      disabled={disabled}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

export function ChipGroup({ label, children }: { label?: string; children?: ReactNode }) {
  return (
    <div className="qm-chip-group" role="group" aria-label={label}>
      {children}
    </div>
  );
}

/** Keeps the items whose label holds the trimmed, lower-cased filter text. */
export function filterChipItems<T>(items: readonly T[], label: (item: T) => string, filter: string): T[] {
  const needle = filter.trim().toLowerCase();
  if (!needle) return [...items];
  return items.filter((item) => label(item).toLowerCase().includes(needle));
}

export interface InputWithChipsProps {
  values: readonly string[];
  labels?: (value: string) => string;
  icons?: (value: string) => ReactNode;
  /** Absent, or false for a value, keeps that chip. */
  canRemove?: (value: string) => boolean;
  remove(value: string): void;
  /** The entry's text; answers nothing. */
  commit(text: string): void;
  onClose?: () => void;
  filterText?: string;
  onFilterTextChange?: (text: string) => void;
  placeholder?: string;
  ariaLabel?: string;
}

export function InputWithChips({
  values,
  labels = (v) => v,
  icons,
  canRemove = () => true,
  remove,
  commit,
  onClose,
  filterText,
  onFilterTextChange,
  placeholder,
  ariaLabel = 'Add',
}: InputWithChipsProps) {
  const [ownText, setOwnText] = useState('');
  const text = filterText ?? ownText;
  const setText = (t: string) => {
    if (filterText === undefined) setOwnText(t);
    onFilterTextChange?.(t);
  };
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!onClose) return;
    const onPointerDown = (e: PointerEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) onClose();
    };
    document.addEventListener('pointerdown', onPointerDown);
    return () => document.removeEventListener('pointerdown', onPointerDown);
  }, [onClose]);

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      if (text.trim() === '') onClose?.();
      else {
        commit(text);
        setText('');
      }
    } else if (e.key === 'Escape') {
      onClose?.();
    } else if (e.key === 'Backspace' && text === '' && values.length > 0) {
      const last = values[values.length - 1]!;
      if (canRemove(last)) remove(last);
    }
  };

  return (
    <div className="qm-input-chips" ref={box}>
      {values.map((v) => (
        <span key={v} className="qm-chip" data-tone="neutral">
          {icons?.(v)}
          <span>{labels(v)}</span>
          {canRemove(v) && (
            <button type="button" className="qm-chip-remove qm-focus" aria-label="Remove" onClick={() => remove(v)}>
              ×
            </button>
          )}
        </span>
      ))}
      <input
        className="qm-input-chips-entry"
        value={text}
        placeholder={placeholder}
        aria-label={ariaLabel}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKeyDown}
      />
    </div>
  );
}
