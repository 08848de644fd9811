// The chain editor: one row per step, each with its type and a value editor, reordered by drag
// and drop or the handle's arrow keys. Pages that own a chain hold the steps; this only edits them.
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useToast } from '../../kit/toast/toast-provider';
import { Button } from '../../kit/controls/button';
import {
  clampWait,
  defaultStepValue,
  keyComboLabel,
  MEDIA_LABELS,
  newStep,
  STEP_MODIFIERS,
  WAIT_MAX_MS,
  type ChainStep,
  type StepType,
} from '../devices/adapt';
import { KeyComboCapture } from './capture-field';
import { capturedStepKey } from './key-names';
import { launchPlaceholder, pagePlatform } from './platform';
import './chain-editor.css';

export interface MenuOption {
  value: string;
  label: string;
}

export interface ChainEditorProps {
  value: readonly ChainStep[];
  onChange(steps: ChainStep[]): void;
  allowEmpty?: boolean;
  maxSteps?: number;
  limitNote?: ReactNode;
  appOptions?: readonly MenuOption[];
  macroOptions?: readonly MenuOption[];
  mediaSupported?: boolean;
  renderWriterActionInfo?: (action: string) => ReactNode;
}

export const UNDO_REMOVE_MS = 4000;

/** The steps the editor starts from: the given ones, else none or one key combo, cut to the limit. */
export function normaliseSteps(value: readonly ChainStep[], allowEmpty: boolean, maxSteps?: number): ChainStep[] {
  const steps = value.length > 0 || allowEmpty ? [...value] : [newStep('keyCombo')];
  return maxSteps === undefined ? steps : steps.slice(0, Math.max(0, maxSteps));
}

/** The list with the step at `from` moved to `to`. */
export function moveStep<T>(list: readonly T[], from: number, to: number): T[] {
  if (from === to || from < 0 || to < 0 || from >= list.length || to >= list.length) return [...list];
  const next = [...list];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved!);
  return next;
}

type Entry<V extends string = string> = readonly [V, string] | null;

const TYPE_MENU: readonly Entry<StepType>[] = [
  ['keyCombo', 'Type a key combo'],
  ['writerAction', 'Writer action'],
  ['macro', 'Run a macro'],
  ['media', 'Media key'],
  ['wait', 'Wait'],
  null,
  ['layer', 'Switch layer'],
  ['focus', 'Focus / DND'],
  ['timer', 'Timer action'],
  ['wordometer', 'Wordometer action'],
  null,
  ['launchApp', 'Launch app'],
  ['openUrl', 'Open URL'],
  null,
  ['disabled', 'Do nothing'],
];

export const WRITER_ACTIONS: readonly Entry[] = [
  ['undo', 'Undo'],
  ['redo', 'Redo'],
  ['find', 'Find'],
  ['replace', 'Replace'],
  ['reload', 'Reload'],
  null,
  ['navigateBack', 'Navigate back'],
  ['navigateForward', 'Navigate forward'],
  ['documentTop', 'Document top'],
  ['documentBottom', 'Document bottom'],
  ['paragraphUp', 'Paragraph up'],
  ['paragraphDown', 'Paragraph down'],
  null,
  ['bold', 'Bold'],
  ['italic', 'Italic'],
  ['underline', 'Underline'],
  ['cut', 'Cut'],
  ['copy', 'Copy'],
  ['paste', 'Paste'],
  ['save', 'Save'],
  ['open', 'Open'],
  null,
  ['escape', 'Escape'],
  ['print', 'Print'],
];

const media = (usages: string) => usages.split(' ').map((u) => [u, MEDIA_LABELS[u]!] as const);
const MEDIA_MENU: readonly Entry[] = [
  ...media('play-pause stop next-track prev-track fast-forward rewind eject'),
  null,
  ...media('mute volume-up volume-down'),
  null,
  ...media('brightness-up brightness-down'),
];

