// The macros of the active Tallowmere: a searchable list beside the editor of the selected macro.
// The document comes from the service and goes back whole, with only its macros list replaced.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { Alert, Button, ConfirmDialog, LoadingState, PageHeader } from '../../kit';
import { KeymapPartlySavedError, KeymapVersionConflictError, keymapFromError } from '../../daemon/apis';
import { stepsToEntries, entriesToSteps, type ChainStep } from '../devices/adapt';
import { ChainEditor, type MenuOption } from '../keymap/chain-editor';
import { appOptionsOf } from '../keymap/app-options';
import { documentVersion, isObject, readKeymapDocument, readMacros, withMacros, type JsonObject, type MacroRecord } from '../keymap/document';
import { isModifierOnly } from '../keymap/key-names';
import {
  deleteQuestion,
  fitNote,
  macroEntries,
  macroIdFromName,
  macroOptions,
  macroRowDetail,
  missingExamples,
  savedMacro,
  searchMacros,
  selectionAfterDelete,
  withMacro,
  withoutMacro,
} from './macro-model';
import { createRecorder } from './recorder';
import './macros.css';

export interface MacrosApis {
  keymap: {
    get(deviceId: string): Promise<unknown>;
    set(deviceId: string, doc: unknown, expectedVersion: number | null): Promise<unknown>;
    subscribe(deviceId: string, handler: (event: unknown) => void): Promise<() => unknown>;
  };
  macros: { run(deviceId: string, macroId: string): Promise<unknown> };
  apps: { list(): Promise<unknown> };
}

export interface MacrosViewProps {
  deviceId: string | null;
  /** changes when the service connection is new, so the page loads again */
  connectEpoch?: number;
  apis: MacrosApis;
  stepLimit: number;
  /** the route's `macro` value */
  selectedId: string | undefined;
  onSelect(id: string | undefined): void;
  /** the pause clock of the recorder */
  now?: () => number;
}

export const CONFLICT_TEXT = 'Macros changed on the device during editing. The change wasn’t applied. Review the list and try again.';

function writeErrorText(error: unknown): string {
  if (error instanceof KeymapVersionConflictError) return CONFLICT_TEXT;
  if (error instanceof KeymapPartlySavedError) return error.message;
  const message = error instanceof Error ? error.message : isObject(error) && typeof error['message'] === 'string' ? error['message'] : '';
  return message.trim() === '' ? 'Couldn’t save to the device.' : message;
}

type Load = { state: 'loading' } | { state: 'failed' } | { state: 'ready'; doc: JsonObject };

let recordedStep = 0;
const recordedId = () => `s-rec-${++recordedStep}`;

