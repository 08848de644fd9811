// The Tallowmere's home page: the drawing with its live drums, the timer and wordometer cards, the
// shortcuts to the device's other pages, and the backlight, idle timeouts and drum colours.
import { Link, useNavigate } from '@tanstack/react-router';
import { useEffect, useMemo, useState } from 'react';
import { useDaemon } from '../../app/daemon-seam';
import { sharedDeviceStream } from '../../daemon';
import { BatteryIndicator } from '../devices/battery-indicator';
import { deviceColorCss, timerModeWireKey } from '../devices/drum-color';
import { formatDrumTime, type TimerSnapshot } from '../devices/drum-readouts';
import { useKeycapLegends } from '../devices/keycap-legends';
import { LED_GREEN, LED_RED, LED_WARM_WHITE } from '../devices/led-colors';
import { TallowmereDevice } from '../devices/tallowmere-device';
import { useDeviceHeldKeys } from '../devices/use-device-held-keys';
import { useDrumReadouts, type DrumReadoutDevice } from '../devices/use-drum-readouts';
import type { DeviceColor } from '../devices/color-picker-math';
import { focusedDisplayName, readFocusedApp, type FocusedApp } from '../writer-actions/focused-app';
import { BacklightPanel, IdleSettings, type BacklightDevice, type PowerConfig } from './backlight-panel';
import { DrumBacklightDialog, type DrumDialogKind } from './drum-backlight-dialog';
import { connectionsCaption, firmwareCaption, headerLine, keymapCaption, statusLine, type TimerSettings } from './overview-rules';
import { TimerCard } from './timer-card';
import { useDeviceAnswer } from './use-device-answer';
import { WordometerCard } from './wordometer-card';
import './overview.css';

export const AUX_FLASH_MS = 180;

/** The drawing's aux control each physical press flashes. */
export const AUX_FLASHES: Readonly<Record<string, string>> = {
  'timer-toggle': 'timer-start-stop',
  'timer-reset': 'timer-reset',
  'wordometer-toggle': 'wordometer-start-stop',
  'joystick-click': 'knob',
  'joystick-tilt': 'knob',
  'joystick-rotate': 'knob',
};

const SLOT_KEYS = new Set(['num-grave', 'num-1', 'num-2', 'num-3']);

function useFocusedAppName(apis: ReturnType<typeof useDaemon>['apis'], enabled: boolean, epoch: number): string | null {
  const [app, setApp] = useState<FocusedApp | null>(null);
  useEffect(() => {
    if (!enabled) return;
    let live = true;
    let stop: (() => Promise<void>) | null = null;
    const take = (answer: unknown) => live && setApp(readFocusedApp(answer));
    apis.documents.getActive().then(take, () => {});
    apis.documents.subscribeActive(take).then(
      (teardown: () => Promise<void>) => (live ? (stop = teardown) : void teardown().catch(() => {})),
      () => {},
    );
    return () => {
      live = false;
      setApp(null);
      if (stop) void stop().catch(() => {});
    };
  }, [apis, enabled, epoch]);
  return focusedDisplayName(app);
}

function useAuxFlash(deviceId: string | null): string | null {
  const [flash, setFlash] = useState<string | null>(null);
  useEffect(() => {
    if (deviceId === null) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const release = sharedDeviceStream.acquire('device.auxButton', deviceId, (event) => {
      const aux = AUX_FLASHES[String((event as { kind?: unknown } | null)?.kind)];
      if (!aux) return;
      setFlash(aux);
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => setFlash(null), AUX_FLASH_MS);
    });
    return () => {
      release();
      if (timer) clearTimeout(timer);
      setFlash(null);
    };
  }, [deviceId]);
  return flash;
}

