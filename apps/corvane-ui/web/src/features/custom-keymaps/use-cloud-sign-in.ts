// The cloud sign-in as the keymaps page needs it, from one place: signed in or not, the session's
// epoch, and whether its pages need a password sign-in first. Follows both stores.
import { useCallback, useMemo, useSyncExternalStore } from 'react';
import { cloud } from '../../cloud';
import type { SessionState } from './feature-availability';

export function useCloudSignIn(): SessionState {
  const subscribe = useCallback((listener: () => void) => {
    const a = cloud.session.subscribe(listener);
    const b = cloud.refusal.subscribe(listener);
    return () => {
      a();
      b();
    };
  }, []);
  const session = useSyncExternalStore(subscribe, () => cloud.session.load());
  const passwordNeeded = useSyncExternalStore(subscribe, cloud.needsPasswordSignIn);
  return useMemo(() => ({ signedIn: session !== null, epoch: session?.epoch ?? null, passwordNeeded }), [session, passwordNeeded]);
}
