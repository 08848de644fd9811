import { useCallback, useEffect, useRef, useState } from 'react';
import type { ReactNode } from 'react';
import { Alert } from '../controls/surfaces';
import { Button } from '../controls/button';
import { LoadingState } from '../controls/surfaces';
import { errorMessage } from '../toast/toast-rules';

export type LoadState<T> =
  | { kind: 'loading' }
  | { kind: 'loaded'; data: T }
  | { kind: 'failed'; text: string };

export interface Loaded<T> {
  state: LoadState<T>;
  reload(): void;
}

/** Loads on mount; a reload that fails keeps data already shown rather than blanking the view. */
export function useLoaded<T>(load: () => Promise<T>, failureText?: string): Loaded<T> {
  const [state, setState] = useState<LoadState<T>>({ kind: 'loading' });
  const loadRef = useRef(load);
  loadRef.current = load;
  const generation = useRef(0);

  const run = useCallback(() => {
    const mine = ++generation.current;
    loadRef.current().then(
      (data) => {
        if (mine === generation.current) setState({ kind: 'loaded', data });
      },
      (error: unknown) => {
        if (mine !== generation.current) return;
        setState((prev) =>
          prev.kind === 'loaded' ? prev : { kind: 'failed', text: failureText ?? (errorMessage(error) || 'Could not load.') },
        );
      },
    );
  }, [failureText]);

  useEffect(() => {
    run();
    return () => {
      generation.current++;
    };
  }, [run]);

  return { state, reload: run };
}

export function LoadedView<T>({ loaded, children }: { loaded: Loaded<T>; children(data: T): ReactNode }) {
  const { state, reload } = loaded;
  if (state.kind === 'loading') return <LoadingState />;
  if (state.kind === 'failed') {
    return (
      <Alert
        status="error"
        action={
          <Button variant="text" colour="secondary" width="auto" onClick={reload}>
            Retry
          </Button>
        }
      >
        {state.text}
      </Alert>
    );
  }
  return <>{children(state.data)}</>;
}
