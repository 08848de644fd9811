// Opens this computer's Bluetooth settings where the platform has a page for them.
import { useState } from 'react';
import { canOpenBluetoothSettings, openBluetoothSettings } from '../../app/host-openers';
import { Button } from '../../kit';

export const OPEN_SETTINGS_FAILED = 'Couldn’t open it — open Bluetooth settings manually.';

export function BluetoothSettingsButton({ label = 'Open Bluetooth settings' }: { label?: string }) {
  const [failed, setFailed] = useState(false);
  if (!canOpenBluetoothSettings()) return null;
  const open = () => {
    setFailed(false);
    openBluetoothSettings().catch(() => setFailed(true));
  };
  return (
    <span className="cx-bt-settings">
      <Button variant="outlined" colour="secondary" width="auto" onClick={open}>
        {label}
      </Button>
      {failed && (
        <span className="cx-note" role="alert">
          {OPEN_SETTINGS_FAILED}
        </span>
      )}
    </span>
  );
}
