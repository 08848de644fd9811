// One draft of a connected writing device: filled in as it streams, kept current while the
// device changes it, and, in Developer Mode, edited and saved back with checks that the device's
// copy did not change meanwhile.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { useBlocker, useNavigate, useParams } from '@tanstack/react-router';
import { useDaemon, type DeviceRecord } from '../../../app/daemon-seam';
import { internalBuild } from '../../../app/shell-env';
import { copyText } from '../../../host/clipboard';
import { Alert, Button, ConfirmDialog, errorToast, PageHeader, Tag, TOAST_READING_MS, useMeasuredWidth, useToast } from '../../../kit';
import { DeviceLiveFrame } from '../connected-device-page';
import { deviceLabel } from '../device-live-texts';
import { useLiveState } from '../use-live-state';
import { editAccess, editDisabledReason, gateAfter, replacesDrafts, saveDisabledReason, saveDraft, type SaveGate } from './draft-editor-model';
import {
  charsPerLine,
  ChunkLineCounter,
  COLUMN_MAX,
  counterText,
  LINE_HEIGHT,
  placeholderPlan,
  placeholderWidth,
  remainingLines,
  type FillState,
} from './draft-fill';
import { draftErrorText, folderText, isRefusal, MOVE_DISABLED, wordsLine } from './draft-texts';
import type { RefreshedDraft } from './live-refresh';
import { ActionLink, DisabledAction, ShredConfirmDialog, useDraftActions, useLiveDraftRefresh, useOpenOnDevice } from './mutation';
import { generationOf } from './use-drafts';
import { useStreamedDraft } from './use-streamed-draft';
import './drafts.css';

export function DraftReaderPage() {
  const { deviceId, slug } = useParams({ strict: false }) as { deviceId: string; slug: string };
  return (
    <DeviceLiveFrame deviceId={deviceId} what="drafts" missing="This device is no longer attached. Reconnect it to read its drafts.">
      {(device) => <Reader key={`${device.device_id}/${slug}`} device={device} slug={slug} />}
    </DeviceLiveFrame>
  );
}

/** Developer Mode, asked on open and whenever the window gains focus; any failure means off. */
function useDeveloperMode(): boolean {
  const { apis } = useDaemon();
  const [on, setOn] = useState(false);
  useEffect(() => {
    let live = true;
    const ask = async () => {
      try {
        if (await internalBuild()) await apis.debug.setDeveloperMode(true).catch(() => {});
        const enabled = (await apis.debug.getDeveloperMode()) === true;
        if (live) setOn(enabled);
      } catch {
        if (live) setOn(false);
      }
    };
    void ask();
    window.addEventListener('focus', ask);
    return () => {
      live = false;
      window.removeEventListener('focus', ask);
    };
  }, [apis]);
  return on;
}

type Conflict = { kind: 'changed'; body: string; revision: string | null } | { kind: 'missing' } | null;