const LAYER_MODES: readonly Entry[] = [
  ['momentary', 'Hold (momentary)'],
  ['toggle', 'Toggle'],
  ['oneShot', 'One-shot'],
  ['tapHold', 'Tap / hold'],
];
const LAYERS: readonly Entry[] = [
  ['base', 'Base'],
  ['fn', 'Function'],
];
const FOCUS_ACTIONS: readonly Entry[] = [
  ['toggle', 'Toggle current focus profile'],
  ['endSession', 'End focus session'],
  ['activate', 'Activate a profile…'],
];
const TIMER_ACTIONS: readonly Entry[] = [
  ['start', 'Start / resume'],
  ['pause', 'Pause'],
  ['reset', 'Reset'],
  ['cycleMode', 'Cycle mode'],
];
const WORDOMETER_ACTIONS: readonly Entry[] = [
  ['reset', 'Reset count'],
  ['toggleDisplay', 'Toggle display'],
];

const SEPARATOR = '──────────';
// No app target starts with a blank: targets are trimmed before they are stored.
const OTHER_APP = ' other';

function Menu({ label, value, entries, onChange, width }: { label: string; value: string; entries: readonly Entry[]; onChange(value: string): void; width?: number }) {
  return (
    <select className="chain-select qm-focus" aria-label={label} value={value} style={width ? { width } : undefined} onChange={(e) => onChange(e.target.value)}>
      {entries.map((entry, i) =>
        entry === null ? (
          <option key={`sep-${i}`} disabled aria-hidden="true">
            {SEPARATOR}
          </option>
        ) : (
          <option key={entry[0]} value={entry[0]}>
            {entry[1]}
          </option>
        ),
      )}
    </select>
  );
}

const numberFormat = () => new Intl.NumberFormat(undefined);

function WaitEditor({ value, onChange, n }: { value: unknown; onChange(ms: number): void; n: number }) {
  const stored = typeof value === 'number' ? value : 0;
  return (
    <span className="chain-wait">
      <input
        className="chain-input qm-focus"
        type="number"
        min={0}
        max={WAIT_MAX_MS}
        step={10}
        aria-label={`Step ${n} wait in milliseconds`}
        value={clampWait(stored)}
        onChange={(e) => onChange(clampWait(e.target.value))}
      />
      <span className="chain-unit">ms</span>
      {stored > WAIT_MAX_MS && <span className="chain-note">Capped at {numberFormat().format(WAIT_MAX_MS)} ms.</span>}
    </span>
  );
}

function LaunchAppEditor({ value, onChange, apps, n }: { value: string; onChange(v: string): void; apps: readonly MenuOption[]; n: number }) {
  const placeholder = launchPlaceholder(pagePlatform());
  const listed = apps.some((a) => a.value === value);
  const [typing, setTyping] = useState(apps.length === 0 || (value !== '' && !listed));
  const field = (
    <input className="chain-input qm-focus" type="text" aria-label={`Step ${n} app`} placeholder={placeholder} value={value} onChange={(e) => onChange(e.target.value)} />
  );
  if (apps.length === 0) return field;
  if (typing)
    return (
      <span className="chain-launch">
        {field}
        <Button
          variant="text"
          onClick={() => {
            onChange('');
            setTyping(false);
          }}
        >
          Pick from list
        </Button>
      </span>
    );
  return (
    <select
      className="chain-select qm-focus"
      aria-label={`Step ${n} app`}
      value={listed ? value : ''}
      onChange={(e) => {
        if (e.target.value === OTHER_APP) setTyping(true);
        else onChange(e.target.value);
      }}
    >
      <option value="">{placeholder}</option>
      {apps.map((a) => (
        <option key={a.value} value={a.value}>
          {a.label}
        </option>
      ))}
      <option value={OTHER_APP}>Other (type a name)…</option>
    </select>
  );
}

interface ValueEditorProps {
  step: ChainStep;
  n: number;
  set(value: unknown): void;
  props: ChainEditorProps;
}

