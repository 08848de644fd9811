// A reading asked on mount and then every period, for as long as its inputs stay the same.
// An answer that arrives after the inputs changed or the view went away is dropped.
import { useEffect, useState, type DependencyList } from 'react';

export type PollState<T> = { kind: 'waiting' } | { kind: 'answered'; value: T } | { kind: 'failed' };

export function usePoll<T>(read: (() => Promise<T>) | null, periodMs: number, deps: DependencyList): PollState<T> {
  const [state, setState] = useState<PollState<T>>({ kind: 'waiting' });
  useEffect(() => {
    setState({ kind: 'waiting' });
    if (read === null) return;
    let live = true;
    const ask = () =>
      void read().then(
        (value) => {
          if (live) setState({ kind: 'answered', value });
        },
        () => {
          if (live) setState({ kind: 'failed' });
        },
      );
    ask();
    const timer = setInterval(ask, periodMs);
    return () => {
      live = false;
      clearInterval(timer);
    };
    // The caller names what the reading depends on.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
  return state;
}

export const answered = <T,>(state: PollState<T>): T | null => (state.kind === 'answered' ? state.value : null);
