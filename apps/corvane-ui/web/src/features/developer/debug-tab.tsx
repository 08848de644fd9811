// The Debug tab: the live frame stream over the shared frame subscription.
import type { Apis } from '../../app/daemon-seam';
import { subscribeDebugFrames } from '../../daemon';
import { DebugPanel } from '../debug';
import '../debug/debug.css';

export function DebugTab({ apis }: { apis: Apis }) {
  return <DebugPanel api={apis.debug} subscribe={subscribeDebugFrames} />;
}
