// The keycaps step's picker: the device's card form, reporting the profile it shows (the one the
// device already has, or the one just picked).
import { useEffect } from 'react';
import { KeycapProfilePicker } from '../devices/keycap-profile-picker';
import { useKeycapProfile } from '../devices/keycap-profile';
import type { KeycapPickerProps } from './services';

export function WizardKeycapPicker({ deviceId, onProfileChange }: KeycapPickerProps) {
  const profile = useKeycapProfile(deviceId);
  useEffect(() => onProfileChange(profile), [profile, onProfileChange]);
  return <KeycapProfilePicker deviceId={deviceId} form="cards" />;
}
