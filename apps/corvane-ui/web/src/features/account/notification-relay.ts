// The account notification relay: one service subscription shared by every view that listens
// to the account's pushed events, held while anyone listens. The service sends two kinds of
// message: the relay's status ({kind: "status", status}) and events whose JSON travels as text
// ({event_json}). A status that turns "live" after an earlier one means the relay came back, and
// whatever was pushed meanwhile was missed: the resync listeners read afresh.
import { callStop } from '../../daemon/adapters';
import { isRecord } from '../../cloud/errors';

export interface RelayEvent {
  type: string;
  [field: string]: unknown;
}

export interface RelayStatus {
  state: string;
  [field: string]: unknown;
}

export interface NotificationSource {
  subscribeNotifications(handler: (message: unknown) => void): Promise<() => unknown>;
  /** Calls back whenever the service connection is lost. */
  watchConnection?(callback: () => void): () => void;
}

export interface AccountNotificationRelay {
  subscribe(listener: (event: RelayEvent) => void): () => void;
  onResync(listener: () => void): () => void;
  getStatus(): RelayStatus | null;
  subscribeStatus(listener: (status: RelayStatus | null) => void): () => void;
}

type Log = (line: string, error: unknown) => void;
const debugLog: Log = (line, error) => console.debug(line, error);

/** The event an `event_json` text carries: an object with a text `type`; null for anything else. */
export function relayEventOf(text: unknown): RelayEvent | null {
  if (typeof text !== 'string') return null;
  try {
    const value: unknown = JSON.parse(text);
    return isRecord(value) && typeof value['type'] === 'string' ? (value as RelayEvent) : null;
  } catch {
    return null;
  }
}

function tell<T>(listeners: Set<{ fn: (value: T) => void }>, value: T): void {
  for (const listener of [...listeners]) {
    try {
      listener.fn(value);
    } catch (error) {
      console.error('[push] a relay listener failed:', error);
    }
  }
}

export function createNotificationRelay(source: NotificationSource, log: Log = debugLog): AccountNotificationRelay {
  const events = new Set<{ fn: (event: RelayEvent) => void }>();
  const resyncs = new Set<{ fn: (value: void) => void }>();
  const statuses = new Set<{ fn: (status: RelayStatus | null) => void }>();
  let status: RelayStatus | null = null;
  let close: (() => void) | null = null;

  const setStatus = (next: RelayStatus | null) => {
    if (next === null && status === null) return;
    status = next;
    tell(statuses, next);
  };

  function receive(message: unknown): void {
    if (isRecord(message) && message['kind'] === 'status') {
      const raw = message['status'];
      const next = isRecord(raw) && typeof raw['state'] === 'string' ? (raw as RelayStatus) : null;
      const hadStatus = status !== null;
      setStatus(next);
      if (hadStatus && next?.state === 'live') tell(resyncs, undefined);
      return;
    }
    const event = relayEventOf(isRecord(message) ? message['event_json'] : undefined);
    if (event) tell(events, event);
  }

  function open(): void {
    let live = true;
    let stop: (() => unknown) | null = null;
    const unwatch = source.watchConnection?.(() => setStatus(null)) ?? null;
    source
      .subscribeNotifications((message) => {
        if (live) receive(message);
      })
      .then(
        (off) => {
          if (live) stop = off;
          else callStop(off);
        },
        (error: unknown) => log('[push] relay unavailable:', error),
      );
    close = () => {
      live = false;
      unwatch?.();
      if (stop) callStop(stop);
      setStatus(null);
    };
  }

  function add<T>(set: Set<{ fn: T }>, fn: T): () => void {
    const entry = { fn };
    set.add(entry);
    if (!close) open();
    let removed = false;
    return () => {
      if (removed) return;
      removed = true;
      set.delete(entry);
      if (events.size + resyncs.size + statuses.size === 0 && close) {
        const closing = close;
        close = null;
        closing();
      }
    };
  }

  return {
    subscribe: (listener) => add(events, listener),
    onResync: (listener) => add(resyncs, listener),
    getStatus: () => status,
    subscribeStatus: (listener) => add(statuses, listener),
  };
}
