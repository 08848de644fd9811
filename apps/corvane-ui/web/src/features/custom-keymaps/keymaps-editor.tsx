// The custom-keymap editor: the account's keymaps beside the one being edited on a drawing of the
// device, a panel of one key's four characters, and the save that checks the account first so a
// change made elsewhere is never overwritten unseen.
import { Suspense, useMemo, useState } from 'react';
import { Alert, Button, ConfirmDialog, RadioGroup, errorToast, infoToast, useToast } from '../../kit';
import { nimboKeys, writingDeviceKey } from '../devices/key-tables';
import { keysymLabel } from '../devices/remappable';
import { LazyNimboDevice } from '../devices/device-drawings';
import {
  blockedReason,
  FULL_LIST_NOTE,
  isChanged,
  keymapName,
  keymapRowDetail,
  LAYOUTS_OFFERED,
  matchingBases,
  newKeymapCode,
  overrideAt,
  savePlan,
  withOverride,
  withoutKey,
} from './editor-rules';
import { KeyGrid } from './key-grid';
import { baseLabel, isRemappableCode, MAX_KEYMAPS, MAX_OVERRIDES, NEVER_REMAPPABLE, offGridKeyName, SHIFT_LEVELS, SHIFT_ONLY_NOTE, startingBases, type KeymapFamily, type ShiftLevel } from './keymap-tables';
import { resolveKeysym, suggestKeysyms } from './keysym-rules';
import { listToSave, normaliseKeymaps, unreadableEntries, type CustomKeymap } from './normalise';

export interface KeymapSettingsOps {
  getDeviceSettings(family: string): Promise<{ settings: Record<string, unknown> }>;
  updateDeviceSettings(family: string, changes: { custom_keymaps: unknown[] }): Promise<{ values: unknown }>;
}

export interface DeviceControl {
  displayName: string;
  active: string | null;
  known: readonly string[];
  use(code: string, name: string): void;
}

export interface KeymapsEditorProps {
  family: KeymapFamily;
  cloudCode: string;
  label: string;
  stored: unknown;
  ops: KeymapSettingsOps;
  /** the text that blocks saving while availability is not open; null when saving may go ahead */
  availabilityBlock: string | null;
  /** answers true when the failure was a refusal the availability store took over */
  takeRefusal(error: unknown, epochAtStart: number | null): boolean;
  epoch: number | null;
  device: DeviceControl | null;
  initialKey: number | undefined;
}

function keyNameOf(code: number): string {
  const grid = writingDeviceKey(code);
  if (grid) return grid.label ?? (grid.us ? grid.us.toUpperCase() : grid.name);
  return offGridKeyName(code);
}

