// Listens to the meters' stream while the page is shown and hands the view a copy every 100 ms.
import { useEffect, useRef, useState } from 'react';
import { readStreamMessage, StreamStore, type ChannelView } from './stream-store';

export const VIEW_PERIOD_MS = 100;

type Subscribe = (handler: (event: unknown) => void) => (() => void) | Promise<() => void>;

export function useLiveStream(subscribe: Subscribe, paused: boolean) {
  const store = useRef(new StreamStore()).current;
  const [view, setView] = useState<Map<string, ChannelView>>(() => new Map());
  const [firstSerial, setFirstSerial] = useState<string | null>(null);
  const pausedRef = useRef(paused);
  pausedRef.current = paused;

  useEffect(() => {
    let stop: (() => void) | null = null;
    let live = true;
    const opened = subscribe((event) => {
      const message = readStreamMessage(event);
      if (message) store.add(message);
    });
    Promise.resolve(opened).then((teardown) => (live ? (stop = teardown) : teardown()), () => {});
    let seen = -1;
    const timer = setInterval(() => {
      if (pausedRef.current || store.changes === seen) return;
      seen = store.changes;
      setView(store.snapshot());
      setFirstSerial(store.firstSerial);
    }, VIEW_PERIOD_MS);
    return () => {
      live = false;
      clearInterval(timer);
      stop?.();
    };
  }, [subscribe, store]);

  return { view, firstSerial };
}
