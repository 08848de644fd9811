// What the page shows without a keyboard to read slots from: how to pair one over Bluetooth.
import { BluetoothSettingsButton } from './bluetooth-settings-button';
import { Blue } from './colour-words';

export function PairingPrompt() {
  return (
    <section className="cx-card" aria-label="Pair over Bluetooth" data-testid="no-device-pair-prompt">
      <h2 className="cx-card-heading">Pair over Bluetooth</h2>
      <p className="cx-text">Connect a Tallowmere over USB, or pair over Bluetooth with the steps below. A previously paired device reconnects when in range.</p>
      <ol className="cx-steps">
        <li>
          On your Tallowmere, hold <b>Function</b> + <b>1</b>, <b>2</b>, or <b>3</b> for three seconds. The Timer and Wordometer drums flash <Blue /> when pairing starts.
        </li>
        <li>On the device you want to pair, open its Bluetooth settings.</li>
        <li>Select Tallowmere and click Connect.</li>
        <li>When it connects, the Timer and Wordometer drums flash green.</li>
      </ol>
      <p className="cx-note">Tallowmere stays in pairing mode for 60 seconds, then exits. Once paired it stays bonded and reconnects when in range.</p>
      <div className="cx-actions">
        <BluetoothSettingsButton label="Open this computer’s Bluetooth settings" />
      </div>
    </section>
  );
}
