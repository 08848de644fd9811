// One (application, action) row: what the app gets, "Changed" when the user set it, and the
// buttons that change it. The page and the keymap card share it.
import type { ReactNode } from 'react';
import { Button, Chip } from '../../kit';
import { rowState, type ActionChange, type CatalogEntry } from './catalog';
import { KeystrokeEditor } from './keystroke-editor';
import { formatKeystroke } from './keystroke';

export interface MappingRowProps {
  label: ReactNode;
  entry: CatalogEntry;
  defaults: CatalogEntry;
  actionId: string;
  os: string;
  editing: boolean;
  onEdit(open: boolean): void;
  onChange(change: ActionChange): void;
  /** the default's own row has no reset or off of its own in the card */
  readOnly?: boolean;
}

export function MappingRow({ label, entry, defaults, actionId, os, editing, onEdit, onChange, readOnly = false }: MappingRowProps) {
  const s = rowState(entry, defaults, actionId);
  return (
    <div className="wa-row" data-app={entry.bundle_id} data-action={actionId}>
      <span className="wa-row-label">{label}</span>
      <span className="wa-row-keys">{s.off ? 'Off — does nothing here' : s.keystroke ? formatKeystroke(s.keystroke) : '—'}</span>
      {s.changed && <Chip tone="warning">Changed</Chip>}
      {!readOnly && (
        <span className="wa-row-buttons">
          <Button variant="text" onClick={() => onEdit(!editing)}>
            {s.off || s.keystroke === null ? 'Set a key' : 'Edit'}
          </Button>
          {!s.off && s.keystroke !== null && (
            <Button variant="text" onClick={() => onChange({ kind: 'off' })}>
              Off
            </Button>
          )}
          {s.changed && (
            <Button variant="text" onClick={() => onChange({ kind: 'reset' })}>
              Reset
            </Button>
          )}
        </span>
      )}
      {editing && (
        <KeystrokeEditor
          os={os}
          initial={s.off ? null : s.keystroke}
          onCancel={() => onEdit(false)}
          onSave={(keystroke) => {
            onEdit(false);
            onChange({ kind: 'set', keystroke });
          }}
        />
      )}
    </div>
  );
}
