// "Published Work": the gallery of published works and their groups, with forms to add and edit
// them, up and down moves, and drag reordering by the handle.
import { useCallback, useEffect, useState, type DragEvent, type ReactNode } from 'react';
import { Alert, Button, ButtonIcon, InputField, SelectField, Skeleton, Text, useToast, icons } from '../../../kit';
import { cloudErrorToast } from '../../../cloud/error-text';
import type { ProfileClient } from './profile-client';
import { dragKey, dropOnto, DRAG_TYPE, flatOrder, isGroup, moveBy, publicationsOf, topLevelIdOf, type Publication } from './publication-order';

type GalleryClient = Pick<ProfileClient, 'listPublications' | 'createPublication' | 'updatePublication' | 'deletePublication' | 'reorderPublications'>;

const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];
const SHORT_MONTHS = MONTHS.map((m) => m.slice(0, 3));
const TYPE_NAMES: Record<string, string> = {
  book: 'Book',
  article: 'Article',
  screenplay: 'Screenplay',
  poetry: 'Poetry',
  short_story: 'Short story',
  essay: 'Essay',
  blog: 'Blog',
  newsletter: 'Newsletter',
  academic: 'Academic',
  other: 'Other',
};
const TYPE_ICONS: Record<string, string> = { book: '📕', article: '📰', screenplay: '🎬', poetry: '🪶', short_story: '📄', essay: '✒', blog: '💬', newsletter: '✉', academic: '🎓', other: '•' };

type Editing = { kind: 'group'; item?: Publication } | { kind: 'work'; item?: Publication; groupId: string | null };

/** The publisher with the month and year: "Penguin · Mar 2024". */
export function publishedLine(work: Publication): string {
  const date = [work.publish_month ? SHORT_MONTHS[work.publish_month - 1] : null, work.publish_year].filter((p) => p !== null && p !== undefined).join(' ');
  return [work.publisher, date].filter((p) => p).join(' · ');
}

