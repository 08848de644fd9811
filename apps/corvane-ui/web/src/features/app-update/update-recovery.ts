// The recovery after an update, in the main window: once the service connects the update is
// confirmed healthy; when it does not connect in time the host rolls back to the release that
// ran before, at most once, and the banner tells the user what is happening.
import type { DaemonStatus } from '../../daemon/status';

export const ROLLBACK_FUSE_MS = 180_000;
export const INCOMPATIBLE_FUSE_MS = 60_000;
export const ALREADY_ATTEMPTED_TEXT =
  'The signed automatic rollback was already attempted and did not restore a healthy connection. Reinstall Corvane from the signed download. Settings are preserved.';

export function rollbackFailedText(message: string): string {
  return `Corvane couldn’t restore the last known-good signed version: ${message}. Reinstall Corvane from the signed download. Settings are preserved.`;
}

export interface RecoveryView {
  recoveryError: string | null;
  recoveryInProgress: boolean;
}

export interface RecoveryHost {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  relaunch(): void;
}

interface RecoveryRecord {
  attempted?: unknown;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export class UpdateRecovery {
  private view: RecoveryView = { recoveryError: null, recoveryInProgress: false };
  private readonly listeners = new Set<(view: RecoveryView) => void>();
  private lastKind: DaemonStatus['kind'] | null | undefined = undefined;
  private fuse: ReturnType<typeof setTimeout> | null = null;
  // Each look is numbered: an answer that arrives after the status moved on is dropped.
  private look = 0;
  private disposed = false;

  constructor(private readonly host: RecoveryHost) {}

  current = (): RecoveryView => this.view;

  subscribe(listener: (view: RecoveryView) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Every status the connection reports; only a change of kind (and the first) looks again. */
  onStatus(status: DaemonStatus | null): void {
    const kind = status?.kind ?? null;
    if (this.disposed || kind === this.lastKind) return;
    this.lastKind = kind;
    this.disarm();
    const look = ++this.look;
    void this.lookAgain(kind, look);
  }

  dispose(): void {
    this.disposed = true;
    this.disarm();
  }

  private set(next: Partial<RecoveryView>): void {
    this.view = { ...this.view, ...next };
    for (const listener of this.listeners) listener(this.view);
  }

  private disarm(): void {
    if (this.fuse) clearTimeout(this.fuse);
    this.fuse = null;
  }

  private stale(look: number): boolean {
    return this.disposed || look !== this.look;
  }

  private async lookAgain(kind: DaemonStatus['kind'] | null, look: number): Promise<void> {
    if (kind === 'connected') {
      await this.host.invoke('confirm_app_update_healthy').catch(() => undefined);
      return;
    }
    const record = await this.host.invoke<RecoveryRecord | null>('app_update_recovery_state').catch(() => null);
    if (!record || this.stale(look)) return;
    if (record.attempted === true) {
      this.set({ recoveryError: ALREADY_ATTEMPTED_TEXT });
      return;
    }
    this.fuse = setTimeout(
      () => {
        this.fuse = null;
        void this.rollBack();
      },
      kind === 'incompatible-version' ? INCOMPATIBLE_FUSE_MS : ROLLBACK_FUSE_MS,
    );
  }

  private async rollBack(): Promise<void> {
    this.set({ recoveryError: null, recoveryInProgress: true });
    try {
      await this.host.invoke('rollback_app_update');
    } catch (error) {
      if (!this.disposed) this.set({ recoveryInProgress: false, recoveryError: rollbackFailedText(messageOf(error)) });
      return;
    }
    if (!this.disposed) this.host.relaunch();
  }
}
