// The window's one account notification relay, and the hooks views use to hear it.
import { useEffect, useRef, useSyncExternalStore } from 'react';
import { cloudNotificationsApi } from '../../daemon';
import { createNotificationRelay, type AccountNotificationRelay, type NotificationSource, type RelayEvent, type RelayStatus } from './notification-relay';

let shared: AccountNotificationRelay | null = null;

export function accountNotificationRelay(): AccountNotificationRelay {
  shared ??= createNotificationRelay(cloudNotificationsApi as unknown as NotificationSource);
  return shared;
}

/** Hears every account event while the view is mounted (the latest listener is always the one called). */
export function useAccountRelayEvents(listener: (event: RelayEvent) => void, relay: AccountNotificationRelay = accountNotificationRelay()): void {
  const latest = useRef(listener);
  latest.current = listener;
  useEffect(() => relay.subscribe((event) => latest.current(event)), [relay]);
}

/** Hears every resync (the relay came back after a gap) while the view is mounted. */
export function useAccountRelayResync(listener: () => void, relay: AccountNotificationRelay = accountNotificationRelay()): void {
  const latest = useRef(listener);
  latest.current = listener;
  useEffect(() => relay.onResync(() => latest.current()), [relay]);
}

/** The relay's status; null until the service reports one. */
export function useAccountRelayStatus(relay: AccountNotificationRelay = accountNotificationRelay()): RelayStatus | null {
  return useSyncExternalStore(relay.subscribeStatus, relay.getStatus);
}

export type { AccountNotificationRelay, RelayEvent, RelayStatus } from './notification-relay';
