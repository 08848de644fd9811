// What the setup asks of the service and the host, as one object so tests can script it.
import type { ComponentType } from 'react';
import { restartForPermissionCheck, type Operation } from '../../daemon';
import type { Apis } from '../../app/daemon-seam';
import { WizardKeycapPicker } from './keycap-picker';
import { invoke } from '../../host/bridge';

export type Teardown = () => Promise<void> | void;

export interface KeycapPickerProps {
  deviceId: string;
  /** The chosen profile, or null while none is known. */
  onProfileChange(profile: string | null): void;
}

export interface WizardServices {
  listSlots(deviceId: string): Promise<unknown>;
  setSlotProfile(deviceId: string, slotIndex: number, osProfile: string): Promise<unknown>;
  subscribeKeyswitch(deviceId: string, onEvent: (event: unknown) => void): Promise<Teardown>;
  accessibilityStatus(): Promise<unknown>;
  subscribeAccessibility(onEvent: (event: unknown) => void): Promise<Teardown>;
  openSettingsUrl(url: string): Promise<unknown>;
  /** Restarts the service so it reads the permission again; answers the status it then reads. */
  restartForPermissionCheck(): Promise<unknown>;
  KeycapPicker: ComponentType<KeycapPickerProps>;
  FocusShortcutSetup: ComponentType;
}

/** Stands in until the focus-shortcut card is part of the program. */
function NoFocusShortcutSetup() {
  return null;
}

/** The setup's calls over the page's API layer. */
export function wizardServices(apis: Apis): WizardServices {
  return {
    listSlots: (deviceId) => (apis.slots.list as Operation)(deviceId),
    setSlotProfile: (deviceId, slotIndex, osProfile) => (apis.slots.setProfile as Operation)(deviceId, slotIndex, osProfile),
    subscribeKeyswitch: (deviceId, onEvent) => (apis.devices.subscribeKeyswitch as Operation)(deviceId, onEvent),
    accessibilityStatus: () => (apis.system.accessibilityStatus as Operation)(),
    subscribeAccessibility: (onEvent) => (apis.system.subscribeAccessibility as Operation)(onEvent),
    openSettingsUrl: (url) => invoke('ipc_open_settings_url', { url }),
    restartForPermissionCheck,
    KeycapPicker: WizardKeycapPicker,
    FocusShortcutSetup: NoFocusShortcutSetup,
  };
}
