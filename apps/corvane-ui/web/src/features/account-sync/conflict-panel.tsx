// The review panel at the bottom left of the main window for settings changed on two machines at
// once: per item a pair of choices and a diff, per conflict an apply button. It only draws what it
// is given; the choices, the collapse and the notice belong to the caller.
import { useEffect, useMemo, useRef, type KeyboardEvent } from 'react';
import { Button } from '../../kit';
import { CHANGED_AGAIN, choicesFor, pickOf, type Conflict, type ConflictItem, type Decisions, type Side } from './conflicts';
import { lineDiff, type DiffLine } from './line-diff';
import './account-sync.css';

const ANNOUNCEMENT =
  'Settings on another machine changed. Review the sync prompt at the bottom left of the window. Press Escape inside the prompt to set it aside without losing your choices.';

export interface ConflictPanelProps {
  conflicts: readonly Conflict[];
  decisions: Decisions;
  collapsed: boolean;
  notice: string | null;
  applying: ReadonlySet<string>;
  openDiffs: ReadonlySet<string>;
  onDecide(conflict: Conflict, item: ConflictItem, pick: Side): void;
  onApply(conflict: Conflict): void;
  onCollapse(collapsed: boolean): void;
  onToggleDiff(id: string): void;
}

export const diffId = (conflict: Conflict, item: ConflictItem) => `${conflict.id}\u0000${item.key}`;

const SIDES: { side: Side; label: string }[] = [
  { side: 'local', label: 'Keep this machine' },
  { side: 'remote', label: 'Use other machine' },
];

/** Two choices acting as one radio group: arrows switch and move focus; one of them is in the tab order. */
function ChoicePair({ item, pick, onPick }: { item: ConflictItem; pick: Side | null; onPick(side: Side): void }) {
  const refs = useRef<(HTMLButtonElement | null)[]>([]);
  const onKeyDown = (event: KeyboardEvent, index: number) => {
    const step = event.key === 'ArrowRight' || event.key === 'ArrowDown' ? 1 : event.key === 'ArrowLeft' || event.key === 'ArrowUp' ? -1 : 0;
    if (step === 0) return;
    event.preventDefault();
    const next = (index + step + SIDES.length) % SIDES.length;
    onPick(SIDES[next]!.side);
    refs.current[next]?.focus();
  };
  return (
    <div className="qm-sync-choices" role="radiogroup" aria-label={item.label}>
      {SIDES.map(({ side, label }, index) => {
        const checked = pick === side;
        const tabbable = checked || (pick === null && side === 'local');
        return (
          <button
            key={side}
            ref={(el) => {
              refs.current[index] = el;
            }}
            type="button"
            role="radio"
            aria-checked={checked}
            tabIndex={tabbable ? 0 : -1}
            className="qm-sync-choice qm-press"
            data-checked={checked}
            onClick={() => onPick(side)}
            onKeyDown={(e) => onKeyDown(e, index)}
          >
            {label}
          </button>
        );
      })}
    </div>
  );
}

export function DiffColumn({ title, lines, missing, side }: { title: string; lines: DiffLine[] | null; missing: string; side: Side }) {
  return (
    <div className="qm-sync-diff-column">
      <div className="qm-sync-diff-title">{title}</div>
      <div className="qm-sync-diff-box" tabIndex={0} role="group" aria-label={title}>
        {lines === null ? (
          <div className="qm-sync-diff-missing">{missing}</div>
        ) : (
          lines.map((line, i) => (
            <div key={i} className="qm-sync-diff-line" data-only={line.only ? side : undefined}>
              {line.text === '' ? '\u00a0' : line.text}
            </div>
          ))
        )}
      </div>
    </div>
  );
}