function CharacterField({ level, value, disabled, onCommit, onError }: { level: (typeof SHIFT_LEVELS)[number]; value: string | null; disabled: boolean; onCommit(keysym: string | null): void; onError(on: boolean): void }) {
  const [text, setText] = useState(value ?? '');
  const [focused, setFocused] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const suggestions = focused && text !== (value ?? '') ? suggestKeysyms(text, value) : [];
  const label = level.name.toLowerCase();
  const commit = (typed: string, first?: string) => {
    if (typed.trim() === '') {
      setError(null);
      onError(false);
      return onCommit(null);
    }
    const keysym = resolveKeysym(typed) ?? first;
    if (keysym === undefined) {
      setError('Not a symbol the device supports. Choose one from the suggestions.');
      onError(true);
      return;
    }
    setError(null);
    onError(false);
    setText(keysym);
    onCommit(keysym);
  };
  return (
    <div className="ck-field" data-error={error ? 'true' : undefined}>
      <label>
        <span>{label}</span>
        <input
          aria-label={`${label} character`}
          placeholder="type a character or symbol name"
          value={text}
          disabled={disabled}
          onFocus={() => setFocused(true)}
          onChange={(e) => setText(e.target.value)}
          onBlur={() => {
            setFocused(false);
            commit(text);
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter') commit(text, suggestions[0]?.name);
          }}
        />
        <span className="ck-glyph" aria-hidden="true">{value !== null ? keysymLabel(value) : ''}</span>
      </label>
      {error && <p className="ck-error">{error}</p>}
      {suggestions.length > 0 && (
        <ul className="ck-suggestions" aria-label={`Suggestions for ${label}`}>
          {suggestions.map((s) => (
            <li key={s.name}>
              <button type="button" onMouseDown={(e) => e.preventDefault()} onClick={() => commit(s.name)}>
                {s.glyph === s.name ? s.name : `${s.glyph} ${s.name}`}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function KeymapsEditor(props: KeymapsEditorProps) {
  const { family, cloudCode, label, ops } = props;
  const toast = useToast();
  const [saved, setSaved] = useState<CustomKeymap[]>(() => normaliseKeymaps(props.stored, family));
  const [kept, setKept] = useState<unknown[]>(() => unreadableEntries(props.stored));
  const [working, setWorking] = useState<CustomKeymap[]>(saved);
  const [selectedCode, setSelectedCode] = useState<string | null>(saved[0]?.code ?? null);
  const [level, setLevel] = useState<ShiftLevel>(0);
  const [key, setKey] = useState<number | null>(props.initialKey ?? null);
  const [picking, setPicking] = useState<string | null>(null);
  const [fieldError, setFieldError] = useState(false);
  const [saving, setSaving] = useState(false);
  const [conflict, setConflict] = useState<{ server: CustomKeymap[]; serverKept: unknown[]; pending: CustomKeymap[] } | null>(null);
  const [confirmClear, setConfirmClear] = useState(false);

  const selected = working.find((k) => k.code === selectedCode);
  const changed = isChanged(saved, working);
  const plan = savePlan(saved, working, family);
  const reason = blockedReason(working, fieldError, keyNameOf);
  const canSave = changed && props.availabilityBlock === null && !saving && reason === null && plan.kind !== 'blocked' && conflict === null;
  const edit = (next: CustomKeymap) => setWorking(working.map((k) => (k.code === next.code ? next : k)));

  const write = async (list: CustomKeymap[], check: boolean) => {
    if (props.availabilityBlock !== null) {
      toast.enqueueToast('Saving is off while custom keymaps aren’t available.', { status: 'error' });
      return;
    }
    const epoch = props.epoch;
    setSaving(true);
    try {
      if (check) {
        let server: { settings: Record<string, unknown> };
        try {
          server = await ops.getDeviceSettings(cloudCode);
        } catch {
          toast.enqueueToast('Couldn’t check the server’s current keymaps — nothing was saved. Try again.', { status: 'error' });
          return;
        }
        const theirs = normaliseKeymaps(server.settings['custom_keymaps'], family);
        if (isChanged(theirs, saved)) {
          setConflict({ server: theirs, serverKept: unreadableEntries(server.settings['custom_keymaps']), pending: list });
          return;
        }
      }
      const answer = await ops.updateDeviceSettings(cloudCode, { custom_keymaps: listToSave(list, kept) });
      const values = answer.values;
      const stored = values !== null && typeof values === 'object' && 'custom_keymaps' in values ? (values as { custom_keymaps: unknown }).custom_keymaps : listToSave(list, kept);
      const next = normaliseKeymaps(stored, family);
      setSaved(next);
      setWorking(next);
      setKept(unreadableEntries(stored));
      setConflict(null);
      infoToast(toast, list.length === 0 ? 'Custom keymaps cleared.' : 'Keymaps saved.');
    } catch (error) {
      if (!props.takeRefusal(error, epoch)) errorToast(toast, 'Couldn’t save your keymaps', error);
    } finally {
      setSaving(false);
    }
  };

  const save = () => {
    if (plan.kind === 'clear') setConfirmClear(true);
    else if (plan.kind === 'save') void write(plan.list, true);
  };

  const addKeymap = (base: string) => {
    const code = newKeymapCode([...working.map((k) => k.code), ...kept.map((e) => String((e as { code?: unknown }).code))]);
    if (code === undefined) return;
    setWorking([...working, { code, base, overrides: [] }]);
    setSelectedCode(code);
    setPicking(null);
  };

  const overridesOfKey = (code: number) => selected?.overrides.filter((o) => o.keycode === code) ?? [];
  const full = (selected?.overrides.length ?? 0) >= MAX_OVERRIDES;
  const heldCodes = SHIFT_LEVELS[level]!.held;
  const matches = picking === null ? [] : matchingBases(startingBases(family), picking);
  const nimboHighlight = useMemo(() => {
    const ids = new Set<string>();
    for (const k of nimboKeys) if (k.code === key || heldCodes.includes(k.code)) ids.add(k.id);
    return ids;
  }, [key, heldCodes]);
  const nimboLegends = useMemo(() => {
    const out: Record<string, string> = {};
    for (const k of nimboKeys) {
      const sym = overrideAt(selected, k.code, level);
      if (sym !== null) out[k.id] = keysymLabel(sym);
    }
    return out;
  }, [selected, level]);
  const offGrid = family === 'nimbo' ? [] : [...new Set(selected?.overrides.map((o) => o.keycode).filter((c) => writingDeviceKey(c) === undefined) ?? [])];

  const keyProblem = (() => {
    if (key === null) return null;
    if (family === 'nimbo' && !nimboKeys.some((k) => k.code === key)) return 'This key isn’t part of the keyboard map.';
    if (NEVER_REMAPPABLE.has(key)) return 'This key can’t be remapped. Modifier, lock, and basic editing keys keep their printed roles.';
    if (!isRemappableCode(family, key)) return family === 'nimbo' ? 'This key can’t be remapped. The firmware doesn’t accept overrides for it.' : 'This key can’t be remapped.';
    return null;
  })();

  return (
    <div className="ck-editor">
      <section className="ck-list" aria-labelledby="ck-list-title">
        <h2 id="ck-list-title" className="ck-label">YOUR KEYMAPS</h2>
        {working.length === 0 && <p className="ck-note">No custom keymaps yet.</p>}
        <ul>
          {working.map((k) => {
            const name = keymapName(k.code);
            const active = props.device?.active === k.code;
            const known = props.device?.known.includes(k.code) ?? false;
            return (
              <li key={k.code} className="ck-row" data-selected={k.code === selectedCode || undefined}>
                <button type="button" className="ck-row-main" onClick={() => setSelectedCode(k.code)}>
                  <strong>{name}</strong>
                  <span>{keymapRowDetail(k)}</span>
                </button>
                {props.device &&
                  (active ? (
                    <span className="ck-active">ACTIVE ON {props.device.displayName.toUpperCase() || 'DEVICE'}</span>
                  ) : (
                    <Button variant="text" disabled={!known} title={known ? undefined : 'Waiting for the device to sync. This keymap appears after the next Sendrel sync.'} onClick={() => props.device!.use(k.code, name)}>
                      Use on device
                    </Button>
                  ))}
                <Button variant="text" aria-label={`Delete ${name}`} onClick={() => setWorking(working.filter((w) => w.code !== k.code))}>
                  ×
                </Button>
              </li>
            );
          })}
        </ul>
        <Button variant="outlined" disabled={working.length >= MAX_KEYMAPS} onClick={() => setPicking('')}>
          New keymap
        </Button>
        {working.length >= MAX_KEYMAPS && <p className="ck-note">{FULL_LIST_NOTE}</p>}
        {picking !== null && (
          <div className="ck-picker">
            <input
              aria-label="start from which layout?"
              placeholder="start from which layout?"
              autoFocus
              value={picking}
              onChange={(e) => setPicking(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter' && matches[0]) addKeymap(matches[0]);
                if (e.key === 'Escape') setPicking(null);
              }}
            />
            {matches.length === 0 && <p className="ck-note">No layout matches that.</p>}
            <ul>
              {matches.slice(0, LAYOUTS_OFFERED).map((code) => (
                <li key={code}>
                  <button type="button" onClick={() => addKeymap(code)}>
                    {baseLabel(code)}
                  </button>
                </li>
              ))}
            </ul>
            {matches.length > LAYOUTS_OFFERED && <p className="ck-note">{`${LAYOUTS_OFFERED} of ${matches.length} layouts shown. Type a name to find the others.`}</p>}
          </div>
        )}
      </section>

      {selected && (
        <section className="ck-edit" aria-labelledby="ck-edit-title">
          <h2 id="ck-edit-title" className="ck-label">EDIT</h2>
          <p className="ck-title">
            {keymapName(selected.code)} — on {baseLabel(selected.base)}
          </p>
          <p className="ck-note">Click a key to change it. Printed legends show US caps; the base layout may differ.</p>
          <RadioGroup
            label="Shift level"
            orientation="horizontal"
            value={String(level)}
            options={SHIFT_LEVELS.map((l) => ({ value: String(l.level), label: l.name }))}
            onValueChange={(v) => setLevel(Number(v) as ShiftLevel)}
          />
          <p className="ck-note">{SHIFT_LEVELS[level]!.hint}</p>
          {family === 'nimbo' ? (
            <Suspense fallback={<p className="ck-note">Loading the Nimbo drawing…</p>}>
              <LazyNimboDevice
                onKeyClick={(id) => setKey(nimboKeys.find((k) => k.id === id)?.code ?? null)}
                highlightKeys={nimboHighlight}
                legends={nimboLegends}
              />
            </Suspense>
          ) : (
            <>
              <KeyGrid
                glyphOf={(c) => overrideAt(selected, c, level)}
                countOf={(c) => overridesOfKey(c).length}
                selected={key}
                held={heldCodes}
                onSelect={setKey}
              />
              <p className="ck-note">Shown with US legends — your base layout may differ.</p>
              {offGrid.map((c) => {
                const n = overridesOfKey(c).length;
                return (
                  <p key={c} className="ck-note">
                    {`Not on this keyboard: ${offGridKeyName(c)} (${n} ${n === 1 ? 'remap' : 'remaps'})`}{' '}
                    <Button variant="text" onClick={() => edit(withoutKey(selected, c))}>
                      Remove
                    </Button>
                  </p>
                );
              })}
            </>
          )}
          {key === null ? (
            <p className="ck-note">{`Click a key on the ${label} to choose what it prints.`}</p>
          ) : keyProblem !== null ? (
            <div className="ck-key-panel">
              <h3>{`Key ${keyNameOf(key)}`}</h3>
              <p className="ck-note">{keyProblem}</p>
            </div>
          ) : (
            <div className="ck-key-panel" key={`${selected.code}:${key}`}>
              <div className="ck-key-head">
                <h3>{`Key ${keyNameOf(key)}`}</h3>
                <Button variant="text" disabled={overridesOfKey(key).length === 0} onClick={() => edit(withoutKey(selected, key))}>
                  Clear this key
                </Button>
              </div>
              {overridesOfKey(key).length > 0 && overrideAt(selected, key, 0) === null && (
                <Alert status="warning">{`Give this key a normal (unshifted) character first — ${SHIFT_ONLY_NOTE}.`}</Alert>
              )}
              {SHIFT_LEVELS.map((l) => {
                const value = overrideAt(selected, key, l.level);
                return (
                  <CharacterField
                    key={`${l.level}:${value ?? ''}`}
                    level={l}
                    value={value}
                    disabled={full && value === null}
                    onError={setFieldError}
                    onCommit={(sym) => sym !== value && edit(withOverride(selected, key, l.level, sym))}
                  />
                );
              })}
              {full && <p className="ck-note">This keymap is full — clear a remap to add another.</p>}
            </div>
          )}
        </section>
      )}

      {conflict && (
        <Alert status="warning">
          <p>Your keymaps changed somewhere else (another machine or the web). Review before saving.</p>
          <div className="ck-actions">
            <Button variant="outlined" onClick={() => void write(conflict.pending, false)}>
              Keep mine (overwrite)
            </Button>
            <Button
              variant="outlined"
              onClick={() => {
                setSaved(conflict.server);
                setWorking(conflict.server);
                setKept(conflict.serverKept);
                setSelectedCode(conflict.server[0]?.code ?? null);
                setConflict(null);
              }}
            >
              Load theirs (discard my changes)
            </Button>
          </div>
        </Alert>
      )}
      <footer className="ck-foot">
        <p className="ck-note" role="status">
          {props.availabilityBlock ?? (changed ? (reason ?? '') : '')}
        </p>
        <div className="ck-actions">
          <Button variant="outlined" disabled={!changed || saving} onClick={() => setWorking(saved)}>
            Discard changes
          </Button>
          <Button disabled={!canSave} onClick={save} title={reason ?? undefined}>
            {saving ? 'Saving…' : plan.kind === 'clear' ? 'Save (clears all keymaps)' : 'Save keymaps'}
          </Button>
        </div>
      </footer>
      <ConfirmDialog
        isOpen={confirmClear}
        title="Clear all custom keymaps?"
        body={`This clears every custom keymap on your account. Your ${label}’s built-in layouts stay untouched.`}
        confirmText="Clear keymaps"
        onConfirm={() => {
          setConfirmClear(false);
          void write([], true);
        }}
        onCancel={() => setConfirmClear(false)}
      />
    </div>
  );
}

