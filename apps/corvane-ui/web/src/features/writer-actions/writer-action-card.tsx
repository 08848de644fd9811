// The card under a writer-action step of the keymap editor: what the app in front gets for the
// action, editable as on the writer-actions page, and what every other app gets.
import { useEffect, useState } from 'react';
import { Link as RouterLink } from '@tanstack/react-router';
import { errorMessage } from '../../kit';
import { TallowmereKeyGlyph } from '../devices/tallowmere-key-glyph';
import { buildCatalogSet, functionRowKey, readableActionName, rowState, type Catalog, type CatalogEntry } from './catalog';
import { focusedDisplayName } from './focused-app';
import { formatKeystroke } from './keystroke';
import { MappingRow } from './mapping-row';
import { answeredEntry, readCatalog, useFocusedApp, type WriterApis } from './writer-apis';

export function WriterActionCard({ apis, action }: { apis: WriterApis; action: string }) {
  const actionId = `writer.${action}`;
  const [catalog, setCatalog] = useState<Catalog | null>(null);
  const [entry, setEntry] = useState<CatalogEntry | null>(null);
  const [editing, setEditing] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const { focused } = useFocusedApp(apis);
  const appName = focusedDisplayName(focused);
  const bundleId = appName !== null && focused ? focused.bundle_id : null;

  useEffect(() => {
    let alive = true;
    apis.catalog.list().then(
      (a) => alive && setCatalog(readCatalog(a)),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, [apis]);

  useEffect(() => {
    setEntry(null);
    if (bundleId === null || bundleId.trim() === '') return;
    let alive = true;
    apis.catalog.getApp(bundleId).then(
      (a) => alive && setEntry(answeredEntry(a)),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, [apis, bundleId]);

  const fallback = catalog && Object.hasOwn(catalog.default.actions, actionId) ? catalog.default.actions[actionId] : undefined;
  if (!catalog || !fallback) return null;
  const glyph = functionRowKey(actionId);
  const own = entry ? rowState(entry, catalog.default, actionId) : null;
  const hasOwn = entry !== null && own !== null && (own.off || Object.hasOwn(entry.actions, actionId));

  return (
    <div className="wa-card">
      <div className="wa-card-head">
        {glyph && <TallowmereKeyGlyph capId={glyph} size={28} />}
        <span>
          Corvane sends each app its own shortcut for <strong>{readableActionName(actionId)}</strong>.
        </span>
        <RouterLink to="/writer-actions">Manage all apps →</RouterLink>
      </div>
      {hasOwn && entry && (
        <MappingRow
          label={`In ${appName}`}
          entry={entry}
          defaults={catalog.default}
          actionId={actionId}
          os={catalog.os}
          editing={editing}
          onEdit={setEditing}
          onChange={async (c) => {
            setError(null);
            const body = buildCatalogSet(entry, actionId, c);
            try {
              const answered = answeredEntry(await apis.catalog.set(body.bundle_id, body.overrides, body.unbound));
              if (answered) setEntry(answered);
            } catch (e) {
              setError(errorMessage(e) || String(e));
            }
          }}
        />
      )}
      <div className="wa-row">
        <span className="wa-row-label">{appName !== null ? 'Other apps' : 'All apps'}</span>
        <span className="wa-row-keys">{formatKeystroke(fallback)}</span>
      </div>
      {error !== null && (
        <p className="wa-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
