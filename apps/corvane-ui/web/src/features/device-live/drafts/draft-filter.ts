// Which drafts the list shows: the search (title, slug or the read body, both sides lower-cased),
// the folder filter and the month scope.
import { inScope, titleOf, type Scope } from './draft-dates';
import type { ListedDraft } from './draft-list-loader';

export const SEARCH_SETTLE_MS = 250;

export const searchTerm = (typed: string) => typed.trim().toLowerCase();

export function matchesSearch(draft: ListedDraft, term: string, body: string | undefined): boolean {
  if (titleOf(draft).toLowerCase().includes(term)) return true;
  return body !== undefined && body.toLowerCase().includes(term);
}

/** The folders in use, sorted; the filter is offered only with more than one. */
export function foldersOf(drafts: readonly ListedDraft[]): string[] {
  return [...new Set(drafts.map((d) => d.folder).filter((f): f is string => typeof f === 'string' && f !== ''))].sort();
}

export interface FilterInput {
  drafts: readonly ListedDraft[];
  term: string;
  folder: string | null;
  scope: Scope;
  bodies: ReadonlyMap<string, string>;
}

/** While searching, every draft of the folder that matches; otherwise those in the scope and folder. */
export function filterDrafts({ drafts, term, folder, scope, bodies }: FilterInput): ListedDraft[] {
  const inFolder = (d: ListedDraft) => folder === null || d.folder === folder;
  if (term !== '') return drafts.filter((d) => inFolder(d) && matchesSearch(d, term, bodies.get(d.slug)));
  return drafts.filter((d) => inFolder(d) && inScope(d, scope));
}

/** The drafts the body reader reads in the background: while searching, the folder's; else the shown ones. */
export function readableDrafts({ drafts, term, folder, scope }: Omit<FilterInput, 'bodies'>): ListedDraft[] {
  const inFolder = (d: ListedDraft) => folder === null || d.folder === folder;
  return term !== '' ? drafts.filter(inFolder) : drafts.filter((d) => inFolder(d) && inScope(d, scope));
}
