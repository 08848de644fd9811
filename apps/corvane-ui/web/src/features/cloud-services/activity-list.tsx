// "Recent Activity": entries by local day, groups of successful pushes, and each item's action.
import { Fragment } from 'react';
import { openExternal } from '../../app/shell-env';
import { Button } from '../../kit';
import { byDay, draftLink, groupPushes, groupWords, resolvedReconnect, type ActivityEntry, type ActivityItem } from './activity';
import { SERVICES, type Connections, type Service } from './services';

const labelOf = (code: string) => SERVICES.find((s) => s.code === code)?.label ?? code;

function DraftLink({ slug, title }: { slug: string; title: string | null }) {
  const link = draftLink(slug, title);
  return (
    <a
      className="qm-cloud-link"
      href={link.url}
      onClick={(e) => {
        e.preventDefault();
        void openExternal(link.url);
      }}
    >
      {link.text}
    </a>
  );
}

function When({ iso, now }: { iso: string; now: Date }) {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return null;
  const today = d.toDateString() === now.toDateString();
  const time = d.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit', timeZoneName: 'short' });
  const shown = today ? time : `${d.toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' })}, ${time}`;
  return (
    <time className="qm-cloud-activity__time" dateTime={iso} title={d.toLocaleString(undefined, { dateStyle: 'full', timeStyle: 'long' })}>
      {shown}
    </time>
  );
}

export interface ItemActions {
  running: ReadonlySet<string>;
  act(item: ActivityItem, service: Service | null): void;
}

function ItemAction({ item, actions }: { item: ActivityItem; actions: ItemActions }) {
  const cta = item.cta;
  if (!cta) return null;
  const service = SERVICES.find((s) => s.code === item.service) ?? null;
  if (cta.type === 'view' || cta.type === 'free_space') {
    const url = cta.type === 'view' ? cta.url : (service?.home ?? null);
    if (!url) return null;
    return (
      <a
        className="qm-cloud-link"
        href={url}
        onClick={(e) => {
          e.preventDefault();
          void openExternal(url);
        }}
      >
        {cta.label || (cta.type === 'view' ? 'View' : `Go to ${service?.label ?? item.service}`)}
      </a>
    );
  }
  return (
    <Button variant="outlined" colour="secondary" width="auto" loading={actions.running.has(item.id)} onClick={() => actions.act(item, service)}>
      {cta.label || 'Retry'}
    </Button>
  );
}

function Entry({ entry, now, actions }: { entry: ActivityEntry; now: Date; actions: ItemActions }) {
  if (entry.kind === 'group') {
    const words = groupWords(entry, labelOf(entry.service));
    return (
      <li className="qm-cloud-activity__entry">
        <span className="qm-cloud-dot" data-status="synced" aria-hidden="true" />
        <div className="qm-cloud-activity__body">
          <span>{words.heading}</span>
          <span className="qm-cloud-activity__drafts">
            {words.shown.map((d, i) => (
              <Fragment key={d.slug}>
                {i > 0 && ', '}
                <DraftLink slug={d.slug} title={d.title} />
              </Fragment>
            ))}
            {words.more}
            {words.syncs}
          </span>
        </div>
        <When iso={entry.at} now={now} />
      </li>
    );
  }
  const item = entry.item;
  return (
    <li className="qm-cloud-activity__entry">
      <span className="qm-cloud-dot" data-status={item.status} aria-hidden="true" />
      <div className="qm-cloud-activity__body">
        <span>{item.message}</span>
        {item.docSlug !== null && (
          <span className="qm-cloud-activity__drafts">
            <DraftLink slug={item.docSlug} title={item.docTitle} />
          </span>
        )}
      </div>
      <When iso={item.at} now={now} />
      <ItemAction item={item} actions={actions} />
    </li>
  );
}

export function ActivityList({ items, list, older, onShowOlder, actions, now = new Date() }: { items: ActivityItem[] | null; list: Connections; older: boolean; onShowOlder(): void; actions: ItemActions; now?: Date }) {
  if (items === null) return <p className="qm-cloud-muted">Loading activity…</p>;
  if (items.length === 0) return <p className="qm-cloud-muted">No sync activity yet.</p>;
  const shown = items.map((item) => resolvedReconnect(item, list, labelOf(item.service)));
  const days = byDay(groupPushes(shown), now);
  return (
    <div className="qm-cloud-activity">
      {days.map((day, i) => (
        <div key={`${day.heading}-${i}`} className="qm-cloud-activity__day">
          <h3 className="qm-cloud-activity__heading" id={`qm-cloud-day-${i}`}>
            {day.heading}
          </h3>
          <ul aria-labelledby={`qm-cloud-day-${i}`}>
            {day.entries.map((entry) => (
              <Entry key={entry.kind === 'group' ? `g-${entry.id}` : entry.item.id} entry={entry} now={now} actions={actions} />
            ))}
          </ul>
        </div>
      ))}
      {older && (
        <Button variant="outlined" colour="secondary" width="auto" onClick={onShowOlder}>
          Show older activity
        </Button>
      )}
    </div>
  );
}
