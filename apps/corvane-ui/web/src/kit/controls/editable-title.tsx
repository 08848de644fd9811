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
  // Enter, Escape and blur all end the edit; the flag keeps a blur that follows the other two
  // from ending it a second time (and committing after Escape, or twice after Enter).
  const ended = useRef(false);

  useEffect(() => {
    if (editing) input.current?.select();
  }, [editing]);

  const start = () => {
    ended.current = false;
    setDraft(value);
    setEditing(true);
  };
  const finish = () => {
    setEditing(false);
    if (ended.current) return;
    ended.current = true;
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
            ended.current = true;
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
