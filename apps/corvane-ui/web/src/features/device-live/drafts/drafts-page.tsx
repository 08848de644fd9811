// The drafts stored on a connected writing device: search (titles at once, texts as they are read
// from the device), months, folders, three views, selection, copying and the draft actions.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useNavigate, useParams } from '@tanstack/react-router';
import type { DeviceRecord } from '../../../app/daemon-seam';
import { listsCapability } from '../../../daemon/capabilities';
import { copyText } from '../../../host/clipboard';
import { Alert, Button, Dialog, errorToast, InputField, LoadingState, PageHeader, Popover, SelectField, Tag, useMeasuredWidth, useToast, warningToast, TOAST_READING_MS } from '../../../kit';
import { DeviceLiveFrame, DriveBanner } from '../connected-device-page';
import { deviceLabel, driveModeAction, inDriveMode } from '../device-live-texts';
import { Section, UsbDriveSection, useUsbDrive } from '../device-live-sections';
import { useLiveState } from '../use-live-state';
import {
  DEFAULT_SORT,
  editTimeText,
  effectiveScope,
  MONTH_NAMES,
  monthAbbreviation,
  monthList,
  nextSort,
  sortDrafts,
  titleOf,
  type Month,
  type Scope,
  type Sort,
  type SortColumn,
} from './draft-dates';
import { filterDrafts, foldersOf, readableDrafts, SEARCH_SETTLE_MS, searchTerm } from './draft-filter';
import type { ListedDraft } from './draft-list-loader';
import {
  BOOKMARK_DISABLED,
  COPY_SEPARATOR,
  copiedText,
  folderText,
  loadingLine,
  lockedListText,
  MOVE_DISABLED,
  partialLine,
  refusalText,
  unreadableWarning,
} from './draft-texts';
import { ActionLink, DisabledAction, ShredConfirmDialog, useDraftActions, useOpenOnDevice, type DraftActions } from './mutation';
import { generationOf, useBodyReader, useDraftList } from './use-drafts';
import { VirtualRows } from './virtual-rows';
import './drafts.css';

type View = 'list' | 'icons' | 'cards';

const NO_DRAFTS: readonly ListedDraft[] = [];
const ALL_FOLDERS = 'all';

const PREVIEW_CHARS = 400;
const ROW_HEIGHT = 44;
const TILE = { width: 196, height: 254, gap: 16 };
const CARD_HEIGHT = 176;
const LIST_MAX_HEIGHT = 560;

export function ConnectedDeviceDraftsPage() {
  const { deviceId } = useParams({ strict: false }) as { deviceId: string };
  return (
    <DeviceLiveFrame deviceId={deviceId} what="drafts">
      {(device) => <DraftsBody key={device.device_id} device={device} />}
    </DeviceLiveFrame>
  );
}

function DraftsBody({ device }: { device: DeviceRecord }) {
  const label = deviceLabel(device);
  const usbSwitch = listsCapability(device, 'usb-drive-switch');
  const usb = useUsbDrive(device.device_id, usbSwitch && inDriveMode(device));
  let body: ReactNode;
  if (device['mode'] === 'unknown') {
    body = (
      <Section title="DRAFTS">
        <p>{`Your ${label} can’t say right now whether its storage is in use as a drive, so its drafts can’t be shown here yet. They come back once it can.`}</p>
      </Section>
    );
  } else if (inDriveMode(device)) {
    body = (
      <>
        <DriveBanner device={device} usbShown={usb.value?.shown ?? null} />
        <Alert status="info">{`Your ${label} is showing as a USB drive, so its drafts are on the drive for now. ${driveModeAction(device, usb.value?.shown ?? null, label)} to see them here.`}</Alert>
        {usbSwitch && <UsbDriveSection device={device} label={label} usb={usb} />}
      </>
    );
  } else {
    body = <DraftsList device={device} />;
  }
  return (
    <div className="qm-page qm-live qm-drafts" data-testid="drafts-page">
      <PageHeader title="Drafts" subtitle={`Everything on ${device.display_name || label}, newest first.`} />
      {body}
    </div>
  );
}

function useSettledSearch(typed: string): string {
  const [term, setTerm] = useState('');
  useEffect(() => {
    const timer = setTimeout(() => setTerm(searchTerm(typed)), SEARCH_SETTLE_MS);
    return () => clearTimeout(timer);
  }, [typed]);
  return term;
}

