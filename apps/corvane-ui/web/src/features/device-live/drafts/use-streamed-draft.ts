// One draft read from the device as it streams: progress events fill the page in while the read
// runs; a draft that changed during the read is read again after 1.5 s.
import { useEffect, useRef, useState } from 'react';
import { useDaemon, type DeviceRecord } from '../../../app/daemon-seam';
import { errorCodeName } from '../../../daemon/errors';
import { addSample, appendChunk, secondsLeft, type FillState, type ProgressEvent, type Sample } from './draft-fill';
import type { RefreshedDraft } from './live-refresh';

export const GATE_MS = 400;
export const INK_LINGER_MS = 240;
export const CHANGED_RETRY_MS = 1500;
export const BLINK_AFTER_MS = 300;

export type Phase = 'gate' | 'waiting' | 'ink' | 'body' | 'error';

export interface StreamedDraft {
  phase: Phase;
  fill: FillState | null;
  draft: RefreshedDraft | null;
  setDraft(draft: RefreshedDraft): void;
  error: unknown;
  secondsLeft: number | null;
  /** no chunk arrived for a while */
  idle: boolean;
}

export function useStreamedDraft(device: DeviceRecord, slug: string): StreamedDraft {
  const { apis } = useDaemon();
  const deviceId = device.device_id;
  const [fill, setFill] = useState<FillState | null>(null);
  const [draft, setDraft] = useState<RefreshedDraft | null>(null);
  const [error, setError] = useState<unknown>(null);
  const [gateOpen, setGateOpen] = useState(false);
  const [lingering, setLingering] = useState(false);
  const [idle, setIdle] = useState(false);
  const [estimate, setEstimate] = useState<number | null>(null);
  const samples = useRef<Sample[]>([]);

  useEffect(() => {
    let live = true;
    let fillNow: FillState | null = null;
    let idleTimer: ReturnType<typeof setTimeout> | null = null;
    let retryTimer: ReturnType<typeof setTimeout> | null = null;
    let lingerTimer: ReturnType<typeof setTimeout> | null = null;
    setFill(null);
    setDraft(null);
    setError(null);
    setGateOpen(false);
    setEstimate(null);
    samples.current = [];
    const gate = setTimeout(() => live && setGateOpen(true), GATE_MS);

    const onEvent = (raw: unknown) => {
      const event = raw as ProgressEvent;
      if (!live || event.slug !== slug || (event.device_id !== undefined && event.device_id !== deviceId)) return;
      const next = appendChunk(fillNow, event);
      if (next === fillNow) return;
      fillNow = next;
      setFill(next);
      if (next.broken) return;
      const now = Date.now();
      samples.current = addSample(samples.current, { at: now, bytes: next.bytesReceived });
      setEstimate(secondsLeft(samples.current, now, next.bytesReceived, next.bytesTotal));
      setIdle(false);
      if (idleTimer) clearTimeout(idleTimer);
      idleTimer = setTimeout(() => live && setIdle(true), BLINK_AFTER_MS);
    };

    let teardown: (() => Promise<unknown>) | null = null;
    const read = async () => {
      try {
        const answer = (await apis.devices.draftGet(deviceId, slug)) as { draft?: RefreshedDraft } | null;
        if (!live) return;
        if (!answer?.draft || typeof answer.draft.body !== 'string') throw new Error('The device answered a draft without its text.');
        setDraft(answer.draft);
        if (fillNow && !fillNow.broken) {
          setLingering(true);
          lingerTimer = setTimeout(() => live && setLingering(false), INK_LINGER_MS);
        }
      } catch (e) {
        if (!live) return;
        if (errorCodeName(e) === 'DRAFT_CHANGED') {
          fillNow = null;
          setFill(null);
          samples.current = [];
          retryTimer = setTimeout(() => void read(), CHANGED_RETRY_MS);
        } else {
          setError(e);
        }
      }
    };

    void (async () => {
      try {
        const stop = await apis.devices.subscribeDraftProgress(deviceId, onEvent);
        if (live) teardown = stop;
        else void stop().catch(() => {});
      } catch {
        // Without progress events the draft still arrives whole.
      }
      if (live) await read();
    })();

    return () => {
      live = false;
      clearTimeout(gate);
      for (const t of [idleTimer, retryTimer, lingerTimer]) if (t) clearTimeout(t);
      if (teardown) void teardown().catch(() => {});
    };
  }, [apis, deviceId, slug]);

  const inking = fill !== null && !fill.broken && gateOpen;
  let phase: Phase;
  if (error !== null) phase = 'error';
  else if (draft !== null && !(lingering && inking)) phase = 'body';
  else if (inking) phase = 'ink';
  else if (gateOpen) phase = 'waiting';
  else phase = 'gate';
  return { phase, fill, draft, setDraft, error, secondsLeft: estimate, idle };
}
