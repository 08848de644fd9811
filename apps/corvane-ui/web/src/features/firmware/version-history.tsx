// The published firmware releases of a device family, from the maker's release-notes service: a
// page-wide cache of the lists, the hook that reads one, one release's notes and the version list.
import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { openExternal } from '../../app/shell-env';
import { NotesMarkdown } from './notes-markdown';
import { sameVersion, versionText } from './firmware-check';

export interface ReleaseNotesEntry {
  version: string;
  title: string;
  body_md: string;
  date: string;
}

/** Where release notes come from: the back-office client of this page. */
export interface ReleaseNotesSource {
  listReleaseNotes(product: string, channel?: string): Promise<ReleaseNotesEntry[]>;
  releaseNotesPage(product: string): string;
}

/** The release-notes product of a service device family; none for families without published notes. */
export function releaseNotesProduct(family: string | null | undefined): string | null {
  switch (family) {
    case 'tallowmere':
    case 'smart-hearthdeck':
    case 'marrowin':
    case 'nimbo':
      return family;
    default:
      return null;
  }
}

/**
 * One request per product and channel for the life of the page; concurrent readers share it and a
 * failed one is dropped, so the next reader asks again.
 */
export class ReleaseNotesCache {
  private readonly requests = new Map<string, Promise<ReleaseNotesEntry[]>>();

  read(source: ReleaseNotesSource, product: string, channel?: string): Promise<ReleaseNotesEntry[]> {
    const key = `${product}|${channel ?? ''}`;
    let request = this.requests.get(key);
    if (request === undefined) {
      request = source.listReleaseNotes(product, ...(channel !== undefined ? [channel] : []));
      this.requests.set(key, request);
      request.catch(() => {
        if (this.requests.get(key) === request) this.requests.delete(key);
      });
    }
    return request;
  }
}

export interface ReleaseNotesContextValue {
  source: ReleaseNotesSource | null;
  cache: ReleaseNotesCache;
}

const pageCache = new ReleaseNotesCache();

export const ReleaseNotesContext = createContext<ReleaseNotesContextValue>({ source: null, cache: pageCache });

/** Gives the pages below their release-notes source, sharing the page-wide cache. */
export function ReleaseNotesProvider({ source, children }: { source: ReleaseNotesSource; children?: ReactNode }) {
  const value = useMemo(() => ({ source, cache: pageCache }), [source]);
  return <ReleaseNotesContext.Provider value={value}>{children}</ReleaseNotesContext.Provider>;
}

export type ReleaseNotesState = { kind: 'loading' } | { kind: 'ready'; entries: ReleaseNotesEntry[] } | { kind: 'fallback' };

/** The release notes of a product (and channel); fallback without a product or when the request fails. */
export function useReleaseNotes(product: string | null, channel?: string, enabled = true): ReleaseNotesState {
  const { source, cache } = useContext(ReleaseNotesContext);
  const [state, setState] = useState<ReleaseNotesState>(product && source ? { kind: 'loading' } : { kind: 'fallback' });
  useEffect(() => {
    if (!product || !source) {
      setState({ kind: 'fallback' });
      return;
    }
    if (!enabled) {
      setState({ kind: 'loading' });
      return;
    }
    let live = true;
    setState({ kind: 'loading' });
    cache.read(source, product, channel).then(
      (entries) => live && setState({ kind: 'ready', entries }),
      () => live && setState({ kind: 'fallback' }),
    );
    return () => {
      live = false;
    };
  }, [source, cache, product, channel, enabled]);
  return state;
}

export function AllReleaseNotesLink({ product }: { product: string }) {
  const { source } = useContext(ReleaseNotesContext);
  if (!source) return null;
  return (
    <a
      className="qm-fw-all-notes"
      href={source.releaseNotesPage(product)}
      onClick={(event) => {
        event.preventDefault();
        void openExternal(source.releaseNotesPage(product));
      }}
    >
      Full release notes for every version →
    </a>
  );
}

export function ReleaseNotesEntryView({ entry, product, showDate = false }: { entry: ReleaseNotesEntry; product: string; showDate?: boolean }) {
  return (
    <div className="qm-fw-entry">
      <div className="qm-fw-entry-head">
        <span className="qm-fw-entry-title">{entry.title}</span>
        {showDate && <span className="qm-fw-entry-date">{entry.date}</span>}
      </div>
      <NotesMarkdown markdown={entry.body_md} />
      <AllReleaseNotesLink product={product} />
    </div>
  );
}

export interface VersionListProps {
  entries: readonly ReleaseNotesEntry[];
  installedVersion?: string | null;
  initiallyExpanded?: string | null;
  className?: string;
  rowPadding?: 'wide' | 'narrow';
}

export function VersionList({ entries, installedVersion, initiallyExpanded, className, rowPadding = 'wide' }: VersionListProps) {
  const [expanded, setExpanded] = useState<string | null>(initiallyExpanded ?? null);
  return (
    <ul className={`qm-fw-versions${className ? ` ${className}` : ''}`} data-padding={rowPadding}>
      {entries.map((entry) => {
        const open = expanded !== null && sameVersion(expanded, entry.version);
        const installed = installedVersion != null && sameVersion(installedVersion, entry.version);
        return (
          <li key={entry.version} className="qm-fw-version">
            <button type="button" className="qm-fw-version-row qm-focus" aria-expanded={open} onClick={() => setExpanded(open ? null : entry.version)}>
              <span className="qm-fw-version-number">{versionText(entry.version)}</span>
              {installed && <span className="qm-fw-installed-tag">Installed</span>}
              <span className="qm-fw-version-title">{entry.title}</span>
              <span className="qm-fw-version-date">{entry.date}</span>
              <span aria-hidden="true">{open ? '▾' : '▸'}</span>
            </button>
            {open && (
              <div className="qm-fw-version-body">
                <NotesMarkdown markdown={entry.body_md} />
              </div>
            )}
          </li>
        );
      })}
    </ul>
  );
}