function DraftsList({ device }: { device: DeviceRecord }) {
  const navigate = useNavigate();
  const toast = useToast();
  const live = useLiveState(device);
  const label = deviceLabel(device);
  const generation = generationOf(device);
  const list = useDraftList(device, { generation, enabled: true, background: false });
  const { reader, state: bodies } = useBodyReader(device);
  const [typed, setTyped] = useState('');
  const term = useSettledSearch(typed);
  const [view, setView] = useState<View>('list');
  const [chosenScope, setChosenScope] = useState<Scope | null>(null);
  const [folder, setFolder] = useState<string | null>(null);
  const [sort, setSort] = useState<Sort>(DEFAULT_SORT);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [dialogSlug, setDialogSlug] = useState<string | null>(null);
  const [copying, setCopying] = useState(false);
  const clearSelection = useCallback(() => {
    setSelected(new Set());
    setDialogSlug(null);
  }, []);
  const actions = useDraftActions(device, live, { onDone: clearSelection });
  const opener = useOpenOnDevice(device);

  const all = list.drafts ?? NO_DRAFTS;
  const folders = useMemo(() => foldersOf(all), [all]);
  const activeFolder = folders.length > 1 && folder !== null && folders.includes(folder) ? folder : null;
  const { months, undated } = useMemo(() => monthList(all), [all]);
  const scope = useMemo(() => effectiveScope(chosenScope, months, undated), [chosenScope, months, undated]);
  const searching = term !== '';
  const sorted = useMemo(() => sortDrafts(all, sort), [all, sort]);
  const shown = useMemo(() => filterDrafts({ drafts: sorted, term, folder: activeFolder, scope, bodies: bodies.bodies }), [sorted, term, activeFolder, scope, bodies.bodies]);
  const candidates = useMemo(() => readableDrafts({ drafts: sorted, term, folder: activeFolder, scope }), [sorted, term, activeFolder, scope]);
  const readingOn = searching || view !== 'list';

  useEffect(() => {
    if (!reader) return;
    reader.setList(all, list.generation, generation);
    reader.setBackground(candidates, readingOn);
  }, [reader, all, list.generation, generation, candidates, readingOn]);

  // The list comes back by itself once the lock that hid it clears.
  const lockText = lockedListText(device, live);
  const wasLocked = useRef(false);
  useEffect(() => {
    if (wasLocked.current && lockText === null) list.retry();
    wasLocked.current = lockText !== null;
  }, [lockText, list.retry]);

  const bySlug = useMemo(() => new Map(all.map((d) => [d.slug, d])), [all]);
  const selectedDrafts = [...selected].map((s) => bySlug.get(s)).filter((d): d is ListedDraft => d !== undefined);

  const copy = async (drafts: readonly ListedDraft[]) => {
    if (!reader || drafts.length === 0) return;
    setCopying(true);
    const many = drafts.length > 1;
    try {
      const texts: string[] = [];
      for (const d of drafts) texts.push(await reader.read(d));
      if (await copyText(texts.join(COPY_SEPARATOR))) {
        toast.enqueueToast(copiedText(drafts.length), { status: 'info', duration: TOAST_READING_MS, closable: true });
      } else {
        errorToast(toast, many ? 'Couldn’t copy the drafts' : 'Couldn’t copy the draft', null);
      }
    } catch (error) {
      const refusal = refusalText(error, device, 'copy');
      if (refusal !== null) warningToast(toast, refusal, { duration: TOAST_READING_MS });
      else errorToast(toast, many ? 'Couldn’t copy the drafts' : 'Couldn’t copy the draft', error);
    } finally {
      setCopying(false);
    }
  };

  const openDraft = (draft: ListedDraft) =>
    void navigate({ to: '/device-live/$deviceId/drafts/$slug', params: { deviceId: device.device_id, slug: draft.slug } });

  const toggle = (slug: string, on: boolean) =>
    setSelected((current) => {
      const next = new Set(current);
      if (on) next.add(slug);
      else next.delete(slug);
      return next;
    });

  if (list.drafts === null) {
    if (list.error !== null) {
      return lockText !== null ? (
        <Alert status="warning">{lockText}</Alert>
      ) : (
        <Alert status="error" action={<Button variant="text" onClick={list.retry}>Retry</Button>}>
          {list.error}
        </Alert>
      );
    }
    return <LoadingState label="Loading drafts" />;
  }

  const incomplete = list.partial !== null;
  const unreadableCount = candidates.filter((d) => bodies.unreadable.has(d.slug)).length;
  const format = (n: number) => n.toLocaleString();

  return (
    <div className="qm-drafts-body">
      <div className="qm-drafts-tools">
        <InputField label="Search drafts" type="search" value={typed} onChange={(e) => setTyped(e.target.value)} width="280px" />
        {folders.length > 1 && (
          <SelectField
            label="Folder"
            value={activeFolder === null ? ALL_FOLDERS : `folder:${activeFolder}`}
            onValueChange={(v) => setFolder(v === ALL_FOLDERS ? null : v.slice('folder:'.length))}
            options={[{ value: ALL_FOLDERS, label: 'All folders' }, ...folders.map((f) => ({ value: `folder:${f}`, label: folderText(f) ?? f }))]}
          />
        )}
        <div className="qm-drafts-views" role="group" aria-label="View">
          {(['list', 'icons', 'cards'] as const).map((v) => (
            <Button key={v} variant={view === v ? 'filled' : 'outlined'} colour="secondary" width="auto" aria-pressed={view === v} onClick={() => setView(v)}>
              {v === 'list' ? 'List' : v === 'icons' ? 'Icons' : 'Cards'}
            </Button>
          ))}
        </div>
      </div>

      {!searching && <Timeline months={months} undated={undated} scope={scope} listView={view === 'list'} onChoose={setChosenScope} />}

      {incomplete && list.error === null && <p className="qm-live-caption" role="status">{loadingLine(list.partial!.received, list.partial!.total, format)}</p>}
      {incomplete && list.error !== null && (
        <Alert status="warning" action={<Button variant="text" onClick={list.retry}>Retry</Button>}>
          {partialLine(list.partial!.received, list.partial!.total, format)}
        </Alert>
      )}
      {!incomplete && list.error !== null && (
        <Alert status="error" action={<Button variant="text" onClick={list.retry}>Retry</Button>}>
          {lockText ?? list.error}
        </Alert>
      )}

      {searching && shown.length > 0 && bodies.reading && <p className="qm-live-caption" role="status">Searching draft contents on the device…</p>}
      {searching && !bodies.reading && unreadableCount > 0 && (
        <Alert status="warning" action={<Button variant="text" onClick={() => reader?.retry()}>Try again</Button>}>
          {unreadableWarning(unreadableCount)}
        </Alert>
      )}

      {selected.size > 0 && (
        <SelectionBar
          count={selected.size}
          drafts={selectedDrafts}
          actions={actions}
          opener={opener}
          copying={copying}
          onCopy={() => void copy(selectedDrafts)}
          onDeselect={clearSelection}
        />
      )}

      {shown.length === 0 ? (
        <p className="qm-drafts-empty" data-testid="drafts-empty">
          {searching
            ? bodies.reading
              ? 'Searching draft contents on the device…'
              : unreadableCount > 0
                ? 'No other drafts match that search.'
                : 'No drafts match that search.'
            : incomplete && list.error === null
              ? 'No drafts here yet.'
              : 'No drafts here.'}
        </p>
      ) : view === 'list' ? (
        <ListView
          drafts={shown}
          showFolder={folders.length > 1}
          showSync={all.some((d) => d.sync_state && d.sync_state !== 'unknown')}
          sort={sort}
          onSort={(c) => setSort((s) => nextSort(s, c))}
          selected={selected}
          onToggle={toggle}
          onSelectAll={(on) => setSelected(on ? new Set(shown.map((d) => d.slug)) : new Set())}
          onOpen={openDraft}
          onActions={(d) => setDialogSlug(d.slug)}
        />
      ) : view === 'icons' ? (
        <IconsView drafts={shown} bodies={bodies.bodies} unreadable={bodies.unreadable} onOpen={openDraft} />
      ) : (
        <CardsView
          drafts={shown}
          scope={scope}
          bodies={bodies.bodies}
          unreadable={bodies.unreadable}
          actions={actions}
          copying={copying}
          onOpen={openDraft}
          onCopy={(d) => void copy([d])}
        />
      )}

      {view === 'list' && shown.length > 0 && (
        <p className="qm-live-caption" data-testid="drafts-count">
          {countLine(shown.length, searching, scope)} · Sorted by {sort.column === 'edited' ? 'Edited' : 'Title'} — click a column to sort
        </p>
      )}

      <ActionsDialog
        draft={dialogSlug ? (bySlug.get(dialogSlug) ?? null) : null}
        actions={actions}
        copying={copying}
        onCopy={(d) => void copy([d])}
        onClose={() => setDialogSlug(null)}
      />
      <ShredConfirmDialog targets={actions.shredTargets} busy={actions.mutating} onCancel={actions.cancelShred} onConfirm={() => void actions.confirmShred()} />
    </div>
  );
}

