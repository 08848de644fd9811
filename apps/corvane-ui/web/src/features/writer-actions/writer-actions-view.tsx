// The writer-action catalog by action or by application, with the per-row editor, removal and
// restore of applications, and the dialog that adds one.
import { useEffect, useMemo, useState, type ReactElement } from 'react';
import { Alert, Button, PageHeader, errorMessage } from '../../kit';
import { TallowmereKeyGlyph } from '../devices/tallowmere-key-glyph';
import { actionPlaces, placesText } from './action-keys';
import { AddAppDialog } from './add-app-dialog';
import {
  DEFAULT_BUNDLE_ID,
  buildCatalogSet,
  byReadableName,
  currentChanges,
  draftEntry,
  entryActionIds,
  functionRowKey,
  isBuiltIn,
  readableActionName,
  shownEntryName,
  type ActionChange,
  type Catalog,
  type CatalogEntry,
} from './catalog';
import { catalogCandidates, readInstalledApps, type InstalledApp } from './focused-app';
import { MappingRow } from './mapping-row';
import { answeredEntry, readCatalog, useFocusedApp, useFollowedKeymap, type WriterApis } from './writer-apis';
import './writer-actions.css';

/** A failed call's own text, which the page shows as its error. */
const failureText = (e: unknown) => errorMessage(e) || String(e);

type Load = { state: 'loading' } | { state: 'failed'; error: unknown } | { state: 'ready'; catalog: Catalog };
type View = 'action' | 'app';