function ValueEditor({ step, n, set, props }: ValueEditorProps) {
  const label = (what: string) => `Step ${n} ${what}`;
  switch (step.type) {
    case 'keyCombo': {
      const v = step.value;
      const filled = v !== null && typeof v === 'object' && typeof v.key === 'string' && v.key !== '';
      const ordered = filled ? STEP_MODIFIERS.filter((m) => v.modifiers?.includes(m)) : [];
      return (
        <KeyComboCapture
          ariaLabel={label('keystroke')}
          filled={filled}
          display={filled ? keyComboLabel(ordered, v.key) : 'Click and press a key combo…'}
          onCapture={(r) => set({ modifiers: STEP_MODIFIERS.filter((m) => r[m]), key: capturedStepKey(r.rawKey) })}
        />
      );
    }
    case 'wait':
      return <WaitEditor value={step.value} onChange={set} n={n} />;
    case 'writerAction':
      return (
        <span className="chain-stack">
          <Menu label={label('writer action')} value={step.value} entries={WRITER_ACTIONS} onChange={set} />
          {props.renderWriterActionInfo?.(step.value)}
        </span>
      );
    case 'macro': {
      const options = props.macroOptions ?? [];
      if (options.length === 0) return <span className="chain-note">No macros on this device. Create one on the Macros page.</span>;
      const missing = step.value !== '' && !options.some((o) => o.value === step.value);
      const entries: Entry[] = [...(missing ? [[step.value, `${step.value} · (missing macro)`] as const] : []), ...options.map((o) => [o.value, o.label] as const)];
      return <Menu label={label('macro')} value={step.value} entries={entries} onChange={set} />;
    }
    case 'media':
      return <Menu label={label('media key')} value={step.value} entries={MEDIA_MENU} onChange={set} />;
    case 'layer': {
      const v = step.value;
      return (
        <span className="chain-pair">
          <Menu label={label('layer mode')} value={v.mode} entries={LAYER_MODES} onChange={(mode) => set({ ...v, mode })} />
          <Menu label={label('layer')} value={v.layer} entries={LAYERS} onChange={(layer) => set({ ...v, layer })} />
        </span>
      );
    }
    case 'focus':
      return <Menu label={label('focus action')} value={step.value?.action ?? 'toggle'} entries={FOCUS_ACTIONS} onChange={(action) => set({ action })} />;
    case 'timer':
      return <Menu label={label('timer action')} value={step.value} entries={TIMER_ACTIONS} onChange={set} />;
    case 'wordometer':
      return <Menu label={label('wordometer action')} value={step.value} entries={WORDOMETER_ACTIONS} onChange={set} />;
    case 'launchApp':
      return <LaunchAppEditor value={step.value} onChange={set} apps={props.appOptions ?? []} n={n} />;
    case 'openUrl':
      return (
        <input className="chain-input qm-focus" type="url" aria-label={label('URL')} placeholder="https://…" value={step.value} onChange={(e) => set(e.target.value)} />
      );
    case 'disabled':
      return <span className="chain-note">The key does nothing, not even what it does by default.</span>;
  }
}

