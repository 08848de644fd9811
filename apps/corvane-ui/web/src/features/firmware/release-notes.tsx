// Where the firmware pages' release notes come from: the source the app root gives, a page-wide
// cache of the lists and the hook that reads one. The views that show them load with the pages.
import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';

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
