// What the setup asks of the service and the host, as one object so tests can script it.
import type { ComponentType } from 'react';
import { apis, type Operation } from '../../daemon';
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

/** Stands in until the keycap picker is part of the program: it reports no profile. */
function NoKeycapPicker() {
  return null;
}

/** Stands in until the focus-shortcut card is part of the program. */
function NoFocusShortcutSetup() {
  return null;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export const PERMISSION_RECHECK_MS = 1800;

export const defaultWizardServices: WizardServices = {
  listSlots: (deviceId) => (apis.slots.list as Operation)(deviceId),
  setSlotProfile: (deviceId, slotIndex, osProfile) => (apis.slots.setProfile as Operation)(deviceId, slotIndex, osProfile),
  subscribeKeyswitch: (deviceId, onEvent) => (apis.devices.subscribeKeyswitch as Operation)(deviceId, onEvent),
  accessibilityStatus: () => (apis.system.accessibilityStatus as Operation)(),
  subscribeAccessibility: (onEvent) => (apis.system.subscribeAccessibility as Operation)(onEvent),
  openSettingsUrl: (url) => invoke('ipc_open_settings_url', { url }),
  restartForPermissionCheck: async () => {
    await invoke('restart_daemon', { firmwareUpdateInFlight: false });
    await sleep(PERMISSION_RECHECK_MS);
    return (apis.system.accessibilityStatus as Operation)();
  },
  KeycapPicker: NoKeycapPicker,
  FocusShortcutSetup: NoFocusShortcutSetup,
};
