import { useEffect, useRef, useState } from 'react';
import { Pencil } from './icons';

export interface EditableTitleProps {
  value: string;
  onCommit(value: string): void;
  ariaLabel?: string;
  maxLength?: number;
}

/** The text to commit, or null when the edit changes nothing worth keeping. */
export function titleToCommit(draft: string, current: string): string | null {
  const next = draft.trim();
  return next !== '' && next !== current ? next : null;
}

export function EditableTitle({ value, onCommit, ariaLabel = 'Rename', maxLength }: EditableTitleProps) {
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState(value);
  const input = useRef<HTMLInputElement>(null);
  // Escape and blur both end the edit; the flag stops the blur that follows Escape committing.
  const cancelled = useRef(false);

  useEffect(() => {
    if (editing) input.current?.select();
  }, [editing]);

  const start = () => {
    cancelled.current = false;
    setDraft(value);
    setEditing(true);
  };
  const finish = () => {
    setEditing(false);
    if (cancelled.current) return;
    const next = titleToCommit(draft, value);
    if (next !== null) onCommit(next);
  };

  if (editing) {
    return (
      <input
        ref={input}
        className="qm-editable-title-input"
        aria-label={ariaLabel}
        value={draft}
        maxLength={maxLength}
        onChange={(e) => setDraft(e.target.value)}
        onBlur={finish}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            finish();
          } else if (e.key === 'Escape') {
            e.preventDefault();
            cancelled.current = true;
            setEditing(false);
          }
        }}
      />
    );
  }
  return (
    <div className="qm-editable-title">
      <span
        className="qm-editable-title-text qm-focus"
        role="button"
        tabIndex={0}
        aria-label={`${ariaLabel}: ${value}`}
        onClick={start}
        onKeyDown={(e) => {
          if (e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            start();
          }
        }}
      >
        {value}
      </span>
      <button type="button" className="qm-editable-title-pencil qm-focus" aria-label={ariaLabel} tabIndex={-1} onClick={start}>
        <Pencil size={16} />
      </button>
    </div>
  );
}
