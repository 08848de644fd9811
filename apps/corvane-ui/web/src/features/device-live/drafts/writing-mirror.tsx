// The writing mirror of the connected-device page: the newest draft, as the device's screen shows
// it, on the drawing. The list is loaded in the background with the drafts generation taken at
// most once per 5 s; failed loads and reads try again after 5 s; the live refresh keeps the draft
// current. The switch is kept per device on this computer.
import { useEffect, useMemo, useState } from 'react';
import { useDaemon, type DeviceRecord } from '../../../app/daemon-seam';
import type { WritingSize } from '../../devices/hearthdeck-layout';
import type { RefreshedDraft } from './live-refresh';
import { useLiveDraftRefresh } from './mutation';
import { generationOf, useDraftList, useThrottled } from './use-drafts';

export const MIRROR_KEY_PREFIX = 'corvane:writing-mirror:';
export const MIRROR_THROTTLE_MS = 5000;
export const MIRROR_RETRY_MS = 5000;

function storage(): Storage | null {
  try {
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}

export function readMirrorSwitch(deviceId: string, store: Pick<Storage, 'getItem'> | null = storage()): boolean {
  try {
    return store?.getItem(MIRROR_KEY_PREFIX + deviceId) === '1';
  } catch {
    return false;
  }
}

function writeMirrorSwitch(deviceId: string, on: boolean, store: Pick<Storage, 'setItem'> | null = storage()): void {
  try {
    store?.setItem(MIRROR_KEY_PREFIX + deviceId, on ? '1' : '0');
  } catch {
    // Not kept past this page; the switch still works now.
  }
}

export function writingSize(font: unknown): WritingSize {
  return font === 0 ? 'small' : font === 2 ? 'large' : 'medium';
}

export interface WritingMirror {
  on: boolean;
  setOn(on: boolean): void;
  writing: { text: string; size: WritingSize } | null;
}

export function useWritingMirror(device: DeviceRecord, { ghosted, font }: { ghosted: boolean; font: unknown }): WritingMirror {
  const { apis } = useDaemon();
  const deviceId = device.device_id;
  const [on, setOnState] = useState(() => readMirrorSwitch(deviceId));
  const running = on && !ghosted;
  const generation = useThrottled(generationOf(device), MIRROR_THROTTLE_MS);
  const list = useDraftList(device, { generation, enabled: running, background: true });

  useEffect(() => {
    if (!running || list.error === null || list.loading) return;
    const timer = setTimeout(list.retry, MIRROR_RETRY_MS);
    return () => clearTimeout(timer);
  }, [running, list.error, list.loading, list.retry]);

  const newest = useMemo(() => {
    let best: { slug: string; edited: number } | null = null;
    for (const d of list.drafts ?? []) if (d.edited !== null && (best === null || d.edited > best.edited)) best = { slug: d.slug, edited: d.edited };
    return best;
  }, [list.drafts]);
  const newestSlug = running ? (newest?.slug ?? null) : null;
  const newestEdited = newest?.edited ?? null;

  const [draft, setDraft] = useState<RefreshedDraft | null>(null);
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    if (newestSlug === null) {
      setDraft(null);
      return;
    }
    let live = true;
    let retry: ReturnType<typeof setTimeout> | null = null;
    (apis.devices.draftGet(deviceId, newestSlug, { background: true }) as Promise<{ draft?: RefreshedDraft } | null>).then(
      (answer) => {
        if (live && answer?.draft && typeof answer.draft.body === 'string') setDraft(answer.draft);
      },
      () => {
        if (live) retry = setTimeout(() => setAttempt((n) => n + 1), MIRROR_RETRY_MS);
      },
    );
    return () => {
      live = false;
      if (retry) clearTimeout(retry);
    };
  }, [apis, deviceId, newestSlug, newestEdited, attempt]);

  useLiveDraftRefresh({
    deviceId,
    slug: newestSlug,
    generation: generationOf(device),
    draft: draft && draft.slug === newestSlug ? draft : null,
    setDraft,
    active: running,
    background: true,
  });

  const setOn = (next: boolean) => {
    writeMirrorSwitch(deviceId, next);
    setOnState(next);
  };

  const shown = running && draft !== null && draft.slug === newestSlug;
  return { on, setOn, writing: shown ? { text: draft.body, size: writingSize(font) } : null };
}
