// The live readouts of a Tallowmere's drums for every page that shows them (overview, typing
// speed, keymap, factory): the polled timer, the followed wordometer, the drum palette and a clock
// that ticks each second. Answers that come after the device changed or the page left are dropped.
import { useCallback, useEffect, useState, useSyncExternalStore } from 'react';
import { hasCapability, type CapabilityRecord } from '../../daemon/capabilities';
import type { Teardown } from '../../daemon/adapters';
import {
  pageWordoSync,
  timerSecondsOf,
  type DrumPalette,
  type TimerDevice,
  type TimerSnapshot,
  type WordoSnapshot,
  type WordoSync,
} from './drum-readouts';

export { formatDrumTime } from './drum-readouts';

export type DrumReadoutDevice = TimerDevice & CapabilityRecord & { device_id: string };

/** The operations the readouts call. */
export interface DrumReadoutApis {
  devices: {
    timer(deviceId: string): Promise<unknown>;
    drumColorsGet(deviceId: string): Promise<unknown>;
  };
  wordometer: {
    get(deviceId?: string): Promise<unknown>;
    subscribe(handler: (event: unknown) => void, deviceId?: string): Promise<Teardown>;
  };
}

export interface DrumReadouts {
  timer: TimerSnapshot | null;
  wordo: WordoSnapshot | null;
  drumPalette: DrumPalette | null;
  timerSeconds: number | null;
  displayedWordoCount: number | null;
  adoptTimer(snapshot: TimerSnapshot): void;
  adoptWordoEnabled(answer: { device_id?: unknown; word_count?: unknown; running?: unknown }): void;
  applyWordoSync(count: number): void;
  setDrumPalette(palette: DrumPalette): void;
}

export const TIMER_POLL_MS = 1000;
export const TIMER_POLL_WITH_PUSH_MS = 15_000;

const member = (v: unknown, name: string): unknown => (v !== null && typeof v === 'object' ? (v as Record<string, unknown>)[name] : undefined);
const asObject = <T>(v: unknown): T | null => (v !== null && typeof v === 'object' ? (v as T) : null);

export function useDrumReadouts(
  device: DrumReadoutDevice | null,
  apis: DrumReadoutApis,
  sync: WordoSync = pageWordoSync,
): DrumReadouts {
  const deviceId = device?.device_id ?? null;
  const pushesState = device ? hasCapability(device, 'timer-state') : false;
  const [timer, setTimer] = useState<{ snapshot: TimerSnapshot | null; at: number; of: string | null }>({ snapshot: null, at: 0, of: null });
  const [wordoState, setWordo] = useState<{ snapshot: WordoSnapshot | null; of: string | null }>({ snapshot: null, of: null });
  const [paletteState, setPalette] = useState<{ palette: DrumPalette | null; of: string | null }>({ palette: null, of: null });
  const [now, setNow] = useState(() => Date.now());

  useEffect(() => {
    const tick = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(tick);
  }, []);

  const takeWordo = useCallback(
    (of: string, snapshot: WordoSnapshot | null) => {
      if (snapshot && snapshot.device_id === of && typeof snapshot.word_count === 'number') sync.see(of, snapshot.word_count);
      setWordo({ snapshot, of });
    },
    [sync],
  );

  useEffect(() => {
    if (deviceId === null) return;
    let live = true;
    const poll = () =>
      apis.devices.timer(deviceId).then(
        (answer) => live && setTimer({ snapshot: asObject<TimerSnapshot>(member(answer, 'state')), at: Date.now(), of: deviceId }),
        () => live && setTimer({ snapshot: null, at: Date.now(), of: deviceId }),
      );
    void poll();
    const every = setInterval(() => void poll(), pushesState ? TIMER_POLL_WITH_PUSH_MS : TIMER_POLL_MS);
    return () => {
      live = false;
      clearInterval(every);
    };
  }, [apis, deviceId, pushesState]);

  useEffect(() => {
    if (deviceId === null) return;
    let live = true;
    apis.devices.drumColorsGet(deviceId).then(
      (palette) => live && setPalette({ palette: asObject<DrumPalette>(palette), of: deviceId }),
      () => live && setPalette({ palette: null, of: deviceId }),
    );
    return () => {
      live = false;
    };
  }, [apis, deviceId]);

  useEffect(() => {
    if (deviceId === null) return;
    let live = true;
    let teardown: Teardown | null = null;
    apis.wordometer.get(deviceId).then(
      (answer) => live && takeWordo(deviceId, asObject<WordoSnapshot>(member(answer, 'snapshot'))),
      () => live && takeWordo(deviceId, null),
    );
    apis.wordometer
      .subscribe((event) => {
        if (!live) return;
        const kind = member(event, 'kind');
        if (kind === 'snapshot') takeWordo(deviceId, asObject<WordoSnapshot>(member(event, 'snapshot')));
        else if (kind === 'cleared') takeWordo(deviceId, null);
      }, deviceId)
      .then(
        (stop) => {
          if (live) teardown = stop;
          else void stop().catch(() => {});
        },
        () => {},
      );
    return () => {
      live = false;
      if (teardown) void teardown().catch(() => {});
    };
  }, [apis, deviceId, takeWordo]);

  // State that belongs to another device reads as none until this device's answers come.
  const timerSnapshot = timer.of === deviceId ? timer.snapshot : null;
  const wordo = wordoState.of === deviceId ? wordoState.snapshot : null;
  const drumPalette = paletteState.of === deviceId ? paletteState.palette : null;

  const offset = useSyncExternalStore(sync.subscribe, () => (deviceId === null ? null : sync.offset(deviceId)));
  const deviceCount = wordo && wordo.device_id === deviceId && typeof wordo.word_count === 'number' ? wordo.word_count : null;
  const displayedWordoCount = deviceCount === null || offset === null ? null : offset.base + offset.accumulated;

  const timerSeconds = timerSecondsOf({
    device: device && timerSnapshot ? device : null,
    snapshot: timerSnapshot,
    snapshotAtMs: timer.at,
    pushesState,
    nowMs: now,
  });

  const adoptTimer = useCallback((snapshot: TimerSnapshot) => {
    const at = Date.now();
    setTimer({ snapshot, at, of: deviceId });
    setNow(at);
  }, [deviceId]);

  const adoptWordoEnabled = useCallback(
    (answer: { device_id?: unknown; word_count?: unknown; running?: unknown }) => {
      if (deviceId === null) return;
      takeWordo(deviceId, {
        device_id: typeof answer.device_id === 'string' ? answer.device_id : null,
        word_count: typeof answer.word_count === 'number' ? answer.word_count : 0,
        running: answer.running === true,
        target: wordo?.target ?? 0,
      });
    },
    [deviceId, takeWordo, wordo],
  );

  const applyWordoSync = useCallback(
    (count: number) => {
      if (deviceId !== null) sync.apply(deviceId, count, deviceCount);
    },
    [deviceId, deviceCount, sync],
  );

  const setDrumPalette = useCallback((palette: DrumPalette) => setPalette({ palette, of: deviceId }), [deviceId]);

  return { timer: timerSnapshot, wordo, drumPalette, timerSeconds, displayedWordoCount, adoptTimer, adoptWordoEnabled, applyWordoSync, setDrumPalette };
}