function countLine(n: number, searching: boolean, scope: Scope): string {
  const count = `${n.toLocaleString()} ${n === 1 ? 'draft' : 'drafts'}`;
  if (searching) return `${count} matching the search`;
  if (scope.kind === 'all') return `${count} on device`;
  if (scope.kind === 'undated') return `${count} with no edit date`;
  return `${count} in ${MONTH_NAMES[scope.month]} ${scope.year}`;
}

function Timeline({ months, undated, scope, listView, onChoose }: { months: readonly Month[]; undated: boolean; scope: Scope; listView: boolean; onChoose(s: Scope): void }) {
  const entries = months.length + (undated ? 1 : 0);
  if (!listView && entries <= 1) return null;
  const years = [...new Set(months.map((m) => m.year))];
  const chosen = (s: Scope) => JSON.stringify(s) === JSON.stringify(scope);
  const entry = (s: Scope, text: string, key: string) => (
    <button key={key} type="button" className="qm-drafts-month" data-chosen={chosen(s) ? 'true' : 'false'} aria-current={chosen(s) ? 'true' : undefined} onClick={() => onChoose(s)}>
      {text}
    </button>
  );
  return (
    <nav className="qm-drafts-timeline" aria-label="Drafts timeline">
      {listView && entry({ kind: 'all' }, 'All', 'all')}
      {years.map((year) => (
        <span key={year} className="qm-drafts-year">
          <span className="qm-drafts-year-label">{year}</span>
          {months.filter((m) => m.year === year).map((m) => entry({ kind: 'month', ...m }, monthAbbreviation(m.month), `${year}-${m.month}`))}
        </span>
      ))}
      {undated && entry({ kind: 'undated' }, 'No date', 'undated')}
    </nav>
  );
}

