// The card under the row for the chosen slot: its details, how to plug in, or how to pair.
import { useState } from 'react';
import { Button, CloseButton, ConfirmDialog, EditableTitle, SelectField } from '../../kit';
import { OS_PROFILES } from '../devices/host-slots';
import { Keycap } from '../devices/keycap';
import { BluetoothSettingsButton } from './bluetooth-settings-button';
import { Blue, Green } from './colour-words';
import { StateDot } from './slot-row';
import { detailsStatus, slotDetails, slotLabel, slotLegend, stateColor, type Slot, type SlotViewState } from './slot-view';

export const SWITCH_TITLES = {
  ready: 'Make Tallowmere route typing to this connection now.',
  active: 'This is already the active connection.',
  offline: (index: number) => `Connect a Tallowmere to switch connections (or press Function + ${index} on the keyboard).`,
} as const;

const CLOSE_LABEL = 'Close slot details';


function CardHead({ slot, view, eyebrow, children, onClose }: { slot: Slot; view: SlotViewState; eyebrow: string; children: React.ReactNode; onClose(): void }) {
  return (
    <div className="cx-card-head">
      <Keycap legend={slotLegend(slot.slot_index)} size={64} row={4} state={view} />
      <div className="cx-card-title">
        <span className="cx-eyebrow">{eyebrow}</span>
        {children}
      </div>
      <CloseButton label={CLOSE_LABEL} onClick={onClose} />
    </div>
  );
}

export interface DetailsActions {
  rename(name: string): void;
  setProfile(profile: string): void;
  activate(): void;
  unpair(): void;
}

export function DetailsCard({ slot, view, connected, actions, onClose }: { slot: Slot; view: SlotViewState; connected: boolean; actions: DetailsActions; onClose(): void }) {
  const [confirming, setConfirming] = useState(false);
  const details = slotDetails(slot, undefined);
  const usb = slot.kind === 'usb';
  const key = slotLegend(slot.slot_index).bottom;
  const switchTitle = !connected ? SWITCH_TITLES.offline(slot.slot_index) : slot.active ? SWITCH_TITLES.active : SWITCH_TITLES.ready;
  return (
    <section className="cx-card" aria-label={`${slotLabel(slot)} details`} data-testid="slot-details">
      <CardHead slot={slot} view={view} eyebrow={`${usb ? 'WIRED' : 'BLUETOOTH'} · FUNCTION + ${key}`} onClose={onClose}>
        {connected ? (
          <EditableTitle value={details.nickname} ariaLabel="Rename slot" onCommit={actions.rename} />
        ) : (
          <span className="cx-nickname">{details.nickname}</span>
        )}
        <span className="cx-slot-status">
          <StateDot colour={stateColor(view, slot.kind)} />
          {detailsStatus(view)}
        </span>
      </CardHead>
      <div className="cx-section">
        <h3 className="cx-section-title">SLOT</h3>
        <SelectField
          label="OS Profile"
          value={details.osProfile}
          options={OS_PROFILES}
          disabled={!connected}
          onValueChange={actions.setProfile}
        />
        <p className="cx-note">Sets the modifier mapping (⌘ vs Ctrl) and writer-action fallbacks for this host.</p>
      </div>
      <div className="cx-section">
        <h3 className="cx-section-title">CONNECTION</h3>
        <dl className="cx-facts">
          {(usb
            ? [
                ['Connection', 'USB\u2011C'],
                ['Last seen', details.lastSeen],
              ]
            : [
                ['Signal (RSSI)', details.signal],
                ['Last seen', details.lastSeen],
                ['Bond mode', details.bondMode],
                ['MAC address', details.address],
              ]
          ).map(([term, value]) => (
            <div key={term} className="cx-fact">
              <dt>{term}</dt>
              <dd>{value}</dd>
            </div>
          ))}
        </dl>
      </div>
      <div className="cx-card-foot">
        <Button width="auto" title={switchTitle} disabled={!connected || slot.active} onClick={actions.activate}>
          Switch to this device
        </Button>
        {!usb && connected && (
          <Button variant="outlined" colour="error" width="auto" onClick={() => setConfirming(true)}>
            Forget this device
          </Button>
        )}
      </div>
      <ConfirmDialog
        isOpen={confirming}
        title="Forget this device?"
        confirmText="Forget"
        onCancel={() => setConfirming(false)}
        onConfirm={() => {
          setConfirming(false);
          actions.unpair();
        }}
        body={
          <>
            <p>
              You are about to <b>forget</b> {details.nickname}. The bond is cleared and the slot becomes empty.
            </p>
            <p>Re-pairing restores a device to this slot.</p>
          </>
        }
      />
    </section>
  );
}

