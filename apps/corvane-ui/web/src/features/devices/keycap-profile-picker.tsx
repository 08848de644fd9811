// Choosing the keycap set fitted on a Tallowmere: three cards in the onboarding wizard, three
// chips beside the board elsewhere. A pick shows at once and is sent to the device; when sending
// fails the choice still holds for this session, and the picker says so.
import * as RadixRadio from '@radix-ui/react-radio-group';
import { useEffect, useRef, useState } from 'react';
import { ChipButton, ChipGroup } from '../../kit';
import { useDaemon } from '../../app/daemon-seam';
import { KEYCAP_PROFILES, useKeycapProfile, useKeycapProfileStore, type KeycapProfile } from './keycap-profile';
import './keycap-profile-picker.css';

export const SAVE_FAILED_CAPTION = 'Couldn’t save this choice. It applies for this session only.';
const BOARD_NOTE = 'The keycap set installed on this Tallowmere. Affects only how Corvane draws the board.';

export function compactCaption(profile: KeycapProfile | null): string {
  const info = KEYCAP_PROFILES.find((p) => p.id === profile);
  return info ? `${info.blurb}. ${BOARD_NOTE}` : BOARD_NOTE;
}

export interface KeycapProfilePickerProps {
  deviceId: string;
  /** "cards" for onboarding, "compact" beside the board. */
  form?: 'cards' | 'compact';
  /** Told of every pick (the onboarding wizard moves on with it). */
  onPick?(profile: KeycapProfile): void;
}

export function KeycapProfilePicker({ deviceId, form = 'compact', onPick }: KeycapProfilePickerProps) {
  const { apis } = useDaemon();
  const store = useKeycapProfileStore();
  const profile = useKeycapProfile(deviceId);
  const [failed, setFailed] = useState(false);
  const shown = useRef(true);
  const picks = useRef(0);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);
  useEffect(() => setFailed(false), [deviceId]);

  const pick = (next: KeycapProfile) => {
    const mine = ++picks.current;
    setFailed(false);
    store.set(deviceId, next);
    onPick?.(next);
    apis.keycaps.set(deviceId, next).then(
      () => {},
      () => {
        if (shown.current && mine === picks.current) setFailed(true);
      },
    );
  };

  if (form === 'cards') {
    return (
      <div className="qm-keycap-cards">
        <RadixRadio.Root
          className="qm-keycap-card-group"
          aria-label="Keycap profile"
          value={profile ?? ''}
          onValueChange={(v) => pick(v as KeycapProfile)}
          orientation="horizontal"
        >
          {KEYCAP_PROFILES.map((p) => (
            <RadixRadio.Item key={p.id} value={p.id} className="qm-keycap-card qm-focus" data-chosen={profile === p.id}>
              <span className="qm-keycap-sample" aria-hidden="true">
                {p.sample ?? ''}
              </span>
              <span className="qm-keycap-card-label">{p.label}</span>
              <span className="qm-keycap-card-blurb">{p.blurb}</span>
            </RadixRadio.Item>
          ))}
        </RadixRadio.Root>
        {failed && (
          <p className="qm-keycap-caption" role="status">
            {SAVE_FAILED_CAPTION}
          </p>
        )}
      </div>
    );
  }

  return (
    <div className="qm-keycap-compact">
      <span className="qm-keycap-heading">
        KEYCAPS
      </span>
      <ChipGroup label="Keycaps">
        {KEYCAP_PROFILES.map((p) => (
          <ChipButton key={p.id} selected={profile === p.id} onClick={() => pick(p.id)}>
            {p.label}
          </ChipButton>
        ))}
      </ChipGroup>
      <p className="qm-keycap-caption" role="status">
        {failed ? SAVE_FAILED_CAPTION : compactCaption(profile)}
      </p>
    </div>
  );
}