export function OverviewPage() {
  const { devices, activeDeviceId, apis, updatingDeviceIds, connectEpoch } = useDaemon();
  const navigate = useNavigate();
  const device = useMemo(() => devices.find((d) => d.device_id === activeDeviceId) ?? null, [devices, activeDeviceId]);
  const deviceId = device?.device_id ?? null;
  const readouts = useDrumReadouts(device as DrumReadoutDevice | null, apis);
  const { timer, wordo, drumPalette, timerSeconds, displayedWordoCount } = readouts;
  const focusedName = useFocusedAppName(apis, deviceId !== null, connectEpoch);
  const heldAny = useDeviceHeldKeys(deviceId, 'tallowmere');
  const held = useMemo(() => heldAny.filter((k): k is string => typeof k === 'string'), [heldAny]);
  const flash = useAuxFlash(deviceId);
  const legends = useKeycapLegends(deviceId);
  const [keymap] = useDeviceAnswer(deviceId, (id) => apis.keymap.get(id), connectEpoch);
  const [slots] = useDeviceAnswer(deviceId, async (id) => ((await apis.slots.list(id)) as { slots?: { state?: unknown }[] } | null)?.slots ?? [], connectEpoch);
  const [power, setPower] = useDeviceAnswer<PowerConfig>(deviceId, async (id) => ((await apis.devices.powerConfigGet(id)) as { config: PowerConfig }).config, connectEpoch);
  const [drumDialog, setDrumDialog] = useState<DrumDialogKind | null>(null);
  const [resetSignal, setResetSignal] = useState(0);
  useEffect(() => setDrumDialog(null), [deviceId]);

  const paletteColor = (key: string | undefined): string | null => {
    const c = key ? drumPalette?.[key as keyof typeof drumPalette] : undefined;
    return c ? deviceColorCss(c) : null;
  };
  const timerLit = timer?.running ? (drumPalette ? paletteColor(timerModeWireKey(String(timer.mode))) : timer.counts_down ? LED_RED : LED_GREEN) : null;
  const wordoLit = wordo?.running ? (drumPalette ? paletteColor('wordometer') : LED_WARM_WHITE) : null;
  const status = statusLine(device, updatingDeviceIds, focusedName);

  const timerAct = async (action: 'start' | 'pause' | 'reset'): Promise<TimerSnapshot> => {
    const call = action === 'start' ? apis.devices.timerStart : action === 'pause' ? apis.devices.timerPause : apis.devices.timerReset;
    return ((await call(deviceId!)) as { timer: TimerSnapshot }).timer;
  };
  const configure = async (settings: TimerSettings): Promise<TimerSnapshot> => ((await apis.devices.timerConfigure(deviceId!, { ...settings })) as { timer: TimerSnapshot }).timer;
  const toggleWordo = (enabled: boolean) => apis.wordometer.setEnabled(enabled, deviceId!);

  const onAux = (aux: string) => {
    if (!deviceId) return;
    if (aux === 'timer-start-stop') void timerAct(timer?.running ? 'pause' : 'start').then(readouts.adoptTimer, () => {});
    else if (aux === 'timer-reset') void timerAct('reset').then(readouts.adoptTimer, () => {});
    else if (aux === 'wordometer-start-stop') void toggleWordo(!(wordo?.running ?? false)).then(readouts.adoptWordoEnabled, () => {});
    else if (aux === 'wordometer-reset') setResetSignal((n) => n + 1);
    else void navigate({ to: '/keymap' } as never);
  };

  return (
    <div className="ov-page">
      <header className="ov-header">
        <div>
          <h1 className="ov-title">{device?.display_name || 'Tallowmere'}</h1>
          <p className="ov-subtitle">{headerLine(device)}</p>
        </div>
        {device && <BatteryIndicator percent={device.battery?.percent ?? null} charging={device.battery?.charging ?? false} />}
      </header>

      <div className="ov-drawing">
        <TallowmereDevice
          width="100%"
          ghosted={!device}
          timerValue={formatDrumTime(timerSeconds)}
          wordometerValue={displayedWordoCount ?? 0}
          timerLitColor={timerLit}
          wordometerLitColor={wordoLit}
          heldKeyIds={held}
          heldKeyOpacity={0.3}
          pressedAuxId={flash}
          glyphOverrides={legends.glyphOverrides}
          legendStyle={legends.legendStyle}
          onSelectKey={(key) => void navigate({ to: SLOT_KEYS.has(key.id) ? '/connections' : '/keymap' } as never)}
          onSelectAux={onAux}
        />
      </div>

      <p className="ov-status" data-tone={status.tone} role="status">
        <span className="ov-dot" data-pulsing={status.pulsing ? 'true' : 'false'} aria-hidden="true" />
        {status.text}
      </p>

      <div className="ov-cards">
        <TimerCard
          key={`timer-${deviceId}`}
          hasDevice={device !== null}
          timer={timer}
          seconds={timerSeconds}
          litColor={timerLit}
          act={timerAct}
          configure={configure}
          adopt={readouts.adoptTimer}
          openBacklight={() => setDrumDialog('timer')}
        />
        <WordometerCard
          key={`wordo-${deviceId}`}
          hasDevice={device !== null}
          wordo={wordo}
          count={displayedWordoCount}
          litColor={wordoLit}
          toggle={toggleWordo}
          adopt={readouts.adoptWordoEnabled}
          applySync={readouts.applyWordoSync}
          resetSignal={resetSignal}
          openBacklight={() => setDrumDialog('wordometer')}
        />
      </div>

      <section className="ov-manage" aria-labelledby="ov-manage-title">
        <h2 id="ov-manage-title" className="ov-section-title">MANAGE</h2>
        <div className="ov-manage-cards">
          <ManageCard title="Keymap" caption={keymapCaption(keymap)} to="/keymap" />
          <ManageCard title="Connections" caption={connectionsCaption(device !== null, slots)} to="/connections" />
          <ManageCard title="Macros" caption="Record & manage" to="/macros" />
          <ManageCard title="Firmware" caption={firmwareCaption(device)} to="/firmware" />
        </div>
      </section>

      <BacklightPanel
        key={`backlight-${deviceId}`}
        device={device as BacklightDevice | null}
        send={(c: DeviceColor) => apis.devices.ledSetAll(deviceId!, c.h, c.s, c.v)}
      >
        <IdleSettings
          stored={power}
          save={async (config) => {
            const answer = ((await apis.devices.powerConfigSet(deviceId!, config)) as { config: PowerConfig }).config;
            setPower(answer);
            return answer;
          }}
        />
      </BacklightPanel>

      {drumDialog && device && (
        <DrumBacklightDialog
          kind={drumDialog}
          palette={drumPalette}
          apis={{
            preview: (drum, c) => apis.devices.drumLedSetAll(device.device_id, drum, c.h, c.s, c.v),
            save: (state, color) => apis.devices.drumColorsSet(device.device_id, state, color),
          }}
          onPalette={readouts.setDrumPalette}
          onClose={() => setDrumDialog(null)}
        />
      )}
    </div>
  );
}

function ManageCard({ title, caption, to }: { title: string; caption: string; to: string }) {
  return (
    <Link to={to as never} className="ov-manage-card">
      <span className="ov-manage-title">{title}</span>
      <span className="ov-manage-caption">{caption}</span>
      <span className="ov-manage-open">Open →</span>
    </Link>
  );
}
