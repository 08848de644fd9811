// Statistics pushed by the account relay: while any refresh tick is mounted, each "stats.updated"
// event and each resync (re)starts a one-second timer, so a burst of pushes costs one reload;
// when it fires the cache is emptied and every mounted tick advances.
import type { AccountNotificationRelay } from './notification-relay';

export const RELAY_REFRESH_DELAY_MS = 1000;

export interface StatsRefresh {
  /** Adds a tick's advance; answers the function that removes it. */
  mount(advance: () => void): () => void;
}

export function createStatsRefresh(relay: Pick<AccountNotificationRelay, 'subscribe' | 'onResync'>, emptyCache: () => void, delayMs = RELAY_REFRESH_DELAY_MS): StatsRefresh {
  const ticks = new Set<{ advance: () => void }>();
  let detach: (() => void) | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const fire = () => {
    timer = null;
    emptyCache();
    for (const tick of [...ticks]) tick.advance();
  };
  const restart = () => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(fire, delayMs);
  };

  return {
    mount(advance) {
      const entry = { advance };
      ticks.add(entry);
      if (!detach) {
        const offEvents = relay.subscribe((event) => {
          if (event.type === 'stats.updated') restart();
        });
        const offResync = relay.onResync(restart);
        detach = () => {
          offEvents();
          offResync();
        };
      }
      return () => {
        if (!ticks.delete(entry) || ticks.size > 0) return;
        detach?.();
        detach = null;
        if (timer !== null) clearTimeout(timer);
        timer = null;
      };
    },
  };
}
