// The writing-app catalog as raw rows: every action with a keystroke, its source and an inline
// override editor. Changes go through the catalog's own builder, so an application's
// switched-off actions stay off.
import { useCallback, useEffect, useState } from 'react';
import { Alert, Button, Input, Paper, Tag, errorMessage } from '../../kit';
import { buildCatalogSet, type Catalog, type CatalogEntry, type CatalogSet } from '../writer-actions/catalog';
import { formatKeystroke, parseKeystroke } from '../writer-actions/keystroke';
import { answeredEntry, readCatalog } from '../writer-actions/writer-apis';

export interface CatalogEditorApi {
  list(): Promise<unknown>;
  set(bundleId: string, overrides: unknown, unbound?: unknown): Promise<unknown>;
}

type Load = { state: 'loading' } | { state: 'failed'; error: string } | { state: 'ready'; catalog: Catalog };

const hasKeystroke = (k: unknown) =>
  k !== null && typeof k === 'object' && typeof (k as { key?: unknown }).key === 'string' && Array.isArray((k as { modifiers?: unknown }).modifiers);

/** The actions that have a keystroke, by id in locale order. */
export const keystrokeRows = (entry: CatalogEntry) =>
  Object.keys(entry.actions)
    .filter((id) => hasKeystroke(entry.actions[id]))
    .sort((a, b) => a.localeCompare(b));

/** The catalog with an answered entry in its place (the default slot for the default's identity). */
export function withEntry(catalog: Catalog, entry: CatalogEntry): Catalog {
  if (entry.bundle_id === catalog.default.bundle_id) return { ...catalog, default: entry };
  const known = catalog.apps.some((a) => a.bundle_id === entry.bundle_id);
  return { ...catalog, apps: known ? catalog.apps.map((a) => (a.bundle_id === entry.bundle_id ? entry : a)) : [...catalog.apps, entry] };
}

async function sendSet(api: CatalogEditorApi, body: CatalogSet): Promise<CatalogEntry> {
  const entry = answeredEntry(await api.set(body.bundle_id, body.overrides, body.unbound));
  if (entry === null) throw new Error('the service answered no entry');
  return entry;
}

export function CatalogEditor({ api }: { api: CatalogEditorApi }) {
  const [load, setLoad] = useState<Load>({ state: 'loading' });
  const [selected, setSelected] = useState<string | null>(null);
  const [editing, setEditing] = useState<{ actionId: string; text: string; error: string | null } | null>(null);

  const read = useCallback(() => {
    setLoad({ state: 'loading' });
    api.list().then(
      (answer) => {
        const catalog = readCatalog(answer);
        if (catalog === null) setLoad({ state: 'failed', error: 'the catalog is unreadable' });
        else {
          setLoad({ state: 'ready', catalog });
          setSelected((kept) => kept ?? catalog.apps[0]?.bundle_id ?? catalog.default.bundle_id);
        }
      },
      (error: unknown) => setLoad({ state: 'failed', error: errorMessage(error) }),
    );
  }, [api]);

  useEffect(read, [read]);

  if (load.state !== 'ready') {
    return (
      <Paper className="developer-panel">
        <h2>Writing apps</h2>
        {load.state === 'loading' ? (
          <p>Loading catalog…</p>
        ) : (
          <Alert status="error" action={<Button variant="outlined" onClick={read}>Retry</Button>}>
            Catalog error: {load.error}
          </Alert>
        )}
      </Paper>
    );
  }

  const { catalog } = load;
  const entries = [catalog.default, ...catalog.apps];
  const entry = entries.find((e) => e.bundle_id === selected) ?? catalog.default;
  const replace = (answered: CatalogEntry) => setLoad({ state: 'ready', catalog: withEntry(catalog, answered) });

  const save = async (actionId: string, text: string) => {
    const parsed = parseKeystroke(text);
    if (!parsed.ok) return setEditing({ actionId, text, error: parsed.error });
    try {
      replace(await sendSet(api, buildCatalogSet(entry, actionId, { kind: 'set', keystroke: parsed.keystroke })));
      setEditing(null);
    } catch (error) {
      setEditing({ actionId, text, error: errorMessage(error) });
    }
  };

  const reset = async (actionId: string) => {
    try {
      replace(await sendSet(api, buildCatalogSet(entry, actionId, { kind: 'reset' })));
    } catch (error) {
      setLoad({ state: 'failed', error: errorMessage(error) });
    }
  };

  return (
    <Paper className="developer-panel">
      <h2>Writing apps</h2>
      <p>
        Resolving keystrokes for <strong>{catalog.os}</strong>.
      </p>
      <div className="catalog-editor">
        <ul className="catalog-entries">
          {entries.map((e) => (
            <li key={e.bundle_id}>
              <Button
                variant={e.bundle_id === entry.bundle_id ? 'filled' : 'outlined'}
                width="full"
                onClick={() => {
                  // An open editor belongs to the entry it was opened on.
                  if (e.bundle_id !== entry.bundle_id) setEditing(null);
                  setSelected(e.bundle_id);
                }}
              >
                <span className="catalog-entry-name">{e.name}</span>
                <span className="catalog-entry-meta">
                  {e.bundle_id} · {e.group}
                </span>
              </Button>
            </li>
          ))}
        </ul>
        <div className="catalog-detail">
          <h3>{entry.name}</h3>
          <p className="developer-caption">{entry.bundle_id}</p>
          <table className="catalog-table">
            <caption>Action → keystroke</caption>
            <thead>
              <tr>
                <th scope="col">Action</th>
                <th scope="col">Keystroke</th>
                <th scope="col">Source</th>
                <th scope="col">
                  <span className="qm-visually-hidden">Changes</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {keystrokeRows(entry).map((actionId) => {
                const overridden = entry.overridden[actionId] === true;
                const open = editing?.actionId === actionId ? editing : null;
                return (
                  <tr key={actionId}>
                    <td>{actionId}</td>
                    <td>
                      {open ? (
                        <div className="catalog-inline-editor">
                          <Input
                            aria-label="Override keystroke"
                            value={open.text}
                            onChange={(e) => setEditing({ ...open, text: e.target.value })}
                            onKeyDown={(e) => e.key === 'Enter' && void save(actionId, open.text)}
                          />
                          <Button onClick={() => void save(actionId, open.text)}>Save</Button>
                          <Button variant="outlined" onClick={() => setEditing(null)}>
                            Cancel
                          </Button>
                          {open.error && <Alert status="error">{open.error}</Alert>}
                        </div>
                      ) : (
                        <code>{formatKeystroke(entry.actions[actionId]!)}</code>
                      )}
                    </td>
                    <td>
                      <Tag colour={overridden ? 'warning' : 'secondary'}>{overridden ? 'Your override' : 'Shipped'}</Tag>
                    </td>
                    <td>
                      {!open && (
                        <Button variant="text" onClick={() => setEditing({ actionId, text: formatKeystroke(entry.actions[actionId]!), error: null })}>
                          Edit
                        </Button>
                      )}
                      {!open && overridden && (
                        <Button variant="text" onClick={() => void reset(actionId)}>
                          Reset
                        </Button>
                      )}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      </div>
    </Paper>
  );
}
