// What the pages see of the service connection (the value of `DaemonProvider`), and the account
// view the shell frame reads.
import { createContext, useContext } from 'react';

import type { ApiLayer } from '../daemon/apis';
import type { NotificationHandler } from '../daemon/client';
import type { DataFreshness } from '../daemon/health';
import type { DaemonStatus } from '../daemon/status';

export { disconnectReasons, type DaemonStatus } from '../daemon/status';
export type { DataFreshness } from '../daemon/health';
export type { NotificationHandler } from '../daemon/client';

/** A device as the service lists it; pages read the fields they know and keep the rest. */
export interface DeviceRecord {
  device_id: string;
  family: string;
  display_name?: string | null;
  hardware_generation?: unknown;
  serial?: string | null;
  firmware_version?: string | null;
  motor_firmware_version?: string | null;
  battery?: { percent?: number | null; charging?: boolean | null } | null;
  transport?: string | null;
  transports?: readonly { kind: string; [field: string]: unknown }[] | null;
  ble_slot?: number | null;
  reachability?: string | null;
  motor_busy?: boolean | null;
  capabilities?: readonly string[] | null;
  capability_names?: readonly string[] | null;
  firmware_capabilities?: readonly string[] | null;
  [field: string]: unknown;
}

export type DaemonRole = 'main' | 'widget';

export type Apis = ApiLayer['apis'];

export interface DaemonValue {
  role: DaemonRole;
  /** null before the first status; during the grace after a loss, the last connected one. */
  status: DaemonStatus | null;
  dataFreshness: DataFreshness;
  /** 0 before the first connection, one more at each new connection. */
  connectEpoch: number;
  devices: readonly DeviceRecord[];
  devicesLoaded: boolean;
  /** The chosen device, else the service's active Tallowmere, else any Tallowmere, else the smallest id. */
  activeDeviceId: string | null;
  setActiveDeviceId(deviceId: string): void;
  /** null while the known-devices document has not said. */
  tallowmereKnown: boolean | null;
  declareTallowmere(): Promise<unknown>;
  /** Devices with a firmware update in flight. */
  updatingDeviceIds: ReadonlySet<string>;
  recoveryError: string | null;
  recoveryInProgress: boolean;
  /** Outdated device kinds the service reports ("nimbo", "hearthdeck"). */
  outdatedDevices: readonly string[];
  apis: Apis;
  call(method: string, params?: Record<string, unknown>): Promise<unknown>;
  onNotification(topic: string, handler: NotificationHandler): () => void;
}

export const DaemonContext = createContext<DaemonValue | null>(null);

export function useDaemon(): DaemonValue {
  const value = useContext(DaemonContext);
  if (!value) throw new Error('useDaemon must be used within <DaemonProvider>');
  return value;
}

/** The signed-in account, as the shell frame and home page need it. */
export interface AccountView {
  signedIn: boolean;
  /** null while signed out, and while a signed-in account's address is not known yet. */
  email: string | null;
  /** The header's name for the account ("Writer" when it has none); null until known. */
  penName: string | null;
  /** Opens the sign-out dialog (the header's account menu). */
  requestSignOut(): void;
}

export const SIGNED_OUT: AccountView = { signedIn: false, email: null, penName: null, requestSignOut: () => {} };

export const AccountContext = createContext<AccountView>(SIGNED_OUT);

export function useAccountView(): AccountView {
  return useContext(AccountContext);
}
