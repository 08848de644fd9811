// The Monitor tab's state, which lives as long as the page: the meters and their selection, the
// chart window and zoom, the device under test and its condition, and the running capture.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { Apis, DeviceRecord } from '../../app/daemon-seam';
import type { ApiLayer } from '../../daemon/apis';
import type { CaptureKind, RunningCapture } from './capture-panel';
import { DEFAULT_WINDOW_S, type Range } from './chart-rules';
import { commandDevice } from './condition-panel';
import { startingCondition } from './conditions';
import { chooseDeviceUnderTest } from './device-under-test';
import { isStreaming } from './monitor-view';
import { noInstrumentText, powerErrorText } from './power-errors';
import type { DeviceCondition, Instrument, PowerRole } from './power-types';
import { useLiveStream } from './use-live-stream';

export const errorText = (e: unknown) => powerErrorText(e instanceof Error ? e.message : String(e));

const instrumentsOf = (answer: unknown): Instrument[] => {
  const list = (answer as { instruments?: unknown } | null)?.instruments;
  return Array.isArray(list) ? (list as Instrument[]) : [];
};

export type PowerApi = ApiLayer['powerApi'];

export function useBench(apis: Apis, power: PowerApi, devices: readonly DeviceRecord[]) {
  const [instruments, setInstruments] = useState<Instrument[]>([]);
  const [chosen, setChosen] = useState<string | null>(null);
  const [paused, setPaused] = useState(false);
  const [windowS, setWindowS] = useState(DEFAULT_WINDOW_S);
  const [zoom, setZoom] = useState<Range | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [dutId, setDutId] = useState<string | null>(null);
  const [condition, setCondition] = useState<DeviceCondition>(startingCondition);
  const [running, setRunning] = useState<RunningCapture | null>(null);
  const runningRef = useRef(running);
  runningRef.current = running;

  const subscribeStream = useCallback((h: (e: unknown) => void) => power.subscribeStream(h), [power]);
  const { view, firstSerial } = useLiveStream(subscribeStream, paused);
  const selected = chosen ?? instruments[0]?.serial ?? firstSerial;

  const device = useMemo(() => chooseDeviceUnderTest(devices, dutId), [devices, dutId]);

  const attempt = useCallback(async (work: () => Promise<unknown>) => {
    try {
      await work();
      return true;
    } catch (e) {
      setError(errorText(e));
      return false;
    }
  }, []);

  const refresh = useCallback(
    () => attempt(async () => setInstruments(instrumentsOf(await power.instrumentsList()))),
    [attempt, power],
  );
  useEffect(() => {
    void refresh();
  }, [refresh]);

  useEffect(() => {
    const opened = power.subscribeCaptureComplete((event: unknown) => {
      const e = event as { captureId?: string; error?: string | null };
      const current = runningRef.current;
      if (!current || e.captureId !== current.captureId) return;
      setRunning(null);
      if (e.error && !current.stoppedByUser) setError(`Capture failed: ${powerErrorText(e.error)}`);
    });
    let stop: (() => void) | null = null;
    let live = true;
    Promise.resolve(opened).then((t: () => void) => (live ? (stop = t) : t()), () => {});
    return () => {
      live = false;
      stop?.();
    };
  }, [power]);

  const setRole = (serial: string, role: PowerRole | null) =>
    attempt(async () => setInstruments(instrumentsOf(await power.setRole(serial, role as string))));
  const start = (serial: string) => attempt(async () => (await power.monitorStart(serial), await refresh()));
  const stop = (serial: string) => attempt(async () => (await power.monitorStop(serial), await refresh()));

  const changeCondition = (next: DeviceCondition) => {
    setCondition(next);
    void attempt(() => commandDevice(apis, device, next));
  };

  const startCapture = async (kind: CaptureKind) => {
    setBusy(true);
    setError(null);
    await attempt(async () => {
      if (!isStreaming(instruments, chosen ?? instruments[0]?.serial ?? null)) {
        const meter = instruments.find((i) => i.role === 'battery-rail') ?? instruments.find((i) => i.serial === selected) ?? instruments[0];
        if (!meter) throw new Error(noInstrumentText);
        await power.monitorStart(meter.serial);
        await refresh();
      }
      const answer = (await power.captureStart({
        sessionId: null,
        label: kind.label,
        dutSerial: device?.serial ?? null,
        conditions: condition,
        workload: { kind: kind.kind, wpm: null, durationS: kind.durationS, text: null },
        durationS: kind.durationS,
      })) as { captureId: string };
      setRunning({ captureId: answer.captureId, label: kind.label, durationS: kind.durationS, startedAt: Date.now(), stoppedByUser: false });
    });
    setBusy(false);
  };

  const stopCapture = () => {
    const current = runningRef.current;
    if (!current) return;
    setRunning({ ...current, stoppedByUser: true });
    void attempt(() => power.captureStop(current.captureId));
  };

  return {
    instruments,
    selected,
    select: setChosen,
    view,
    paused,
    setPaused,
    windowS,
    setWindowS,
    zoom,
    setZoom,
    error,
    busy,
    device,
    chooseDevice: setDutId,
    condition,
    changeCondition,
    running,
    streaming: isStreaming(instruments, chosen ?? instruments[0]?.serial ?? null),
    refresh,
    setRole,
    start,
    stop,
    startCapture,
    stopCapture,
  };
}
