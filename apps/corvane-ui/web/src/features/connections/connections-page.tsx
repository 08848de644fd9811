// The connections page: the Tallowmere's four host slots, the chosen slot's card, pairing from
// here or from the keyboard, and forgetting the keyboard on this computer.
import { useEffect, useRef, useState } from 'react';
import { useDaemon, type Apis, type DeviceRecord } from '../../app/daemon-seam';
import { Alert, Button, errorMessage, LoadingState, PageHeader } from '../../kit';
import { isConnected } from '../device-live/device-live-texts';
import { ForgetKeyboard, readForgetAnswer, type ForgetAnswer } from './forget-keyboard';
import { consumePairIntent } from './pair-intent';
import { PairingPrompt } from './pairing-prompt';
import { DetailsCard, PairingCard, PlugInCard } from './slot-cards';
import { SlotRow } from './slot-row';
import { firstChosen, hasDetails, pairingWindowClosed, pairTarget, PAIRING_CLOSED_TEXT, slotViewState, type Slot } from './slot-view';
import { useSlots } from './use-slots';
import './connections.css';

export const SUBTITLE =
  'Tallowmere can stay connected to four devices at once — one over USB, three over Bluetooth. Switch between them with Function + the matching key.';

export const ACTION_TITLES = {
  profile: 'Couldn’t change the OS profile',
  rename: 'Couldn’t rename the slot',
  unpair: 'Couldn’t forget the slot',
  activate: 'Couldn’t switch slots',
  pair: 'Couldn’t open a pairing window',
  forget: 'Couldn’t forget this Tallowmere',
} as const;

type Banner = { kind: 'error'; title: string; message: string } | { kind: 'closed' };

function overBluetooth(device: DeviceRecord): boolean {
  return device.transport === 'ble' || (device.transports ?? []).some((t) => t.kind === 'ble');
}

export function ConnectionsPage() {
  const { devices, activeDeviceId, apis, connectEpoch } = useDaemon();
  const device = devices.find((d) => d.device_id === activeDeviceId) ?? null;
  return (
    <div className="cx-page" data-testid="connections-page">
      <PageHeader title="Connections" subtitle={SUBTITLE} />
      {activeDeviceId === null ? (
        <PairingPrompt />
      ) : (
        <DeviceConnections key={activeDeviceId} apis={apis} deviceId={activeDeviceId} device={device} connectEpoch={connectEpoch} />
      )}
    </div>
  );
}

interface DeviceConnectionsProps {
  apis: Apis;
  deviceId: string;
  device: DeviceRecord | null;
  connectEpoch: number;
}