export function WriterActionsView({ apis, deviceId, connectEpoch = 0 }: { apis: WriterApis; deviceId: string | null; connectEpoch?: number }) {
  const [load, setLoad] = useState<Load>({ state: 'loading' });
  const [attempt, setAttempt] = useState(0);
  const [installed, setInstalled] = useState<InstalledApp[]>([]);
  const [drafts, setDrafts] = useState<CatalogEntry[]>([]);
  const [view, setView] = useState<View>('action');
  const [filter, setFilter] = useState('');
  const [selectedApp, setSelectedApp] = useState<string>(DEFAULT_BUNDLE_ID);
  const [selectedAction, setSelectedAction] = useState<string>('');
  const [editing, setEditing] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [adding, setAdding] = useState(false);
  const { focused, captured } = useFocusedApp(apis);
  const keymap = useFollowedKeymap(apis, deviceId);

  useEffect(() => {
    let alive = true;
    setLoad({ state: 'loading' });
    apis.catalog.list().then(
      (answer) => {
        if (!alive) return;
        const catalog = readCatalog(answer);
        if (catalog === null) return setLoad({ state: 'failed', error: new Error('the service answered no catalog') });
        setLoad({ state: 'ready', catalog });
        setSelectedApp(catalog.apps.find((e) => !e.hidden)?.bundle_id ?? DEFAULT_BUNDLE_ID);
        setSelectedAction(Object.keys(catalog.default.actions).sort(byReadableName)[0] ?? '');
      },
      (e) => alive && setLoad({ state: 'failed', error: e }),
    );
    apis.apps.list().then(
      (answer) => alive && setInstalled(readInstalledApps(answer)),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, [apis, attempt, connectEpoch]);

  const candidates = useMemo(() => catalogCandidates(installed), [installed]);

  const header = (
    <PageHeader
      title="Writer Actions"
      subtitle="Corvane translates Undo, Find, Bold, and other writer-action keys to each app’s shortcut. Review mappings, add an app, or change a keystroke."
    />
  );
  if (load.state === 'loading')
    return (
      <div className="qm-page wa-page">
        {header}
        <p>Loading the writer-action catalog…</p>
      </div>
    );
  if (load.state === 'failed')
    return (
      <div className="qm-page wa-page">
        {header}
        <Alert status="error" action={<Button onClick={() => setAttempt((n) => n + 1)}>Retry</Button>}>
          {`Couldn’t load the writer-action catalog: ${failureText(load.error)}`}
        </Alert>
      </div>
    );

  const catalog = load.catalog;
  const defaults = catalog.default;
  const listed = catalog.apps.filter((e) => !e.hidden);
  const extra = drafts.filter((d) => !catalog.apps.some((e) => e.bundle_id === d.bundle_id));
  const entries = [...listed, ...extra];
  const removed = catalog.apps.filter((e) => e.hidden && isBuiltIn(e));
  const nameOf = (e: CatalogEntry) =>
    e.bundle_id === DEFAULT_BUNDLE_ID ? 'Default — all apps' : (candidates.find((c) => c.id === e.bundle_id)?.name ?? shownEntryName(e.name));
  const entryOf = (id: string) => (id === DEFAULT_BUNDLE_ID ? defaults : entries.find((e) => e.bundle_id === id));
  const isFocused = (e: CatalogEntry) => focused !== null && focused.bundle_id === e.bundle_id;

  const replace = (entry: CatalogEntry) =>
    setLoad((l) => {
      if (l.state !== 'ready') return l;
      const c = l.catalog;
      if (entry.bundle_id === DEFAULT_BUNDLE_ID) return { state: 'ready', catalog: { ...c, default: entry } };
      const has = c.apps.some((e) => e.bundle_id === entry.bundle_id);
      const apps = has ? c.apps.map((e) => (e.bundle_id === entry.bundle_id ? entry : e)) : [...c.apps, entry];
      return { state: 'ready', catalog: { ...c, apps } };
    });

  const send = async (run: () => Promise<unknown>): Promise<CatalogEntry | null> => {
    setError(null);
    try {
      const entry = answeredEntry(await run());
      if (entry) replace(entry);
      return entry;
    } catch (e) {
      setError(failureText(e));
      return null;
    }
  };

  const change = (entry: CatalogEntry, actionId: string, c: ActionChange) => {
    const body = buildCatalogSet(entry, actionId, c);
    void send(() => apis.catalog.set(body.bundle_id, body.overrides, body.unbound));
  };

  const removeApp = async (entry: CatalogEntry) => {
    if (isBuiltIn(entry)) {
      const { overrides, unbound } = currentChanges(entry);
      if (!(await send(() => apis.catalog.set(entry.bundle_id, overrides, unbound, true)))) return;
    } else {
      if (!(await send(() => apis.catalog.set(entry.bundle_id, {})))) return;
      setDrafts((ds) => ds.filter((d) => d.bundle_id !== entry.bundle_id));
      setLoad((l) => (l.state === 'ready' ? { state: 'ready', catalog: { ...l.catalog, apps: l.catalog.apps.filter((e) => e.bundle_id !== entry.bundle_id) } } : l));
    }
    setSelectedApp(DEFAULT_BUNDLE_ID);
    setEditing(null);
  };

  const restore = async (entry: CatalogEntry) => {
    const { overrides, unbound } = currentChanges(entry);
    const answered = await send(() => apis.catalog.set(entry.bundle_id, overrides, unbound, false));
    if (!answered) return;
    setSelectedApp(answered.bundle_id);
    setView('app');
    setFilter('');
    setAdding(false);
  };

  const addApp = async (identity: string, name: string) => {
    setError(null);
    let entry: CatalogEntry | null;
    try {
      entry = answeredEntry(await apis.catalog.getApp(identity));
    } catch (e) {
      setError(failureText(e));
      return;
    }
    if (entry === null) return;
    if (entry.hidden && isBuiltIn(entry)) return restore(entry);
    const id = entry.bundle_id;
    if (!entries.some((e) => e.bundle_id === id)) {
      const shown = id === identity ? name : shownEntryName(entry.name);
      setDrafts((ds) => [...ds.filter((d) => d.bundle_id !== id), draftEntry(id, shown, defaults)]);
    }
    setSelectedApp(id);
    setView('app');
    setFilter('');
    setEditing(null);
    setAdding(false);
  };

  const switchView = (v: View) => {
    setView(v);
    setFilter('');
    setEditing(null);
  };

  const places = (actionId: string, compact = false) => {
    if (deviceId === null) return compact ? null : 'Connect a Tallowmere over USB to see which keys this is on.';
    return placesText(actionPlaces(keymap, actionId));
  };

  const rowFor = (entry: CatalogEntry, actionId: string, label: string) => {
    const key = `${entry.bundle_id}\n${actionId}`;
    return (
      <MappingRow
        key={key}
        label={label}
        entry={entry}
        defaults={defaults}
        actionId={actionId}
        os={catalog.os}
        editing={editing === key}
        onEdit={(open) => setEditing(open ? key : null)}
        onChange={(c) => change(entry, actionId, c)}
      />
    );
  };

  const f = filter.trim().toLowerCase();
  let side: ReactElement;
  let main: ReactElement | null = null;
  if (view === 'action') {
    const actions = Object.keys(defaults.actions).sort(byReadableName).filter((id) => readableActionName(id).toLowerCase().includes(f));
    side = (
      <nav className="wa-side" aria-label="Writer actions">
        <h2>Writer actions</h2>
        <input aria-label="Filter actions" placeholder="Filter actions…" value={filter} onChange={(e) => setFilter(e.target.value)} />
        {actions.length === 0 ? (
          <p className="wa-empty">{`No actions match “${filter}”.`}</p>
        ) : (
          <ul>
            {actions.map((id) => (
              <li key={id}>
                <button type="button" aria-current={id === selectedAction} onClick={() => (setSelectedAction(id), setEditing(null))}>
                  <span>{readableActionName(id)}</span>
                  {places(id, true) !== null && <small>{places(id, true)}</small>}
                </button>
              </li>
            ))}
          </ul>
        )}
      </nav>
    );
    if (selectedAction !== '') {
      const glyph = functionRowKey(selectedAction);
      main = (
        <section className="wa-main" aria-label={readableActionName(selectedAction)}>
          <div className="wa-main-head">
            {glyph && <TallowmereKeyGlyph capId={glyph} size={36} />}
            <h2>{readableActionName(selectedAction)}</h2>
          </div>
          <p className="wa-places">{places(selectedAction)}</p>
          <p>What this sends in each app:</p>
          {rowFor(defaults, selectedAction, nameOf(defaults))}
          {entries.map((e) => rowFor(e, selectedAction, nameOf(e)))}
        </section>
      );
    }
  } else {
    const shown = [defaults, ...entries].filter((e) => nameOf(e).toLowerCase().includes(f) || e.bundle_id.toLowerCase().includes(f));
    side = (
      <nav className="wa-side" aria-label="Apps">
        <h2>Apps</h2>
        <input aria-label="Filter apps" placeholder="Filter apps…" value={filter} onChange={(e) => setFilter(e.target.value)} />
        {shown.length === 0 ? (
          <p className="wa-empty">{`No apps match “${filter}”.`}</p>
        ) : (
          <ul>
            {shown.map((e) => (
              <li key={e.bundle_id}>
                <button type="button" aria-current={e.bundle_id === selectedApp} onClick={() => (setSelectedApp(e.bundle_id), setEditing(null))}>
                  <span>{nameOf(e)}</span>
                  {e.bundle_id !== DEFAULT_BUNDLE_ID && <small>{e.bundle_id}</small>}
                  {isFocused(e) && (
                    <span className="wa-focused">
                      <span className="wa-dot" aria-hidden="true" /> focused
                    </span>
                  )}
                </button>
              </li>
            ))}
          </ul>
        )}
        <Button variant="text" onClick={() => setAdding(true)}>
          + Add app
        </Button>
      </nav>
    );
    const entry = entryOf(selectedApp) ?? defaults;
    main = (
      <section className="wa-main" aria-label={nameOf(entry)}>
        <div className="wa-main-head">
          <h2>{nameOf(entry)}</h2>
          {entry !== defaults && (
            <Button variant="outlined" onClick={() => void removeApp(entry)}>
              Remove app
            </Button>
          )}
        </div>
        <p>
          {entry === defaults
            ? 'Used for any app without its own mapping.'
            : isBuiltIn(entry)
              ? 'Corvane has shortcuts for this app. Edit any below.'
              : 'Inherits the default mapping. Changes apply to this app only.'}
        </p>
        {entryActionIds(entry, defaults).map((id) => rowFor(entry, id, readableActionName(id)))}
      </section>
    );
  }

  return (
    <div className="qm-page wa-page">
      {header}
      {error !== null && (
        <Alert status="error" action={<Button variant="text" onClick={() => setError(null)}>Dismiss</Button>}>
          {error}
        </Alert>
      )}
      <div className="wa-views" role="tablist">
        {(['action', 'app'] as const).map((v) => (
          <button key={v} type="button" role="tab" aria-selected={view === v} onClick={() => switchView(v)}>
            {v === 'action' ? 'By action' : 'By app'}
          </button>
        ))}
      </div>
      <div className="wa-body">
        {side}
        {main}
      </div>
      <AddAppDialog
        open={adding}
        os={catalog.os}
        captured={captured}
        candidates={candidates}
        removed={removed}
        nameOf={nameOf}
        onAdd={(id, name) => void addApp(id, name)}
        onRestore={(e) => void restore(e)}
        onClose={() => setAdding(false)}
      />
    </div>
  );
}
