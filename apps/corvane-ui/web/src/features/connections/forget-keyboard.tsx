// Forgetting the keyboard on this computer: the keyboard clears this computer's bond, and where
// the operating system keeps its own entry the user is sent to remove it too.
import { useState } from 'react';
import { Button, ConfirmDialog } from '../../kit';
import { BluetoothSettingsButton } from './bluetooth-settings-button';

export interface ForgetAnswer {
  needs_os_bond_removal: boolean;
  cleared_slots: number[];
}

export function readForgetAnswer(value: unknown): ForgetAnswer {
  const v = (value ?? {}) as Record<string, unknown>;
  const cleared = Array.isArray(v['cleared_slots']) ? v['cleared_slots'].filter((n): n is number => typeof n === 'number') : [];
  return { needs_os_bond_removal: v['needs_os_bond_removal'] === true, cleared_slots: cleared };
}

export function osBondStepText(answer: ForgetAnswer): string {
  const cleared = answer.cleared_slots.length > 0 ? 'Removed this computer’s pairing from the keyboard. ' : '';
  return `${cleared}This computer still has a “Tallowmere” Bluetooth entry and will keep reconnecting. Remove it in Bluetooth settings to finish.`;
}

export function ForgetKeyboard({ answer, onForget, onDone }: { answer: ForgetAnswer | null; onForget(): void; onDone(): void }) {
  const [confirming, setConfirming] = useState(false);
  if (answer?.needs_os_bond_removal) {
    return (
      <section className="cx-card" aria-label="One more step to fully forget it" data-testid="os-bond-step">
        <h2 className="cx-card-heading">One more step to fully forget it</h2>
        <p className="cx-text">{osBondStepText(answer)}</p>
        <div className="cx-actions">
          <BluetoothSettingsButton />
          <Button width="auto" onClick={onDone}>
            Done
          </Button>
        </div>
      </section>
    );
  }
  return (
    <section className="cx-forget" aria-label="Forget this Tallowmere on this computer" data-testid="forget-keyboard">
      <div>
        <h2 className="cx-card-heading">Forget this Tallowmere on this computer</h2>
        <p className="cx-note">
          Clears this computer’s pairing from the keyboard and stops reconnecting. Other pairings and USB are unaffected. Also remove Tallowmere from this computer’s Bluetooth
          settings.
        </p>
      </div>
      <Button variant="outlined" colour="error" width="auto" onClick={() => setConfirming(true)}>
        Forget…
      </Button>
      <ConfirmDialog
        isOpen={confirming}
        title="Forget this Tallowmere on this computer?"
        confirmText="Forget"
        onCancel={() => setConfirming(false)}
        onConfirm={() => {
          setConfirming(false);
          onForget();
        }}
        body={
          <>
            <p>This computer’s pairing is cleared from the keyboard and Corvane stops reconnecting to it. Other pairings and USB are unaffected.</p>
            <p>Starting a pairing window admits it again.</p>
          </>
        }
      />
    </section>
  );
}
