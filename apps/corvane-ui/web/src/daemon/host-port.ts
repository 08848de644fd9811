// What the daemon layer needs of the desktop shell, so that tests can script it.
import { invoke, isHostShell, listen } from '../host/bridge';
import type { HostListen } from './adapters';

export interface HostPort {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen: HostListen;
  isShell(): boolean;
}

export const bridgeHostPort: HostPort = {
  invoke: (command, args) => invoke(command, args),
  listen: (event, handler) => listen(event, handler),
  isShell: () => isHostShell(),
};