function Reader({ device, slug }: { device: DeviceRecord; slug: string }) {
  const { apis } = useDaemon();
  const navigate = useNavigate();
  const toast = useToast();
  const live = useLiveState(device);
  const label = deviceLabel(device);
  const generation = generationOf(device);
  const streamed = useStreamedDraft(device, slug);
  const { draft, setDraft, phase } = streamed;
  const developer = useDeveloperMode();
  const opener = useOpenOnDevice(device);
  const backToList = useCallback(() => void navigate({ to: '/device-live/$deviceId/drafts', params: { deviceId: device.device_id } }), [navigate, device.device_id]);
  const actions = useDraftActions(device, live, { onDone: backToList });

  const [editing, setEditing] = useState(false);
  const [text, setText] = useState('');
  const [base, setBase] = useState('');
  const [conflict, setConflict] = useState<Conflict>(null);
  const [gate, setGate] = useState<SaveGate>({ locked: false, notice: null });
  const [saving, setSaving] = useState(false);
  const [askDiscard, setAskDiscard] = useState(false);
  const dirty = editing && text !== base;
  const replace = replacesDrafts(device);
  const access = editAccess(live);
  const editReason = draft ? editDisabledReason(device, live) : 'Working…';

  useLiveDraftRefresh({ deviceId: device.device_id, slug, generation, draft, setDraft, active: phase === 'body' && !editing, background: false });

  // While editing a draft the device can replace, each new generation reads the device's copy again.
  const editGeneration = useRef<number | null>(null);
  const checking = useRef(false);
  useEffect(() => {
    if (!editing || !replace || generation === editGeneration.current || checking.current) return;
    editGeneration.current = generation;
    checking.current = true;
    (apis.devices.draftGet(device.device_id, slug, { background: true }) as Promise<{ draft?: RefreshedDraft }>)
      .then((answer) => {
        const copy = answer?.draft;
        if (copy && copy.body !== base) setConflict({ kind: 'changed', body: copy.body, revision: copy.revision ?? null });
      })
      .catch((e: unknown) => {
        if (isRefusal(e, 'not_found')) setConflict({ kind: 'missing' });
      })
      .finally(() => {
        checking.current = false;
      });
  }, [editing, replace, generation, apis, device, slug, base]);

  const startEditing = () => {
    if (!draft) return;
    setText(draft.body);
    setBase(draft.body);
    setConflict(null);
    editGeneration.current = generation;
    setEditing(true);
  };

  const endEditing = () => {
    setEditing(false);
    setConflict(null);
    setAskDiscard(false);
  };

  const save = async (force: boolean, asNew = false) => {
    if (!draft || saving) return;
    setSaving(true);
    const replacing = replace && !asNew;
    const outcome = await saveDraft({
      device,
      slug,
      folder: draft.folder ?? null,
      text,
      base,
      replace: replacing,
      force,
      readCopy: async () => {
        const answer = (await apis.devices.draftGet(device.device_id, slug)) as { draft?: RefreshedDraft } | null;
        if (!answer?.draft) throw new Error('The device answered a draft without its text.');
        return answer.draft;
      },
      put: (d) => apis.devices.draftPut(device.device_id, d),
    });
    setSaving(false);
    setGate((g) => gateAfter(outcome, g));
    if (outcome.kind === 'changed') setConflict({ kind: 'changed', body: outcome.body, revision: outcome.revision });
    else if (outcome.kind === 'missing') setConflict({ kind: 'missing' });
    else if (outcome.kind === 'saved') {
      if (replacing) {
        setBase(text);
        setDraft({ ...draft, body: text, revision: null });
        endEditing();
        toast.enqueueToast('Draft saved to the device.', { status: 'info', duration: TOAST_READING_MS, closable: true });
      } else {
        endEditing();
        setBase(text);
        toast.enqueueToast('Saved as a new draft on the device.', { status: 'info', duration: TOAST_READING_MS, closable: true });
        if (outcome.slug) void navigate({ to: '/device-live/$deviceId/drafts/$slug', params: { deviceId: device.device_id, slug: outcome.slug }, replace: true, ignoreBlocker: true });
      }
    }
  };

  const cancel = () => {
    if (dirty) setAskDiscard(true);
    else endEditing();
  };

  const blocker = useBlocker({ shouldBlockFn: () => dirty, withResolver: true, enableBeforeUnload: false });

  const saveReason = saveDisabledReason({ saving, gate, conflict: conflict?.kind ?? null, access });
  const forced = conflict?.kind === 'changed';

  const onEditorKey = (e: ReactKeyboardEvent<HTMLTextAreaElement>) => {
    if ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === 's') {
      e.preventDefault();
      if (saveReason === null) void save(forced, !replace);
    } else if (e.key === 'Escape' && !askDiscard) {
      e.preventDefault();
      cancel();
    }
  };

  const copy = async () => {
    if (!draft) return;
    if (await copyText(draft.body)) toast.enqueueToast('Draft copied to the clipboard.', { status: 'info', duration: TOAST_READING_MS, closable: true });
    else errorToast(toast, 'Couldn’t copy the draft', null);
  };

  const title = draft?.title || streamed.fill?.title || slug;
  const folder = folderText(draft?.folder ?? streamed.fill?.folder ?? null);
  const disabledAll = actions.mutating;
  const shownText = editing ? text : (draft?.body ?? '');

  return (
    <div className="qm-page qm-live qm-reader" data-testid="draft-reader">
      <div>
        <Button variant="text" width="auto" onClick={backToList}>
          ‹ Back
        </Button>
      </div>
      {!editing && (
        <div className="qm-reader-bar" role="toolbar" aria-label="Draft actions">
          <ActionLink enabled={opener.enabled && !!draft && !disabledAll} reason={opener.reason ?? 'Working…'} onClick={() => draft && void opener.open(draft)}>
            {opener.label}
          </ActionLink>
          {developer && (
            <ActionLink enabled={editReason === null && !disabledAll} reason={editReason ?? 'Working…'} onClick={startEditing}>
              Edit
            </ActionLink>
          )}
          <ActionLink enabled={actions.enabled && !!draft} reason={actions.reason ?? 'Working…'} onClick={() => draft && void actions.archive([draft])}>
            Archive
          </ActionLink>
          <ActionLink enabled={actions.enabled && !!draft} reason={actions.reason ?? 'Working…'} onClick={() => draft && actions.requestShred([draft])}>
            Shred
          </ActionLink>
          <DisabledAction reason={MOVE_DISABLED}>Move</DisabledAction>
          <ActionLink enabled={!!draft && !disabledAll} reason="Working…" onClick={() => void copy()}>
            Copy text
          </ActionLink>
        </div>
      )}
      <header>
        <PageHeader title={title} />
        {streamed.fill && !streamed.fill.broken && phase !== 'error' && (
          <p className="qm-live-caption qm-reader-counter" data-done={phase === 'body' ? 'true' : 'false'} data-testid="fill-counter">
            {counterText(streamed.fill, phase === 'body' ? null : streamed.secondsLeft)}
          </p>
        )}
        {folder && <Tag colour="neutral">{folder}</Tag>}
      </header>
      <hr className="qm-separator" />
      {phase === 'error' && (
        <Alert status="error" action={<Button variant="text" onClick={() => window.location.reload()}>Retry</Button>}>
          {draftErrorText(streamed.error, device, 'read')}
        </Alert>
      )}
      {phase === 'waiting' && <p className="qm-live-caption" role="status">Loading draft…</p>}
      {phase === 'ink' && streamed.fill && <FillView fill={streamed.fill} done={draft !== null} idle={streamed.idle} />}
      {phase === 'body' && draft && !editing && (
        <div className="qm-reader-column">
          <p className="qm-reader-text" data-testid="draft-text">
            {draft.body}
          </p>
        </div>
      )}
      {editing && (
        <div className="qm-reader-column qm-reader-editing">
          {conflict?.kind === 'changed' && (
            <Alert
              status="warning"
              action={
                <Button
                  variant="text"
                  onClick={() => {
                    setText(conflict.body);
                    setBase(conflict.body);
                    setDraft({ ...(draft as RefreshedDraft), body: conflict.body, revision: conflict.revision });
                    setConflict(null);
                  }}
                >
                  Discard edits and load the device version
                </Button>
              }
            >
              This draft changed on the device during editing. Saving now replaces the device’s newer copy.
            </Alert>
          )}
          {conflict?.kind === 'missing' && (
            <Alert status="warning" action={<Button variant="text" disabled={saving} onClick={() => void save(true, true)}>{saving ? 'Saving…' : 'Save as a new draft'}</Button>}>
              This draft is no longer on the device. It was archived or shredded. The edited text can be saved as a new draft.
            </Alert>
          )}
          {gate.locked && (
            <Alert status="warning" action={<Button variant="text" onClick={() => setGate({ locked: false, notice: null })}>I’ve checked the device. Allow saving again</Button>}>
              {gate.notice}
            </Alert>
          )}
          {!gate.locked && gate.notice && <Alert status="error">{gate.notice}</Alert>}
          {access === 'unknown' && <Alert status="info">Your edits are kept. The device can’t say right now whether it’s locked, so saving waits until it can.</Alert>}
          <textarea
            className="qm-reader-editor"
            aria-label="Draft text"
            spellCheck={false}
            autoFocus
            value={text}
            onChange={(e) => setText(e.target.value)}
            onKeyDown={onEditorKey}
          />
          <p className="qm-live-caption">{replace ? 'Saving replaces the device’s copy of this draft.' : 'Saving creates a new draft on the device. This one stays as it is.'}</p>
          <div className="qm-reader-bar">
            {saveReason === null ? (
              <Button colour={forced ? 'error' : 'primary'} width="auto" className={dirty ? 'qm-reader-save-bold' : undefined} onClick={() => void save(forced, !replace)}>
                {saving ? 'Saving…' : forced ? 'Overwrite device copy' : replace ? 'Save' : 'Save as a new draft'}
              </Button>
            ) : (
              <DisabledAction reason={saveReason}>{saving ? 'Saving…' : forced ? 'Overwrite device copy' : replace ? 'Save' : 'Save as a new draft'}</DisabledAction>
            )}
            <Button variant="outlined" colour="secondary" width="auto" onClick={cancel}>
              Cancel
            </Button>
          </div>
        </div>
      )}
      {(phase === 'body' || editing) && (
        <footer className="qm-reader-footer">
          <span data-testid="draft-words">
            {wordsLine(shownText)}
            {dirty ? ' · unsaved edits' : ''}
          </span>
          <span>{`On ${device.display_name || 'device'}`}</span>
        </footer>
      )}
      <ConfirmDialog
        isOpen={askDiscard || blocker.status === 'blocked'}
        title="Discard unsaved edits?"
        body="This draft has edits that haven’t been saved to the device. Leaving the editor discards them."
        confirmText="Discard edits"
        onCancel={() => {
          setAskDiscard(false);
          blocker.reset?.();
        }}
        onConfirm={() => {
          endEditing();
          blocker.proceed?.();
        }}
      />
      <ShredConfirmDialog targets={actions.shredTargets} busy={actions.mutating} onCancel={actions.cancelShred} onConfirm={() => void actions.confirmShred()} />
    </div>
  );
}