export function PlugInCard({ slot, view, onClose }: { slot: Slot; view: SlotViewState; onClose(): void }) {
  return (
    <section className="cx-card" aria-label={`${slotLabel(slot)} details`} data-testid="plug-in-card">
      <CardHead slot={slot} view={view} eyebrow="WIRED" onClose={onClose}>
        <span className="cx-nickname">{slotLabel(slot)}</span>
      </CardHead>
      <p className="cx-text">Nothing is connected over USB right now.</p>
      <p className="cx-note">Connect a USB-C cable from the Tallowmere to this computer. No pairing required. USB stays available while Bluetooth is paired.</p>
    </section>
  );
}

export interface PairingCardProps {
  slot: Slot;
  view: SlotViewState;
  deviceName: string;
  connected: boolean;
  onStart(): void;
  onCancel(): void;
  onClose(): void;
}

export function PairingCard({ slot, view, deviceName, connected, onStart, onCancel, onClose }: PairingCardProps) {
  const key = slotLegend(slot.slot_index).bottom;
  const combo = <b>{`Function + ${key}`}</b>;
  return (
    <section className="cx-card" aria-label={`${slotLabel(slot)} pairing`} data-testid="pairing-card">
      <CardHead slot={slot} view={view} eyebrow={`BLUETOOTH · FUNCTION + ${slot.slot_index}`} onClose={onClose}>
        <span className="cx-nickname">{slotLabel(slot)}</span>
        <span className="cx-text">This slot is empty — pair a host to make {combo} switch to it.</span>
      </CardHead>
      <div className="cx-columns">
        <div className="cx-column">
          <span className="cx-eyebrow">RECOMMENDED</span>
          <h3 className="cx-column-title">From the keyboard</h3>
          <p className="cx-text">
            On Tallowmere, hold Function + {key} for three seconds — the Timer and Wordometer drums flash <Blue />. On the device you want to pair, open its Bluetooth
            settings, select <b>{deviceName}</b>, and Connect. The drums flash <Green /> when it bonds.
          </p>
        </div>
        <div className="cx-column">
          <span className="cx-eyebrow">FROM CORVANE</span>
          <h3 className="cx-column-title">Guided pairing</h3>
          {view === 'pairing' ? (
            <>
              <p className="cx-text">
                Tallowmere is in pairing mode — the Timer and Wordometer drums are flashing <Blue />. Open this computer’s Bluetooth settings, select Tallowmere, and Connect;
                the drums flash green and this card flips to Connected when it bonds.
              </p>
              <p className="cx-waiting" role="status">
                Pairing window open — waiting for your device…
              </p>
              <div className="cx-actions">
                <BluetoothSettingsButton />
                <Button variant="outlined" colour="secondary" width="auto" title="Cancel. Tallowmere exits pairing mode within 60 seconds." onClick={onCancel}>
                  Cancel
                </Button>
              </div>
            </>
          ) : (
            <>
              <p className="cx-text">
                Corvane puts this slot into pairing mode, equivalent to holding Function + {key}. Connect from this computer’s Bluetooth settings.
              </p>
              <div className="cx-actions">
                <Button
                  width="auto"
                  disabled={!connected}
                  title={connected ? 'Open a pairing window on this slot (the keyboard starts advertising).' : 'Connect a Tallowmere to start guided pairing.'}
                  onClick={onStart}
                >
                  Start guided pairing
                </Button>
              </div>
            </>
          )}
        </div>
      </div>
      <p className="cx-note">Tallowmere stays in pairing mode for 60 seconds. Once paired it stays bonded and reconnects when in range. Pairing does not require Corvane.</p>
    </section>
  );
}
