// The one module that talks to the desktop shell. Everything else in the page calls these
// functions, so a test can install a scripted bridge in place of the shell's.

export type Unlisten = () => void;

export interface HostEvent<T = unknown> {
  event: string;
  payload: T;
}

export interface HostBridge {
  /** Label of the window this page runs in ("main", "typing-speed-widget"). */
  readonly windowLabel: string;
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  listen<T = unknown>(event: string, handler: (event: HostEvent<T>) => void): Promise<Unlisten>;
}

declare global {
  interface Window {
    /** Defined by the shell's document-start script; absent in a plain browser. */
    __CORVANE_HOST__?: HostBridge;
  }
}

let override: HostBridge | null = null;

/** Replaces the shell's bridge (tests, scripted previews). Pass null to restore. */
export function installBridge(bridge: HostBridge | null): void {
  override = bridge;
}

export function hostBridge(): HostBridge | null {
  if (override) return override;
  if (typeof window !== 'undefined' && window.__CORVANE_HOST__) return window.__CORVANE_HOST__;
  return null;
}

/** True when the page runs inside the desktop shell (or a scripted stand-in of it). */
export function isHostShell(): boolean {
  return hostBridge() !== null;
}

export class HostUnavailableError extends Error {
  constructor(command: string) {
    super(`host command ${command} is not available outside the desktop shell`);
    this.name = 'HostUnavailableError';
  }
}

export function invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  const bridge = hostBridge();
  if (!bridge) return Promise.reject(new HostUnavailableError(command));
  return bridge.invoke<T>(command, args);
}

export function listen<T = unknown>(
  event: string,
  handler: (event: HostEvent<T>) => void,
): Promise<Unlisten> {
  const bridge = hostBridge();
  if (!bridge) return Promise.resolve(() => {});
  return bridge.listen<T>(event, handler);
}

export function currentWindowLabel(): string {
  return hostBridge()?.windowLabel ?? 'main';
}