export function ChainEditor(props: ChainEditorProps) {
  const { value, onChange, allowEmpty = false, maxSteps, limitNote, mediaSupported = false } = props;
  // Memoised so a filled-in first step keeps its id until the owner holds it.
  const steps = useMemo(() => normaliseSteps(value, allowEmpty, maxSteps), [value, allowEmpty, maxSteps]);
  const toast = useToast();
  const latest = useRef(steps);
  latest.current = steps;
  const [dragFrom, setDragFrom] = useState<number | null>(null);
  const [dragOver, setDragOver] = useState<number | null>(null);
  const handles = useRef(new Map<string, HTMLButtonElement>());
  const [focusStep, setFocusStep] = useState<string | null>(null);

  // A list the editor had to change (filled or cut) is reported once, so the owner holds it too.
  const normalisedDiffers = steps.length !== value.length || steps.some((s, i) => s !== value[i]);
  useEffect(() => {
    if (normalisedDiffers) onChange(steps);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    if (focusStep === null) return;
    handles.current.get(focusStep)?.focus();
    setFocusStep(null);
  }, [focusStep]);

  const replace = (index: number, step: ChainStep) => onChange(steps.map((s, i) => (i === index ? step : s)));

  const remove = (index: number) => {
    const removed = steps[index]!;
    onChange(steps.filter((_, i) => i !== index));
    toast.enqueueToast('Step removed', {
      duration: UNDO_REMOVE_MS,
      action: {
        label: 'Undo',
        onClick: () => {
          const now = latest.current;
          const at = Math.min(index, now.length);
          onChange([...now.slice(0, at), removed, ...now.slice(at)]);
        },
      },
    });
  };

  const move = (from: number, to: number) => {
    const next = moveStep(steps, from, to);
    if (next.every((s, i) => s === steps[i])) return;
    onChange(next);
  };

  const atLimit = maxSteps !== undefined && steps.length >= maxSteps;
  const canRemove = allowEmpty || steps.length > 1;

  return (
    <div className="chain-editor">
      <ol className="chain-rows" aria-label="Steps">
        {steps.map((step, index) => {
          const n = index + 1;
          const types = TYPE_MENU.filter((e) => e === null || e[0] !== 'media' || mediaSupported || step.type === 'media');
          return (
            <li
              key={step.id}
              className="chain-row"
              data-drop-target={dragOver === index && dragFrom !== index ? true : undefined}
              onDragOver={(e) => {
                if (dragFrom === null) return;
                e.preventDefault();
                setDragOver(index);
              }}
              onDragLeave={() => setDragOver((over) => (over === index ? null : over))}
              onDrop={(e) => {
                e.preventDefault();
                if (dragFrom !== null) move(dragFrom, index);
                setDragFrom(null);
                setDragOver(null);
              }}
            >
              <button
                type="button"
                className="chain-handle qm-focus"
                draggable
                ref={(el) => {
                  if (el) handles.current.set(step.id, el);
                  else handles.current.delete(step.id);
                }}
                aria-label={`Reorder step ${n}: use up and down arrows`}
                onDragStart={(e) => {
                  e.dataTransfer?.setData('text/plain', step.id);
                  if (e.dataTransfer) e.dataTransfer.effectAllowed = 'move';
                  setDragFrom(index);
                }}
                onDragEnd={() => {
                  setDragFrom(null);
                  setDragOver(null);
                }}
                onKeyDown={(e) => {
                  const to = e.key === 'ArrowUp' ? index - 1 : e.key === 'ArrowDown' ? index + 1 : null;
                  if (to === null) return;
                  e.preventDefault();
                  if (to < 0 || to >= steps.length) return;
                  move(index, to);
                  setFocusStep(step.id);
                }}
              >
                <svg width="12" height="16" viewBox="0 0 12 16" aria-hidden="true">
                  {[3, 8, 13].flatMap((y) => [3, 9].map((x) => <circle key={`${x}-${y}`} cx={x} cy={y} r="1.4" fill="currentColor" />))}
                </svg>
              </button>
              <span className="chain-number">{n}</span>
              <Menu
                label={`Step ${n} type`}
                width={180}
                value={step.type}
                entries={types}
                onChange={(type) => {
                  const t = type as StepType;
                  replace(index, { id: step.id, type: t, value: defaultStepValue(t, props.macroOptions?.[0]?.value) } as ChainStep);
                }}
              />
              <span className="chain-value">
                <ValueEditor step={step} n={n} props={props} set={(v) => replace(index, { ...step, value: v } as ChainStep)} />
              </span>
              <button type="button" className="chain-remove qm-focus" aria-label={`Remove step ${n}`} disabled={!canRemove} onClick={() => remove(index)}>
                <svg width="14" height="14" viewBox="0 0 20 20" aria-hidden="true">
                  <path d="M5 5l10 10M15 5L5 15" stroke="currentColor" strokeWidth="1.6" fill="none" />
                </svg>
              </button>
            </li>
          );
        })}
      </ol>
      {atLimit ? (
        <p className="chain-limit">{limitNote}</p>
      ) : (
        <Button variant="outlined" width="auto" onClick={() => onChange([...steps, newStep('keyCombo')])}>
          Add step
        </Button>
      )}
    </div>
  );
}
