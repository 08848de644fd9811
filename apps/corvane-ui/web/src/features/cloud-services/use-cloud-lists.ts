// Keeping the connections and the activity current while the page is shown: every 15 s while the
// document is visible, 250 ms after it becomes visible again, and on the account's cloud-sync
// events (several within 400 ms count once); nothing while an action is busy.
import { useCallback, useEffect, useRef, useState } from 'react';
import { accountNotificationRelay, useAccountRelayEvents, type AccountNotificationRelay } from '../account/account-relay';
import { cloudErrorText } from '../../cloud/error-text';
import { activityOf, ACTIVITY_FIRST, nextLimit, showsOlder, type ActivityItem } from './activity';
import { connectionsDiffer, connectionsOf, type Connections } from './services';

export const RELOAD_EVERY_MS = 15_000;
export const RELAY_COALESCE_MS = 400;
export const VISIBLE_AGAIN_MS = 250;
const RELAY_TYPES = ['cloud_sync.connection.changed', 'cloud_sync.activity.changed'];

export function useKeptCurrent(reload: () => void, skip: () => boolean, relay: AccountNotificationRelay = accountNotificationRelay()): void {
  const latest = useRef({ reload, skip });
  latest.current = { reload, skip };
  const run = useCallback(() => {
    if (!latest.current.skip()) latest.current.reload();
  }, []);

  useEffect(() => {
    let periodic: ReturnType<typeof setInterval> | null = null;
    let again: ReturnType<typeof setTimeout> | null = null;
    const startPeriodic = () => {
      if (periodic !== null) clearInterval(periodic);
      periodic = setInterval(() => {
        if (document.visibilityState === 'visible') run();
      }, RELOAD_EVERY_MS);
    };
    const onVisibility = () => {
      if (again !== null) clearTimeout(again);
      again = null;
      if (document.visibilityState !== 'visible') return;
      again = setTimeout(() => {
        again = null;
        startPeriodic();
        run();
      }, VISIBLE_AGAIN_MS);
    };
    startPeriodic();
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      if (periodic !== null) clearInterval(periodic);
      if (again !== null) clearTimeout(again);
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, [run]);

  const coalesce = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (coalesce.current !== null) clearTimeout(coalesce.current);
    },
    [],
  );
  useAccountRelayEvents((event) => {
    if (!RELAY_TYPES.includes(event.type) || coalesce.current !== null) return;
    coalesce.current = setTimeout(() => {
      coalesce.current = null;
      run();
    }, RELAY_COALESCE_MS);
  }, relay);
}

export interface ConnectionsClient {
  getCloudConnections(): Promise<unknown>;
}

/** The connections; a reload replaces the list only when it differs in what the page draws. */
export function useConnections(client: ConnectionsClient) {
  const [list, setList] = useState<Connections | null>(null);
  const [error, setError] = useState<string | null>(null);
  const reload = useCallback(async (): Promise<void> => {
    try {
      const next = connectionsOf(await client.getCloudConnections());
      setList((shown) => (shown !== null && !connectionsDiffer(shown, next) ? shown : next));
      setError(null);
    } catch (e) {
      setError(cloudErrorText(e, { fallback: 'Failed to load connections.' }) ?? 'Failed to load connections.');
    }
  }, [client]);
  return { list, setList, error, setError, reload };
}

export interface ActivityClient {
  getCloudSyncActivity(limit?: number): Promise<unknown>;
}

/** The activity at the current limit; only the newest request's answer is used, failures are ignored. */
export function useActivity(client: ActivityClient) {
  const [limit, setLimit] = useState(ACTIVITY_FIRST);
  const [answer, setAnswer] = useState<{ items: ActivityItem[]; limit: number } | null>(null);
  const requests = useRef(0);
  const load = useCallback(
    async (wanted: number) => {
      const mine = ++requests.current;
      try {
        const items = activityOf(await client.getCloudSyncActivity(wanted));
        if (mine === requests.current) setAnswer({ items, limit: wanted });
      } catch {
        // the next reload tries again
      }
    },
    [client],
  );
  useEffect(() => {
    void load(limit);
  }, [load, limit]);
  return {
    items: answer?.items ?? null,
    older: answer !== null && showsOlder(answer.limit, answer.items.length),
    showOlder: () => setLimit((l) => nextLimit(l)),
    reload: () => void load(limit),
  };
}