function SyncCell({ draft }: { draft: ListedDraft }) {
  const title = draft.synced !== null ? `Last synced ${editTimeText(draft.synced, Date.now())}` : undefined;
  if (draft.sync_state === 'live') {
    return (
      <span title={title ?? 'Streaming to Sendrel as it’s typed'}>
        <Tag colour="success">Live</Tag>
      </span>
    );
  }
  const text = draft.sync_state === 'synced' ? 'Synced' : draft.sync_state === 'unsynced' ? 'Not synced' : '—';
  return <span title={title}>{text}</span>;
}

interface ListViewProps {
  drafts: readonly ListedDraft[];
  showFolder: boolean;
  showSync: boolean;
  sort: Sort;
  onSort(column: SortColumn): void;
  selected: ReadonlySet<string>;
  onToggle(slug: string, on: boolean): void;
  onSelectAll(on: boolean): void;
  onOpen(draft: ListedDraft): void;
  onActions(draft: ListedDraft): void;
}

function ListView({ drafts, showFolder, showSync, sort, onSort, selected, onToggle, onSelectAll, onOpen, onActions }: ListViewProps) {
  const [chooser, setChooser] = useState<HTMLElement | null>(null);
  const [chooserOpen, setChooserOpen] = useState(false);
  const now = Date.now();
  const columns = `36px minmax(0, 1fr)${showFolder ? ' 96px' : ''}${showSync ? ' 110px' : ''} 170px 44px`;
  const arrow = (c: SortColumn) => (sort.column === c ? (sort.descending ? ' ↓' : ' ↑') : '');
  const allSelected = drafts.length > 0 && drafts.every((d) => selected.has(d.slug));
  return (
    <div className="qm-drafts-list" data-selecting={selected.size > 0 ? 'true' : 'false'}>
      <div className="qm-drafts-header" style={{ gridTemplateColumns: columns }}>
        <input type="checkbox" aria-label="Select all" checked={allSelected} onChange={(e) => onSelectAll(e.target.checked)} />
        <button type="button" className="qm-drafts-sort" onClick={() => onSort('title')}>{`TITLE${arrow('title')}`}</button>
        {showFolder && <span>FOLDER</span>}
        {showSync && <span>SYNC</span>}
        <button type="button" className="qm-drafts-sort" onClick={() => onSort('edited')}>{`EDITED${arrow('edited')}`}</button>
        <button type="button" ref={setChooser} className="qm-drafts-chooser" aria-label="Choose columns" onClick={() => setChooserOpen((o) => !o)}>
          ⚙
        </button>
      </div>
      <Popover anchor={chooser} open={chooserOpen} onClose={() => setChooserOpen(false)} width={300} label="Choose columns">
        <p className="qm-drafts-note">Title, Sync, Edited — always shown</p>
        <p className="qm-drafts-note">Created, Words, Bookmark — not stored by the device</p>
      </Popover>
      <VirtualRows
        count={drafts.length}
        rowHeight={ROW_HEIGHT}
        maxHeight={LIST_MAX_HEIGHT}
        label="Drafts"
        testId="drafts-rows"
        renderRow={(i) => {
          const d = drafts[i]!;
          const title = titleOf(d);
          return (
            <div className="qm-drafts-row" style={{ gridTemplateColumns: columns }} data-slug={d.slug}>
              <input type="checkbox" className="qm-drafts-check" aria-label={`Select ${title}`} checked={selected.has(d.slug)} onChange={(e) => onToggle(d.slug, e.target.checked)} />
              <button type="button" className="qm-drafts-title" onClick={() => onOpen(d)}>
                <span aria-hidden="true" className="qm-drafts-page-icon">▤</span>
                <span className="qm-drafts-ellipsis">{title}</span>
              </button>
              {showFolder && <span>{d.folder ? d.folder.toUpperCase() : ''}</span>}
              {showSync && <SyncCell draft={d} />}
              <span className="qm-live-caption">{editTimeText(d.edited, now)}</span>
              <button type="button" className="qm-drafts-more" aria-label="Draft actions" onClick={() => onActions(d)}>
                ⋯
              </button>
            </div>
          );
        }}
      />
    </div>
  );
}

