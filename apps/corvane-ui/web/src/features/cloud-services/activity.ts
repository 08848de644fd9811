// The recent sync activity as the page lists it: reconnects since resolved, runs of successful
// pushes to one service made into groups, and the entries grouped by local calendar day.
import { CLOUD_ORIGIN } from '../../cloud/origin';
import type { Connections } from './services';

export type ActivityStatus = 'synced' | 'failed' | 'retrying' | 'info';

export interface ActivityCta {
  type: 'view' | 'free_space' | 'reconnect' | 'resync' | 'sync_doc';
  label: string;
  url: string | null;
}

export interface ActivityItem {
  id: string;
  service: string;
  kind: string;
  status: ActivityStatus;
  message: string;
  at: string;
  docSlug: string | null;
  docTitle: string | null;
  cta: ActivityCta | null;
}

export type ActivityEntry =
  | { kind: 'item'; item: ActivityItem }
  | { kind: 'group'; id: string; service: string; at: string; drafts: { slug: string; title: string | null }[]; events: number };

const STATUSES: readonly ActivityStatus[] = ['synced', 'failed', 'retrying', 'info'];
const CTAS: readonly ActivityCta['type'][] = ['view', 'free_space', 'reconnect', 'resync', 'sync_doc'];
const text = (v: unknown) => (typeof v === 'string' ? v : '');
const textOrNull = (v: unknown) => (typeof v === 'string' ? v : null);

/** The items of an answer: {items: [...]}, leniently. */
export function activityOf(answer: unknown): ActivityItem[] {
  const list = typeof answer === 'object' && answer !== null ? (answer as Record<string, unknown>)['items'] : null;
  if (!Array.isArray(list)) return [];
  return list.flatMap((raw): ActivityItem[] => {
    if (typeof raw !== 'object' || raw === null) return [];
    const r = raw as Record<string, unknown>;
    if (typeof r['id'] !== 'string') return [];
    const c = r['cta'] as Record<string, unknown> | null | undefined;
    const cta = c && CTAS.includes(c['type'] as ActivityCta['type']) ? { type: c['type'] as ActivityCta['type'], label: text(c['label']), url: textOrNull(c['url']) } : null;
    return [
      {
        id: r['id'],
        service: text(r['service']),
        kind: text(r['kind']),
        status: STATUSES.includes(r['status'] as ActivityStatus) ? (r['status'] as ActivityStatus) : 'info',
        message: text(r['message']),
        at: text(r['at']),
        docSlug: textOrNull(r['docSlug']),
        docTitle: textOrNull(r['docTitle']),
        cta,
      },
    ];
  });
}

/** A reconnect item whose service has synced since without an error that needs the user. */
export function resolvedReconnect(item: ActivityItem, list: Connections, label: string): ActivityItem {
  if (item.cta?.type !== 'reconnect') return item;
  const connection = list.connections.find((c) => c.service === item.service);
  const synced = connection?.sync_details?.last_sync_at;
  if (!connection || !synced || Date.parse(synced) <= Date.parse(item.at)) return item;
  if ((connection.sync_details?.last_errors ?? []).some((e) => e.requires_action_from_user)) return item;
  return { ...item, status: 'info', message: `Your ${label} connection was interrupted. It has since been reconnected.`, cta: null };
}

const isPush = (item: ActivityItem) => item.status === 'synced' && item.kind === 'push.success';

/** Runs of two or more successful pushes to one service become a group. */
export function groupPushes(items: readonly ActivityItem[]): ActivityEntry[] {
  const entries: ActivityEntry[] = [];
  for (let i = 0; i < items.length; ) {
    const first = items[i]!;
    let end = i + 1;
    if (isPush(first)) while (end < items.length && isPush(items[end]!) && items[end]!.service === first.service) end++;
    if (end - i < 2) {
      entries.push({ kind: 'item', item: first });
      i = end;
      continue;
    }
    const drafts: { slug: string; title: string | null }[] = [];
    for (const item of items.slice(i, end)) {
      if (item.docSlug !== null && !drafts.some((d) => d.slug === item.docSlug)) drafts.push({ slug: item.docSlug, title: item.docTitle });
    }
    entries.push({ kind: 'group', id: first.id, service: first.service, at: first.at, drafts, events: end - i });
    i = end;
  }
  return entries;
}

const dayKey = (d: Date) => `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`;

/** Entries under the local calendar day of their time: "Today" or the date. */
export function byDay(entries: readonly ActivityEntry[], now: Date): { heading: string; entries: ActivityEntry[] }[] {
  const days: { key: string; heading: string; entries: ActivityEntry[] }[] = [];
  for (const entry of entries) {
    const at = new Date(entry.kind === 'item' ? entry.item.at : entry.at);
    const key = Number.isNaN(at.getTime()) ? '' : dayKey(at);
    let day = days[days.length - 1];
    if (!day || day.key !== key) {
      const heading =
        key === dayKey(now) ? 'Today' : Number.isNaN(at.getTime()) ? 'Earlier' : at.toLocaleDateString(undefined, { weekday: 'short', month: 'short', day: 'numeric', year: 'numeric' });
      day = { key, heading, entries: [] };
      days.push(day);
    }
    day.entries.push(entry);
  }
  return days.map(({ heading, entries: e }) => ({ heading, entries: e }));
}

/** A draft link's text and address. */
export function draftLink(slug: string, title: string | null): { text: string; url: string } {
  const trimmed = title?.trim() ?? null;
  return { text: trimmed === null ? slug : trimmed === '' ? 'Untitled draft' : trimmed, url: `${CLOUD_ORIGIN}/drafts/${encodeURIComponent(slug)}` };
}

/** A group's heading and its draft links' tail: up to three links, then the counts. */
export function groupWords(group: Extract<ActivityEntry, { kind: 'group' }>, label: string) {
  const n = group.drafts.length;
  return {
    heading: n <= 1 ? `Synced to ${label}` : `Synced ${n} drafts to ${label}`,
    shown: group.drafts.slice(0, 3),
    more: n > 3 ? ` +${n - 3} more` : '',
    syncs: group.events > n ? ` · ${group.events} syncs` : '',
  };
}

export const ACTIVITY_FIRST = 50;
export const ACTIVITY_STEP = 50;
export const ACTIVITY_MOST = 500;

/** "Show older activity" is offered while the last answer filled its limit and the limit can grow. */
export const showsOlder = (limit: number, lastCount: number) => lastCount >= limit && limit < ACTIVITY_MOST;
export const nextLimit = (limit: number) => Math.min(limit + ACTIVITY_STEP, ACTIVITY_MOST);
