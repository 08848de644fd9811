// Runs a live subscription for as long as a view is mounted. The start function learns whether
// the view is still there; a stop function that arrives after the view went away is called at once.
import { useEffect, type DependencyList } from 'react';
import { callStop } from './adapters';

export type SubscriptionStart = (alive: () => boolean) => Promise<(() => unknown) | void> | (() => unknown) | void;

export function useServiceSubscription(start: SubscriptionStart, deps: DependencyList): void {
  useEffect(() => {
    let alive = true;
    let stop: (() => unknown) | void = undefined;
    Promise.resolve()
      .then(() => start(() => alive))
      .then(
        (s) => {
          if (alive) stop = s;
          else if (s) callStop(s);
        },
        () => {},
      );
    return () => {
      alive = false;
      if (stop) callStop(stop);
      stop = undefined;
    };
    // The caller names what the subscription depends on.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
}