export function MacrosView({ deviceId, connectEpoch = 0, apis, stepLimit, selectedId, onSelect, now = () => performance.now() }: MacrosViewProps) {
  const [load, setLoad] = useState<Load>({ state: 'loading' });
  const [attempt, setAttempt] = useState(0);
  const [banner, setBanner] = useState<string | null>(null);
  const [apps, setApps] = useState<MenuOption[]>([]);
  const [closed, setClosed] = useState(false);
  const [search, setSearch] = useState('');
  const [naming, setNaming] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<string | null>(null);
  const [saveRevision, setSaveRevision] = useState(0);

  useEffect(() => {
    if (deviceId === null) return;
    let alive = true;
    let stop: (() => unknown) | null = null;
    setLoad({ state: 'loading' });
    apis.keymap.get(deviceId).then(
      (doc) => alive && setLoad({ state: 'ready', doc: readKeymapDocument(doc) }),
      () => alive && setLoad({ state: 'failed' }),
    );
    apis.keymap
      .subscribe(deviceId, (event) => {
        if (!alive || !isObject(event) || event['device_id'] !== deviceId) return;
        setLoad({ state: 'ready', doc: readKeymapDocument(event['keymap']) });
      })
      .then(
        (s) => (alive ? (stop = s) : void s()),
        () => {},
      );
    apis.apps.list().then(
      (answer) => alive && setApps(appOptionsOf(answer)),
      () => alive && setApps([]),
    );
    return () => {
      alive = false;
      void stop?.();
    };
  }, [apis, deviceId, connectEpoch, attempt]);

  const doc = load.state === 'ready' ? load.doc : null;
  const macros = useMemo(() => (doc ? readMacros(doc) : []), [doc]);
  const selected = closed ? undefined : (selectedId ?? macros[0]?.id);
  const selectedMacro = macros.find((m) => m.id === selected);

  /** Selects a macro; none falls back to the first one unless the editor was closed. */
  const select = (id: string | undefined, close = false) => {
    setClosed(close);
    onSelect(id);
  };

  /** Writes the document with a new macros list; answers whether the keyboard took it. */
  const write = async (list: unknown[], then: string | undefined): Promise<boolean> => {
    if (deviceId === null || doc === null) return false;
    try {
      const answered = await apis.keymap.set(deviceId, withMacros(doc, list), documentVersion(doc));
      setLoad({ state: 'ready', doc: readKeymapDocument(answered) });
      setBanner(null);
      select(then);
      return true;
    } catch (error) {
      const shown = keymapFromError(error);
      if (isObject(shown)) setLoad({ state: 'ready', doc: shown });
      setBanner(writeErrorText(error));
      if (error instanceof KeymapPartlySavedError) {
        select(then);
        return true;
      }
      return false;
    }
  };

  const rawMacros = (): unknown[] => (doc && Array.isArray(doc['macros']) ? doc['macros'] : []);

  const create = async (name: string) => {
    const id = macroIdFromName(name, macros.map((m) => m.id));
    if (await write([...rawMacros(), { id, steps: [] }], id)) setNaming(null);
  };

  if (deviceId === null) {
    return (
      <div className="qm-page macros-page">
        <div className="macros-empty-device">
          <h2>Connect your Tallowmere to manage macros</h2>
          <p>Macros are stored on the device. Connect a Tallowmere over USB or Bluetooth to manage them.</p>
        </div>
      </div>
    );
  }

  const header = (
    <PageHeader
      title="Macros"
      subtitle={
        <>
          Save reusable keystroke sequences on your Tallowmere, then bind one to any key from the keymap editor’s <strong>Run a macro</strong> picker.
        </>
      }
    />
  );

  if (load.state === 'loading') {
    return (
      <div className="qm-page macros-page">
        {header}
        <LoadingState height={240} label="Loading macros" />
      </div>
    );
  }
  if (load.state === 'failed') {
    return (
      <div className="qm-page macros-page">
        {header}
        <Alert status="error" action={<Button onClick={() => setAttempt((n) => n + 1)}>Retry</Button>}>
          <strong>Couldn’t load macros from this Tallowmere</strong>
          <br />
          No defaults are shown in place of device data.
        </Alert>
      </div>
    );
  }

  const shown = searchMacros(macros, search);
  const trimmedSearch = search.trim();

  return (
    <div className="qm-page macros-page">
      {header}
      {banner !== null && (
        <Alert status="error" action={<Button variant="text" onClick={() => setBanner(null)}>Dismiss</Button>}>
          {banner}
        </Alert>
      )}
      <div className="macros-body">
        <aside className="macros-list" style={{ width: 280 }}>
          <input className="macros-search qm-focus" type="search" placeholder="Search macros…" aria-label="Search macros" value={search} onChange={(e) => setSearch(e.target.value)} />
          <ul aria-label="Macros">
            {shown.map((m) => (
              <li key={m.id} className="macros-row" data-selected={m.id === selected || undefined}>
                <button type="button" className="macros-row-main qm-focus" aria-current={m.id === selected || undefined} onClick={() => select(m.id)}>
                  <span className="macros-row-id">{m.id}</span>
                  <span className="macros-row-detail">{macroRowDetail(m)}</span>
                </button>
                <button type="button" className="macros-row-delete qm-focus" aria-label={`Delete ${m.id}`} onClick={() => setDeleting(m.id)}>
                  ×
                </button>
              </li>
            ))}
          </ul>
          {trimmedSearch !== '' && shown.length === 0 && <p className="macros-note">No macros match “{search}”.</p>}
          {naming === null ? (
            <Button variant="text" onClick={() => setNaming('')}>
              + New macro
            </Button>
          ) : (
            <div className="macros-new">
              <input
                className="macros-search qm-focus"
                autoFocus
                placeholder="Macro name…"
                aria-label="Macro name"
                value={naming}
                onChange={(e) => setNaming(e.target.value)}
                onKeyDown={(e: ReactKeyboardEvent<HTMLInputElement>) => {
                  if (e.key === 'Enter' && naming.trim() !== '') void create(naming);
                  if (e.key === 'Escape') setNaming(null);
                }}
              />
              <Button disabled={naming.trim() === ''} onClick={() => void create(naming)}>
                Create
              </Button>
              <Button variant="text" onClick={() => setNaming(null)}>
                Cancel
              </Button>
            </div>
          )}
        </aside>
        <section className="macros-editor-pane">
          {selectedMacro ? (
            <MacroEditor
              key={`${selectedMacro.id}:${saveRevision}`}
              macro={selectedMacro}
              deviceId={deviceId}
              apis={apis}
              stepLimit={stepLimit}
              appOptions={apps}
              macroOptions={macroOptions(macros.filter((m) => m.id !== selectedMacro.id))}
              now={now}
              onSave={async (entries) => {
                const ok = await write(withMacro(rawMacros(), savedMacro(selectedMacro.id, entries)), selectedMacro.id);
                if (ok) setSaveRevision((n) => n + 1);
                return ok;
              }}
              onClose={() => select(undefined, true)}
            />
          ) : macros.length === 0 ? (
            <div className="macros-placeholder">
              <p>No macros yet — create one to get started.</p>
              <Button variant="outlined" onClick={() => void write([...rawMacros(), ...missingExamples(macros)], selected)}>
                Add example macros
              </Button>
            </div>
          ) : (
            <p className="macros-placeholder">Select a macro to edit it.</p>
          )}
        </section>
      </div>
      <ConfirmDialog
        isOpen={deleting !== null}
        title="Delete this macro?"
        body={deleteQuestion(deleting ?? undefined)}
        confirmText="Delete macro"
        onCancel={() => setDeleting(null)}
        onConfirm={() => {
          const id = deleting!;
          setDeleting(null);
          const next = selectionAfterDelete(
            macros.map((m) => m.id),
            id,
          );
          void write(withoutMacro(rawMacros(), id), next ?? undefined);
        }}
      />
    </div>
  );
}

