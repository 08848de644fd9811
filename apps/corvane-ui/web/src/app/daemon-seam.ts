// What boot, landing and the home and about pages need of the service connection; the page's
// daemon client feeds this view.
import { createContext, useContext } from 'react';

import type { DaemonStatus } from '../daemon/status';

export { disconnectReasons, type DaemonStatus } from '../daemon/status';

export interface DeviceSummary {
  device_id: string;
  family: string;
  display_name?: string;
  [field: string]: unknown;
}

export type NotificationHandler = (params: unknown, subscription: string | undefined) => void;

export interface BootDaemonView {
  status: DaemonStatus | null;
  devices: readonly DeviceSummary[];
  devicesLoaded: boolean;
  /** 0 before the first connection, one more at each new connection. */
  connectEpoch: number;
  activeDeviceId: string | null;
  /** null while the known-devices document has not said. */
  tallowmereKnown: boolean | null;
  /** Outdated device kinds the service reports ("nimbo", "hearthdeck"). */
  outdatedDevices: readonly string[];
  call(method: string, params?: Record<string, unknown>): Promise<unknown>;
  onNotification(topic: string, handler: NotificationHandler): () => void;
}

/** The service's preferences document, as the theme store follows it. */
export interface PreferencesFeed {
  get(): Promise<unknown>;
  set(patch: Record<string, unknown>): Promise<unknown>;
  follow(onDocument: (document: unknown) => void): () => void;
}

export const BootDaemonContext = createContext<BootDaemonView | null>(null);

export function useBootDaemon(): BootDaemonView {
  const view = useContext(BootDaemonContext);
  if (!view) throw new Error('useBootDaemon must be used within the service-connection provider');
  return view;
}

/** The signed-in account, as the shell frame and home page need it. */
export interface AccountView {
  signedIn: boolean;
  email: string | null;
}

export const SIGNED_OUT: AccountView = { signedIn: false, email: null };

export const AccountContext = createContext<AccountView>(SIGNED_OUT);

export function useAccountView(): AccountView {
  return useContext(AccountContext);
}