function DeviceConnections({ apis, deviceId, device, connectEpoch }: DeviceConnectionsProps) {
  const slots = useSlots(apis, deviceId, device !== null, connectEpoch);
  const connected = device !== null && isConnected(device);
  const [chosen, setChosen] = useState<number | null | undefined>(undefined);
  const [cancelled, setCancelled] = useState<number | null>(null);
  const [banner, setBanner] = useState<Banner | null>(null);
  const [forgetAnswer, setForgetAnswer] = useState<ForgetAnswer | null>(null);
  const previous = useRef<Slot[] | null>(null);
  const cancelledNow = useRef(cancelled);
  cancelledNow.current = cancelled;
  const intentChecked = useRef(false);

  const run = (title: string, call: () => Promise<unknown>, then?: (answer: unknown) => void) => {
    call().then(
      (answer) => {
        setBanner(null);
        then?.(answer);
      },
      (error: unknown) => setBanner({ kind: 'error', title, message: errorMessage(error) }),
    );
  };

  const startPairing = (index: number, current: readonly Slot[] | null = slots) => {
    const raw = current?.find((s) => s.slot_index === index);
    if (cancelledNow.current === index) {
      setCancelled(null);
      // The keyboard's window is still open: showing it again is all it takes.
      if (raw?.state === 'pairing-in-progress') return;
    }
    run(ACTION_TITLES.pair, () => apis.slots.pair(deviceId, index));
  };

  useEffect(() => {
    if (slots === null) return;
    const before = previous.current;
    previous.current = slots;
    const cancelledIndex = cancelledNow.current;
    if (before !== null && pairingWindowClosed(before, slots, cancelledIndex)) setBanner({ kind: 'closed' });
    // The cancelled slot reads empty only while the keyboard's window lasts.
    if (cancelledIndex !== null && slots.find((s) => s.slot_index === cancelledIndex)?.state !== 'pairing-in-progress') setCancelled(null);
    // A choice the user made before this first list stays.
    setChosen((current) => (current === undefined ? firstChosen(slots, cancelledIndex) : current));
    if (connected && !intentChecked.current) {
      intentChecked.current = true;
      if (consumePairIntent()) {
        const target = pairTarget(slots);
        if (target !== null) {
          setChosen(target);
          startPairing(target, slots);
        }
      }
    }
    // Runs once per slot list; the rest is read at that moment.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [slots, connected]);

  if (slots === null) return <LoadingState label="Reading the host slots" />;
  if (slots.length === 0) return <PairingPrompt />;

  const slot = slots.find((s) => s.slot_index === chosen) ?? null;
  const view = slot ? slotViewState(slot, cancelled) : null;
  const close = () => setChosen(null);

  return (
    <>
      {banner && (
        <Alert
          status={banner.kind === 'error' ? 'error' : 'warning'}
          action={
            <Button variant="text" colour="secondary" width="auto" onClick={() => setBanner(null)}>
              Dismiss
            </Button>
          }
        >
          <span data-testid="connections-banner">{banner.kind === 'error' ? `${banner.title}: ${banner.message}` : PAIRING_CLOSED_TEXT}</span>
        </Alert>
      )}
      <SlotRow slots={slots} chosen={chosen ?? null} cancelled={cancelled} nowMs={Date.now()} onChoose={setChosen} />
      {slot && view && hasDetails(view) && (
        <DetailsCard
          key={slot.slot_index}
          slot={slot}
          view={view}
          connected={connected}
          onClose={close}
          actions={{
            rename: (name) => run(ACTION_TITLES.rename, () => apis.slots.rename(deviceId, slot.slot_index, name)),
            setProfile: (profile) => run(ACTION_TITLES.profile, () => apis.slots.setProfile(deviceId, slot.slot_index, profile)),
            activate: () => run(ACTION_TITLES.activate, () => apis.slots.activate(deviceId, slot.slot_index)),
            unpair: () => run(ACTION_TITLES.unpair, () => apis.slots.unpair(deviceId, slot.slot_index)),
          }}
        />
      )}
      {slot && view && !hasDetails(view) && slot.slot_index === 0 && <PlugInCard slot={slot} view={view} onClose={close} />}
      {slot && view && !hasDetails(view) && slot.slot_index !== 0 && (
        <PairingCard
          key={slot.slot_index}
          slot={slot}
          view={view}
          deviceName={typeof device?.display_name === 'string' && device.display_name !== '' ? device.display_name : 'Tallowmere'}
          connected={connected}
          onStart={() => startPairing(slot.slot_index)}
          onCancel={() => setCancelled(slot.slot_index)}
          onClose={close}
        />
      )}
      {/* The last step stays until it is done, also when the keyboard's Bluetooth link goes with the bond. */}
      {(forgetAnswer?.needs_os_bond_removal || (connected && device && overBluetooth(device))) && (
        <ForgetKeyboard
          answer={forgetAnswer}
          onDone={() => setForgetAnswer(null)}
          onForget={() => run(ACTION_TITLES.forget, () => apis.devices.forget(deviceId), (answer) => setForgetAnswer(readForgetAnswer(answer)))}
        />
      )}
    </>
  );
}