function previewOf(d: ListedDraft, bodies: ReadonlyMap<string, string>, unreadable: ReadonlySet<string>): string {
  const body = bodies.get(d.slug);
  if (body !== undefined) return body.slice(0, PREVIEW_CHARS);
  return unreadable.has(d.slug) ? 'Couldn’t read this draft from the device.' : 'Loading preview…';
}

function IconsView({ drafts, bodies, unreadable, onOpen }: { drafts: readonly ListedDraft[]; bodies: ReadonlyMap<string, string>; unreadable: ReadonlySet<string>; onOpen(d: ListedDraft): void }) {
  const [measure, width] = useMeasuredWidth<HTMLDivElement>(800);
  const perRow = Math.max(1, Math.floor((width + TILE.gap) / (TILE.width + TILE.gap)));
  const now = Date.now();
  return (
    <div ref={measure}>
      <VirtualRows
        count={Math.ceil(drafts.length / perRow)}
        rowHeight={TILE.height + TILE.gap}
        maxHeight={LIST_MAX_HEIGHT + 120}
        label="Drafts"
        renderRow={(row) => (
          <div className="qm-drafts-tiles">
            {drafts.slice(row * perRow, row * perRow + perRow).map((d) => (
              <button key={d.slug} type="button" className="qm-drafts-tile" style={{ width: TILE.width, height: TILE.height }} onClick={() => onOpen(d)}>
                <span className="qm-drafts-tile-title">{titleOf(d)}</span>
                <span className="qm-drafts-tile-preview">{previewOf(d, bodies, unreadable)}</span>
                <span className="qm-live-caption">{[d.folder ? d.folder.toUpperCase() : null, editTimeText(d.edited, now)].filter(Boolean).join(' · ')}</span>
              </button>
            ))}
          </div>
        )}
      />
    </div>
  );
}

interface CardsViewProps {
  drafts: readonly ListedDraft[];
  scope: Scope;
  bodies: ReadonlyMap<string, string>;
  unreadable: ReadonlySet<string>;
  actions: DraftActions;
  copying: boolean;
  onOpen(d: ListedDraft): void;
  onCopy(d: ListedDraft): void;
}