/** The text so far, the edge mark and grey bars for the lines still to come. */
function FillView({ fill, done, idle }: { fill: FillState; done: boolean; idle: boolean }) {
  const [measure, width] = useMeasuredWidth<HTMLDivElement>(COLUMN_MAX);
  const perLine = charsPerLine(Math.min(width || COLUMN_MAX, COLUMN_MAX));
  const counter = useMemo(() => new ChunkLineCounter(), []);
  const textBox = useRef<HTMLDivElement | null>(null);
  const [measuredLines, setMeasuredLines] = useState<number | null>(null);
  useLayoutEffect(() => {
    const box = textBox.current;
    if (!box) return;
    const read = () => setMeasuredLines(box.getBoundingClientRect().height / LINE_HEIGHT || null);
    read();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(read);
    observer?.observe(box);
    return () => observer?.disconnect();
  }, []);
  const soFar = measuredLines ?? counter.lines(fill.chunks, perLine);
  const remaining = remainingLines(done, fill.bytesTotal, perLine, Math.round(soFar));
  const plan = placeholderPlan(remaining);
  const reduced = typeof window !== 'undefined' && window.matchMedia?.('(prefers-reduced-motion: reduce)').matches;
  const newest = fill.chunks.length - 2;
  return (
    <div ref={measure} className="qm-reader-column" aria-busy="true" aria-label="Filling in…">
      <div ref={textBox} className="ink-fill" data-testid="fill-view">
        {fill.chunks.map((chunk, i) => (
          <span key={i} className={i >= newest ? 'ink-fresh' : undefined}>
            {chunk}
          </span>
        ))}
        <span className={`ink-edge${idle ? ' ink-edge--blink' : ''}`} aria-hidden="true" />
      </div>
      {plan.bars > 0 && (
        <div className={`ink-ghosts${reduced ? ' ink-ghosts--still' : ''}`} aria-hidden="true" data-testid="fill-ghosts">
          {Array.from({ length: plan.bars }, (_, i) => (
            <div key={i} className="ink-ghost" style={{ ['--ink-ghost-width' as string]: `${placeholderWidth(i)}%` }} />
          ))}
        </div>
      )}
      {plan.more && <p className="qm-live-caption">{plan.more}</p>}
    </div>
  );
}

