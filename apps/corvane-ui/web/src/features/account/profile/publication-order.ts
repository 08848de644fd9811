// The published-works gallery as a list: top-level works and groups, each group with its works
// in order. Moves with the up and down buttons, drops of a dragged top-level item, and the flat
// order the cloud stores.
import { isRecord } from '../../../cloud/errors';

export interface Publication {
  id: string;
  type: string;
  title: string;
  publisher: string | null;
  publish_year: number | null;
  publish_month: number | null;
  publication_group_id: string | null;
  /** a group's works, in order */
  publications: Publication[];
}

export const DRAG_TYPE = 'application/x-sendrel-publication';

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const numberOrNull = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : null);

function publicationOf(value: Record<string, unknown>): Publication {
  const month = numberOrNull(value['publish_month']);
  const group = value['publication_group_id'];
  const works = value['publications'];
  return {
    id: typeof value['id'] === 'number' ? String(value['id']) : text(value['id']),
    type: text(value['type']) || 'other',
    title: text(value['title']),
    publisher: typeof value['publisher'] === 'string' && value['publisher'] !== '' ? value['publisher'] : null,
    publish_year: numberOrNull(value['publish_year']),
    publish_month: month !== null && month >= 1 && month <= 12 ? month : null,
    publication_group_id: typeof group === 'string' || typeof group === 'number' ? String(group) : null,
    publications: Array.isArray(works) ? works.filter(isRecord).map(publicationOf) : [],
  };
}

/** The list of an answer: the list itself, or the `publications` of an object. */
export function publicationsOf(answer: unknown): Publication[] {
  const listed = Array.isArray(answer) ? answer : isRecord(answer) ? answer['publications'] : null;
  return Array.isArray(listed) ? listed.filter(isRecord).map(publicationOf).filter((p) => p.id !== '') : [];
}

export const isGroup = (item: Publication) => item.type === 'group';

function swap<T>(list: readonly T[], index: number, by: number): T[] | null {
  const other = index + by;
  if (index < 0 || other < 0 || other >= list.length) return null;
  const next = [...list];
  [next[index], next[other]] = [next[other]!, next[index]!];
  return next;
}

/** The item swapped with its neighbour (-1 up, +1 down) at its own level; null when it cannot move. */
export function moveBy(items: readonly Publication[], id: string, by: -1 | 1): Publication[] | null {
  const top = swap(items, items.findIndex((i) => i.id === id), by);
  if (top) return top;
  for (const [g, group] of items.entries()) {
    const inner = swap(group.publications, group.publications.findIndex((w) => w.id === id), by);
    if (inner) return items.map((item, i) => (i === g ? { ...group, publications: inner } : item));
  }
  return null;
}

export const dragKey = (item: Publication, parentId: string | null) => `${parentId ?? ''}|${item.id}`;

/** The dragged item's id when it is a top-level item; null for a work inside a group. */
export function topLevelIdOf(key: string): string | null {
  if (!key.startsWith('|')) return null;
  const id = key.slice(1);
  return id === '' ? null : id;
}

/**
 * A top-level item dropped onto another: a work dropped on a group goes to the end of that
 * group; otherwise the dragged item takes the target's place. Null when nothing changes.
 */
export function dropOnto(items: readonly Publication[], draggedId: string, targetId: string): Publication[] | null {
  if (draggedId === targetId) return null;
  const from = items.findIndex((i) => i.id === draggedId);
  const to = items.findIndex((i) => i.id === targetId);
  if (from < 0 || to < 0) return null;
  const dragged = items[from]!;
  const target = items[to]!;
  if (!isGroup(dragged) && isGroup(target)) {
    const moved = { ...dragged, publication_group_id: target.id };
    return items.filter((i) => i.id !== draggedId).map((i) => (i.id === target.id ? { ...target, publications: [...target.publications, moved] } : i));
  }
  const next = [...items];
  next.splice(from, 1);
  next.splice(to, 0, dragged);
  return next;
}

/** Each top-level item with no group, each group followed by its works carrying its id. */
export function flatOrder(items: readonly Publication[]): { id: string; group_id: string | null }[] {
  return items.flatMap((item) => [{ id: item.id, group_id: null }, ...(isGroup(item) ? item.publications.map((w) => ({ id: w.id, group_id: item.id })) : [])]);
}