export function ItemDiff({ item }: { item: ConflictItem }) {
  const diff = useMemo(() => lineDiff(item.local_json, item.remote_json), [item.local_json, item.remote_json]);
  return (
    <div className="qm-sync-diff">
      <DiffColumn title="This machine" side="local" lines={item.local_json === undefined ? null : diff.local} missing="(removed on this machine)" />
      <DiffColumn title="Other machine" side="remote" lines={item.remote_json === undefined ? null : diff.remote} missing="(removed on the other machine)" />
    </div>
  );
}

function ConflictBlock({ conflict, props }: { conflict: Conflict; props: ConflictPanelProps }) {
  const applying = props.applying.has(conflict.id) || conflict.resolving;
  const ready = choicesFor(props.decisions, conflict) !== null;
  const headingId = `qm-sync-conflict-${conflict.id}`;
  return (
    <section className="qm-sync-conflict" aria-labelledby={headingId}>
      <h3 id={headingId} className="qm-sync-conflict-label">
        {conflict.label}
      </h3>
      {conflict.changed_again && <p className="qm-sync-warning">{CHANGED_AGAIN}</p>}
      {conflict.resolve_error !== null && !applying && <p className="qm-sync-warning">Couldn’t apply: {conflict.resolve_error}</p>}
      {conflict.items.map((item) => {
        const open = props.openDiffs.has(diffId(conflict, item));
        return (
          <div key={item.key} className="qm-sync-item">
            <div className="qm-sync-item-row">
              <span className="qm-sync-item-label">{item.label}</span>
              <ChoicePair item={item} pick={pickOf(props.decisions, conflict.id, item)} onPick={(side) => props.onDecide(conflict, item, side)} />
              <button type="button" className="qm-sync-diff-toggle qm-press" aria-expanded={open} onClick={() => props.onToggleDiff(diffId(conflict, item))}>
                {open ? 'Hide diff' : 'Show diff'}
              </button>
            </div>
            {open && <ItemDiff item={item} />}
          </div>
        );
      })}
      <div className="qm-sync-apply">
        {!ready && <span className="qm-sync-undecided">Decide each section to apply</span>}
        <Button width="auto" disabled={!ready || applying} onClick={() => props.onApply(conflict)}>
          {applying ? 'Applying…' : conflict.scope === 'device' ? 'Apply device choices' : 'Apply account choices'}
        </Button>
      </div>
    </section>
  );
}

export function ConflictPanel(props: ConflictPanelProps) {
  const restore = useRef<HTMLButtonElement | null>(null);
  const focusRestore = useRef(false);
  useEffect(() => {
    if (props.collapsed && focusRestore.current) restore.current?.focus();
    focusRestore.current = false;
  }, [props.collapsed]);
  if (props.conflicts.length === 0) return null;

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    focusRestore.current = true;
    props.onCollapse(true);
  };
  return (
    <div className="qm-sync-review">
      <div className="qm-visually-hidden" role="alert" aria-live="assertive">
        {ANNOUNCEMENT}
      </div>
      {props.collapsed ? (
        <Button ref={restore} className="qm-sync-restore" variant="outlined" colour="secondary" width="auto" onClick={() => props.onCollapse(false)}>
          Settings changed on another machine — review
        </Button>
      ) : (
        <section className="qm-sync-panel" aria-labelledby="qm-sync-title" onKeyDown={onKeyDown}>
          <header className="qm-sync-header">
            <span className="qm-sync-dot" aria-hidden="true" />
            <div className="qm-sync-heading">
              <h2 id="qm-sync-title" className="qm-sync-title">
                Settings on another machine changed
              </h2>
              <p className="qm-sync-lede">Both machines edited the same settings since the last sync. Pick which version to keep — nothing is overwritten until you decide.</p>
            </div>
            <button type="button" className="qm-sync-collapse qm-press" aria-label="Collapse" onClick={() => props.onCollapse(true)}>
              –
            </button>
          </header>
          <p className="qm-sync-notice" role="status">
            {props.notice ?? ''}
          </p>
          {props.conflicts.map((conflict) => (
            <ConflictBlock key={conflict.id} conflict={conflict} props={props} />
          ))}
        </section>
      )}
    </div>
  );
}