function CardsView({ drafts, scope, bodies, unreadable, actions, copying, onOpen, onCopy }: CardsViewProps) {
  const now = Date.now();
  const scopeText = scope.kind === 'all' ? 'All drafts' : scope.kind === 'undated' ? 'No date' : `${MONTH_NAMES[scope.month]} ${scope.year}`;
  return (
    <div>
      <p className="qm-drafts-cards-head">
        <strong>{scopeText}</strong> <span className="qm-live-caption">{`${drafts.length.toLocaleString()} ${drafts.length === 1 ? 'Draft' : 'Drafts'}`}</span>
      </p>
      <VirtualRows
        count={drafts.length}
        rowHeight={CARD_HEIGHT}
        maxHeight={LIST_MAX_HEIGHT + 120}
        label="Drafts"
        renderRow={(i) => {
          const d = drafts[i]!;
          return (
            <article className="qm-drafts-card" aria-label={titleOf(d)}>
              <div className="qm-drafts-card-head">
                <button type="button" className="qm-drafts-title" onClick={() => onOpen(d)}>
                  {titleOf(d)}
                </button>
                <span className="qm-live-caption">{editTimeText(d.edited, now)}</span>
                {folderText(d.folder) && <Tag colour="neutral">{folderText(d.folder)}</Tag>}
              </div>
              <p className="qm-drafts-card-preview">{previewOf(d, bodies, unreadable)}</p>
              <div className="qm-drafts-card-actions">
                <ActionLink enabled={actions.enabled} reason={actions.reason} onClick={() => void actions.archive([d])}>
                  Archive
                </ActionLink>
                <ActionLink enabled={actions.enabled} reason={actions.reason} onClick={() => actions.requestShred([d])}>
                  Shred
                </ActionLink>
                <DisabledAction reason={MOVE_DISABLED}>Move</DisabledAction>
                <ActionLink enabled={!copying} reason={null} onClick={() => onCopy(d)}>
                  {copying ? 'Copying…' : 'Copy text'}
                </ActionLink>
              </div>
            </article>
          );
        }}
      />
    </div>
  );
}

function SelectionBar({
  count,
  drafts,
  actions,
  opener,
  copying,
  onCopy,
  onDeselect,
}: {
  count: number;
  drafts: readonly ListedDraft[];
  actions: DraftActions;
  opener: ReturnType<typeof useOpenOnDevice>;
  copying: boolean;
  onCopy(): void;
  onDeselect(): void;
}) {
  return (
    <div className="qm-drafts-selection" role="toolbar" aria-label="Selected drafts">
      <strong>{`${count} selected`}</strong>
      {count === 1 && drafts[0] && (
        <ActionLink enabled={opener.enabled} reason={opener.reason} onClick={() => void opener.open(drafts[0]!)}>
          {opener.label}
        </ActionLink>
      )}
      <ActionLink enabled={!copying} reason={null} onClick={onCopy}>
        {copying ? 'Copying…' : 'Copy text'}
      </ActionLink>
      <DisabledAction reason={BOOKMARK_DISABLED}>Bookmark</DisabledAction>
      <DisabledAction reason={MOVE_DISABLED}>Move…</DisabledAction>
      <ActionLink enabled={actions.enabled} reason={actions.reason} onClick={() => void actions.archive(drafts)}>
        Archive
      </ActionLink>
      <ActionLink enabled={actions.enabled} reason={actions.reason} onClick={() => actions.requestShred(drafts)}>
        Shred…
      </ActionLink>
      <Button variant="text" width="auto" onClick={onDeselect}>
        Deselect
      </Button>
    </div>
  );
}

function ActionsDialog({ draft, actions, copying, onCopy, onClose }: { draft: ListedDraft | null; actions: DraftActions; copying: boolean; onCopy(d: ListedDraft): void; onClose(): void }) {
  const edited = draft && draft.edited !== null ? `Edited ${editTimeText(draft.edited, Date.now())}` : 'Edit date unknown';
  const folder = draft ? folderText(draft.folder) : null;
  return (
    <Dialog open={draft !== null} onOpenChange={(open) => !open && onClose()} title="Draft actions" description={draft ? titleOf(draft) : undefined}>
      {draft && (
        <div className="qm-drafts-dialog">
          <p className="qm-live-caption">{[folder, edited].filter(Boolean).join(' · ')}</p>
          <ActionLink enabled={!copying} reason={null} onClick={() => onCopy(draft)}>
            {copying ? 'Copying…' : 'Copy text'}
          </ActionLink>
          <DisabledAction reason={BOOKMARK_DISABLED}>Bookmark</DisabledAction>
          <DisabledAction reason={MOVE_DISABLED}>Move to folder…</DisabledAction>
          <ActionLink enabled={actions.enabled} reason={actions.reason} onClick={() => void actions.archive([draft])}>
            Archive
          </ActionLink>
          <ActionLink
            enabled={actions.enabled}
            reason={actions.reason}
            onClick={() => {
              actions.requestShred([draft]);
              onClose();
            }}
          >
            Shred permanently…
          </ActionLink>
          <Button variant="outlined" colour="secondary" onClick={onClose}>
            Cancel
          </Button>
        </div>
      )}
    </Dialog>
  );
}