interface MacroEditorProps {
  macro: MacroRecord;
  deviceId: string;
  apis: MacrosApis;
  stepLimit: number;
  appOptions: MenuOption[];
  macroOptions: MenuOption[];
  now: () => number;
  onSave(entries: ReturnType<typeof stepsToEntries>): Promise<boolean>;
  onClose(): void;
}

function MacroEditor({ macro, deviceId, apis, stepLimit, appOptions, macroOptions: otherMacros, now, onSave, onClose }: MacroEditorProps) {
  const initial = useMemo(() => entriesToSteps(macroEntries(macro)), [macro]);
  const [steps, setSteps] = useState<ChainStep[]>(initial);
  const [dirty, setDirty] = useState(false);
  const [recording, setRecording] = useState(false);
  const [testError, setTestError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  // Another machine's change shows at once while nothing here is unsaved.
  const shownMacro = useRef(JSON.stringify(macro));
  useEffect(() => {
    const text = JSON.stringify(macro);
    if (text === shownMacro.current) return;
    shownMacro.current = text;
    if (!dirty) setSteps(initial);
  }, [macro, initial, dirty]);

  const change = useCallback((next: ChainStep[]) => {
    setSteps(next);
    setDirty(true);
  }, []);

  useEffect(() => {
    if (!recording) return;
    const recorder = createRecorder(now, recordedId);
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopPropagation();
      if (e.key === 'Escape') {
        setRecording(false);
        return;
      }
      if (isModifierOnly(e.key)) return;
      const added = recorder.press(e);
      setSteps((s) => [...s, ...added]);
      setDirty(true);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [recording, now]);

  const entries = stepsToEntries(steps);

  return (
    <div className="macro-editor">
      <h2 className="macro-editor-title">MACRO · {macro.id.toUpperCase()}</h2>
      <p className="macros-note">Build a step sequence of keystrokes, apps, links, and device actions, or record keystrokes. Save, then Test.</p>
      <div className="macro-steps-head">
        <h3>STEPS</h3>
        <Button variant={recording ? 'filled' : 'outlined'} onClick={() => setRecording((r) => !r)}>
          {recording ? 'Stop recording (Esc)' : 'Record keystrokes'}
        </Button>
      </div>
      <ChainEditor value={steps} onChange={change} allowEmpty appOptions={appOptions} macroOptions={otherMacros} />
      <p className="macros-fit" data-testid="fit-note">
        {fitNote(entries, stepLimit)}
      </p>
      <div className="macro-actions">
        <Button
          disabled={!dirty || saving}
          onClick={async () => {
            setSaving(true);
            setRecording(false);
            const ok = await onSave(entries);
            setSaving(false);
            if (ok) setDirty(false);
          }}
        >
          Save
        </Button>
        <Button
          variant="outlined"
          disabled={dirty}
          onClick={() => {
            setTestError(null);
            apis.macros.run(deviceId, macro.id).catch((error: unknown) => setTestError(error instanceof Error && error.message !== '' ? error.message : String(error)));
          }}
        >
          {dirty ? 'Save to test' : 'Test now'}
        </Button>
        <Button variant="text" onClick={onClose}>
          Close
        </Button>
      </div>
      {testError !== null && (
        <p className="macros-test-error" role="alert">
          {testError}
        </p>
      )}
    </div>
  );
}