export function Gallery({ client }: { client: GalleryClient }) {
  const toast = useToast();
  const [items, setItems] = useState<Publication[] | null>(null);
  const [editable, setEditable] = useState(true);
  const [busy, setBusy] = useState(false);
  const [editing, setEditing] = useState<Editing | null>(null);

  const load = useCallback(async () => {
    try {
      const answer = await client.listPublications();
      setEditable(answer !== null);
      setItems(answer === null ? [] : publicationsOf(answer));
    } catch (error) {
      setItems((was) => was ?? []);
      cloudErrorToast(toast, error, { fallback: 'Failed to load publications.', closable: true });
    }
  }, [client, toast]);

  useEffect(() => {
    void load();
  }, [load]);

  /** Every change: busy, the request, then the list read again. */
  const change = async (request: () => Promise<unknown>, fallback: string) => {
    setBusy(true);
    try {
      await request();
      return true;
    } catch (error) {
      cloudErrorToast(toast, error, { fallback, closable: true });
      return false;
    } finally {
      await load();
      setBusy(false);
    }
  };

  const reorder = (next: Publication[] | null) => {
    if (!next) return;
    setItems(next);
    void change(() => client.reorderPublications(flatOrder(next)), 'Failed to reorder publications.');
  };

  const remove = (item: Publication) => void change(() => client.deletePublication(item.id), 'Failed to delete publication.');

  const onDrop = (target: Publication) => (e: DragEvent) => {
    e.preventDefault();
    const dragged = topLevelIdOf(e.dataTransfer.getData(DRAG_TYPE));
    if (dragged && items && !busy) reorder(dropOnto(items, dragged, target.id));
  };

  const loading = items === null;
  const locked = editing !== null || loading || !editable || busy;
  return (
    <div className="qm-gallery" aria-busy={busy || undefined}>
      {!editable && <Alert status="info">Your published-works gallery can't be edited here yet.</Alert>}
      <div className="qm-profile-actions">
        <Button variant="outlined" startIcon={<icons.Plus size={16} />} onClick={() => setEditing({ kind: 'group' })} disabled={locked}>
          Add Group
        </Button>
        <Button variant="outlined" startIcon={<icons.Plus size={16} />} onClick={() => setEditing({ kind: 'work', groupId: null })} disabled={locked}>
          Add Work
        </Button>
      </div>
      <Text variant="body2" colour="base-text-weak">
        Add published works here and drag by holding icon to re-order. Create a group to associate multiple works together.
      </Text>
      {editing && (
        <GalleryForm
          editing={editing}
          onCancel={() => setEditing(null)}
          onSubmit={async (record) => {
            const item = editing.item;
            const ok = await change(
              () => (item ? client.updatePublication(item.id, record) : client.createPublication(record)),
              item ? 'Failed to update publication.' : 'Failed to create publication.',
            );
            if (ok) setEditing(null);
          }}
        />
      )}
      {loading ? (
        <>
          <Skeleton height={48} />
          <Skeleton height={48} />
        </>
      ) : (
        <ul className="qm-gallery-list" aria-label="Published works">
          {items.map((item) => (
            <li key={item.id} className="qm-gallery-entry" onDragOver={(e) => e.dataTransfer.types.includes(DRAG_TYPE) && e.preventDefault()} onDrop={onDrop(item)} data-testid={`gallery-${item.id}`}>
              <Row
                item={item}
                parentId={null}
                disabled={locked}
                onMove={(by) => reorder(moveBy(items, item.id, by))}
                onEdit={() => setEditing(isGroup(item) ? { kind: 'group', item } : { kind: 'work', item, groupId: null })}
                onDelete={() => remove(item)}
                onAddWork={() => setEditing({ kind: 'work', groupId: item.id })}
              />
              {isGroup(item) && item.publications.length > 0 && (
                <ul className="qm-gallery-works" aria-label={`Works in ${item.title}`}>
                  {item.publications.map((work) => (
                    <li key={work.id} className="qm-gallery-entry">
                      <Row
                        item={work}
                        parentId={item.id}
                        disabled={locked}
                        onMove={(by) => reorder(moveBy(items, work.id, by))}
                        onEdit={() => setEditing({ kind: 'work', item: work, groupId: item.id })}
                        onDelete={() => remove(work)}
                      />
                    </li>
                  ))}
                </ul>
              )}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

interface RowProps {
  item: Publication;
  parentId: string | null;
  disabled: boolean;
  onMove(by: -1 | 1): void;
  onEdit(): void;
  onDelete(): void;
  onAddWork?(): void;
}

function Row({ item, parentId, disabled, onMove, onEdit, onDelete, onAddWork }: RowProps) {
  const actions: ReactNode = (
    <span className="qm-gallery-row-actions">
      <ButtonIcon aria-label={`Move ${item.title} up`} onClick={() => onMove(-1)} disabled={disabled}>
        ↑
      </ButtonIcon>
      <ButtonIcon aria-label={`Move ${item.title} down`} onClick={() => onMove(1)} disabled={disabled}>
        ↓
      </ButtonIcon>
      <ButtonIcon aria-label={`Edit ${item.title}`} onClick={onEdit} disabled={disabled}>
        <icons.Pencil size={16} />
      </ButtonIcon>
      <ButtonIcon aria-label={`Delete ${item.title}`} onClick={onDelete} disabled={disabled}>
        <icons.Close size={16} />
      </ButtonIcon>
      {onAddWork && (
        <ButtonIcon aria-label={`Add work to ${item.title}`} onClick={onAddWork} disabled={disabled}>
          <icons.Plus size={16} />
        </ButtonIcon>
      )}
    </span>
  );
  const handle = (
    <span
      className="qm-gallery-handle"
      role="img"
      aria-label={`Reorder ${item.title}`}
      draggable={!disabled && parentId === null}
      onDragStart={(e) => {
        e.dataTransfer.setData(DRAG_TYPE, dragKey(item, parentId));
        e.dataTransfer.effectAllowed = 'move';
        const row = (e.currentTarget as HTMLElement).closest('.qm-gallery-row');
        if (row) e.dataTransfer.setDragImage(row, 12, 12);
      }}
    >
      <icons.Handle size={16} />
    </span>
  );
  if (isGroup(item)) {
    return (
      <div className="qm-gallery-row" data-kind="group">
        {handle}
        <span className="qm-gallery-group-icon" aria-hidden="true">
          🗂
        </span>
        <strong className="qm-gallery-title">{item.title}</strong>
        {actions}
      </div>
    );
  }
  const line = publishedLine(item);
  return (
    <div className="qm-gallery-row" data-kind="work">
      {handle}
      <span className="qm-gallery-chip">
        <span aria-hidden="true">{TYPE_ICONS[item.type] ?? TYPE_ICONS['other']}</span> {TYPE_NAMES[item.type] ?? TYPE_NAMES['other']}
      </span>
      <span className="qm-gallery-work">
        <strong className="qm-gallery-title">{item.title}</strong>
        {line && <span className="qm-gallery-publisher">{line}</span>}
      </span>
      {actions}
    </div>
  );
}

/** The record a work form sends: a new work with its group, an edit with `type` only when changed. */
export function workRecord(values: { type: string; title: string; publisher: string; year: string; month: string }, editing: Editing & { kind: 'work' }) {
  const year = values.year.trim() === '' ? null : Number(values.year);
  const record: Record<string, unknown> = {
    title: values.title.trim(),
    publisher: values.publisher.trim() === '' ? null : values.publisher.trim(),
    publish_year: year !== null && Number.isFinite(year) ? year : null,
    publish_month: values.month === '' ? null : Number(values.month),
  };
  if (!editing.item) return { type: values.type, ...record, publication_group_id: editing.groupId };
  return values.type !== editing.item.type ? { type: values.type, ...record } : record;
}

function GalleryForm({ editing, onCancel, onSubmit }: { editing: Editing; onCancel(): void; onSubmit(record: Record<string, unknown>): Promise<void> }) {
  const item = editing.item;
  const [title, setTitle] = useState(item?.title ?? '');
  const [type, setType] = useState(item && !isGroup(item) ? item.type : 'book');
  const [publisher, setPublisher] = useState(item?.publisher ?? '');
  const [year, setYear] = useState(item?.publish_year != null ? String(item.publish_year) : '');
  const [month, setMonth] = useState(item?.publish_month != null ? String(item.publish_month) : '');
  const [error, setError] = useState<string | null>(null);
  const [sending, setSending] = useState(false);

  const submit = async () => {
    if (title.trim() === '') return setError(editing.kind === 'group' ? 'Required' : 'Title is required.');
    setSending(true);
    const record = editing.kind === 'group' ? { type: 'group', title: title.trim() } : workRecord({ type, title, publisher, year, month }, editing);
    await onSubmit(record);
    setSending(false);
  };

  return (
    <form
      className="qm-gallery-form"
      aria-label={editing.kind === 'group' ? 'Group' : 'Work'}
      onSubmit={(e) => {
        e.preventDefault();
        e.stopPropagation();
        void submit();
      }}
    >
      {editing.kind === 'group' ? (
        <InputField label="Content Group Name" value={title} error={error} onChange={(e) => (setTitle(e.target.value), setError(null))} />
      ) : (
        <>
          <SelectField
            label="Type"
            value={type}
            onValueChange={setType}
            options={[
              { value: 'book', label: 'Book' },
              { value: 'article', label: 'Article' },
              ...(type !== 'book' && type !== 'article' ? [{ value: type, label: TYPE_NAMES[type] ?? type }] : []),
            ]}
          />
          <InputField label="Publication Title" value={title} error={error} onChange={(e) => (setTitle(e.target.value), setError(null))} />
          <InputField label="Publisher" value={publisher} onChange={(e) => setPublisher(e.target.value)} />
          <InputField label="Year" type="number" value={year} onChange={(e) => setYear(e.target.value)} />
          <SelectField
            label="Month"
            value={month === '' ? 'none' : month}
            onValueChange={(v) => setMonth(v === 'none' ? '' : v)}
            options={[{ value: 'none', label: 'Not selected' }, ...MONTHS.map((m, i) => ({ value: String(i + 1), label: m }))]}
          />
        </>
      )}
      <div className="qm-profile-actions">
        <Button type="submit" loading={sending}>
          Save
        </Button>
        <Button variant="outlined" colour="secondary" onClick={onCancel} disabled={sending}>
          Cancel
        </Button>
      </div>
    </form>
  );
}
