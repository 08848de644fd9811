// What the drafts list and the reader share: the draft actions with their permission rules,
// opening a draft on the device, the shred confirmation, actions shown disabled with their reason,
// and the live refresh of an open draft.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useDaemon, type DeviceRecord } from '../../../app/daemon-seam';
import { hasCapability } from '../../../daemon/capabilities';
import { Button, ConfirmDialog, errorToast, TOAST_READING_MS, Tooltip, useToast, warningToast, type ButtonProps } from '../../../kit';
import { deviceLabel, type LiveState } from '../device-live-texts';
import { LiveDraftRefresher, type RefreshedDraft } from './live-refresh';
import { mutatePermission, refusalText, runDraftAction, shredTexts, WORKING, type DraftAction, type ShredTarget } from './draft-texts';

export * from './draft-dates';

/** An action that cannot be used now: plain text, its reason as the tooltip. */
export function DisabledAction({ reason, children }: { reason: string; children: ReactNode }) {
  return (
    <Tooltip content={reason}>
      <span className="qm-drafts-disabled" tabIndex={0} aria-disabled="true" aria-description={reason} title={reason}>
        {children}
      </span>
    </Tooltip>
  );
}

/** A link button while enabled, else the disabled action with its reason. */
export function ActionLink({ enabled, reason, onClick, children, ...rest }: { enabled: boolean; reason: string | null; onClick(): void; children: ReactNode } & Omit<ButtonProps, 'onClick'>) {
  if (!enabled) return <DisabledAction reason={reason ?? WORKING}>{children}</DisabledAction>;
  return (
    <Button variant="text" width="auto" onClick={onClick} {...rest}>
      {children}
    </Button>
  );
}

export interface DraftActions {
  enabled: boolean;
  reason: string | null;
  mutating: boolean;
  archive(drafts: readonly ShredTarget[]): Promise<void>;
  requestShred(drafts: readonly ShredTarget[]): void;
  shredTargets: readonly ShredTarget[] | null;
  cancelShred(): void;
  confirmShred(): Promise<void>;
}

export function useDraftActions(device: DeviceRecord, live: LiveState | null, { onDone }: { onDone?: (action: DraftAction) => void } = {}): DraftActions {
  const { apis } = useDaemon();
  const toast = useToast();
  const [mutating, setMutating] = useState(false);
  const [shredTargets, setShredTargets] = useState<readonly ShredTarget[] | null>(null);
  const running = useRef(false);
  const permission = mutatePermission(device, live);
  const deviceId = device.device_id;

  const run = useCallback(
    async (action: DraftAction, drafts: readonly ShredTarget[]) => {
      if (running.current) return;
      running.current = true;
      setMutating(true);
      const call = (slug: string) => (action === 'archive' ? apis.devices.draftArchive(deviceId, slug) : apis.devices.draftShred(deviceId, slug));
      try {
        const { done, toast: line } = await runDraftAction(action, drafts, call, device);
        if (line.status === 'info') toast.enqueueToast(line.text, { status: 'info', duration: TOAST_READING_MS, closable: true });
        else if (line.status === 'warning') warningToast(toast, line.text, { duration: TOAST_READING_MS });
        else toast.enqueueToast(line.text, { status: 'error', duration: TOAST_READING_MS, closable: true });
        if (done === drafts.length) onDone?.(action);
      } finally {
        running.current = false;
        setMutating(false);
      }
    },
    [apis, deviceId, device, toast, onDone],
  );

  return {
    enabled: permission.allowed && !mutating,
    reason: mutating ? WORKING : permission.reason,
    mutating,
    archive: (drafts) => run('archive', drafts),
    requestShred: (drafts) => setShredTargets(drafts),
    shredTargets,
    cancelShred: () => {
      if (!running.current) setShredTargets(null);
    },
    confirmShred: async () => {
      if (!shredTargets) return;
      await run('shred', shredTargets);
      setShredTargets(null);
    },
  };
}

export function ShredConfirmDialog({ targets, busy, onCancel, onConfirm }: { targets: readonly ShredTarget[] | null; busy: boolean; onCancel(): void; onConfirm(): void }) {
  const texts = shredTexts(targets ?? []);
  return (
    <ConfirmDialog
      isOpen={targets !== null && targets.length > 0}
      title={texts.title}
      body={
        <>
          <p className="qm-drafts-dialog-text">{texts.body}</p>
          {texts.warning && <p className="qm-drafts-never-synced">{texts.warning}</p>}
        </>
      }
      requiresTyping="SHRED"
      typingHint={
        <>
          Type <strong>SHRED</strong> in the box above to confirm.
        </>
      }
      confirmText={busy ? 'Shredding…' : texts.confirm}
      busy={busy}
      stacked
      onCancel={onCancel}
      onConfirm={onConfirm}
    />
  );
}

export interface OpenOnDevice {
  label: string;
  enabled: boolean;
  reason: string | null;
  open(draft: { slug: string }): Promise<void>;
}

export function useOpenOnDevice(device: DeviceRecord): OpenOnDevice {
  const { apis } = useDaemon();
  const toast = useToast();
  const [running, setRunning] = useState(false);
  const label = deviceLabel(device);
  const able = hasCapability(device, 'drafts-open');
  return {
    label: `Open on ${label}`,
    enabled: able && !running,
    reason: running ? WORKING : able ? null : 'This device’s firmware can’t open drafts from Corvane yet.',
    async open(draft) {
      setRunning(true);
      try {
        await apis.devices.draftOpen(device.device_id, draft.slug);
        toast.enqueueToast(`Opened on ${label}.`, { status: 'info', duration: TOAST_READING_MS, closable: true });
      } catch (error) {
        const refusal = refusalText(error, device, 'open');
        if (refusal !== null) warningToast(toast, refusal, { duration: TOAST_READING_MS });
        else errorToast(toast, `Couldn’t open on ${label}`, error);
      } finally {
        setRunning(false);
      }
    },
  };
}

export interface LiveRefreshOptions {
  deviceId: string;
  slug: string | null;
  generation: number | null;
  draft: RefreshedDraft | null;
  setDraft(draft: RefreshedDraft): void;
  active: boolean;
  background: boolean;
}

/** Keeps the given draft current while the device's drafts generation moves. */
export function useLiveDraftRefresh({ deviceId, slug, generation, draft, setDraft, active, background }: LiveRefreshOptions): void {
  const { apis } = useDaemon();
  const refresher = useRef<LiveDraftRefresher | null>(null);
  const latest = useRef({ generation, draft, active, setDraft });
  latest.current = { generation, draft, active, setDraft };

  useEffect(() => {
    if (slug === null) return;
    const r = new LiveDraftRefresher(
      {
        getDraft: async (bg) => {
          const answer = (await apis.devices.draftGet(deviceId, slug, { background: bg })) as { draft?: RefreshedDraft } | null;
          if (!answer?.draft || typeof answer.draft.body !== 'string') throw new Error('The device answered a draft without its text.');
          return answer.draft;
        },
        getHead: async (bg) => ((await apis.devices.draftHead(deviceId, slug, { background: bg })) as { head?: object } | null)?.head ?? {},
        show: (next) => latest.current.setDraft(next),
        now: () => Date.now(),
      },
      { generation: latest.current.generation, draft: latest.current.draft, active: latest.current.active },
      background,
    );
    refresher.current = r;
    return () => {
      r.stop();
      refresher.current = null;
    };
  }, [apis, deviceId, slug, background]);

  useEffect(() => {
    refresher.current?.update({ generation, draft, active });
  }, [generation, draft, active]);
}
