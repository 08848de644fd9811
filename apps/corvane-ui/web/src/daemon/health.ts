// How fresh the page's view of the service is, and the main window's automatic repair when the
// service goes away. Fed with every connection status; runs on an injectable clock.
import { ListenerSet } from './listeners';
import { disconnectReasons, type DaemonStatus } from './status';

export type DataFreshness = 'connecting' | 'live' | 'reconnecting' | 'unavailable';

export const serviceHealthTimings = {
  /** First automatic repair after a connection that had been up was lost. */
  repairAfterLossMs: 5000,
  /** First automatic repair when no connection has been made since the window opened. */
  repairNeverConnectedMs: 20000,
  /** Shortest spacing between two automatic repairs. */
  repairSpacingMs: 60000,
  /** How long a lost connection keeps its last connected status on display. */
  lossGraceMs: 2500,
  /** Wait for a connection after a successful start or restart. */
  startConnectMs: 15000,
  /** Polling interval of the start-up failure record. */
  startupFailurePollMs: 5000,
  /** Wait after a restart before a permission is read again. */
  permissionRecheckMs: 1800,
} as const;

export interface HealthClock {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const systemClock: HealthClock = {
  now: () => Date.now(),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export interface HealthView {
  /** The status on display: during the grace after a loss, still the last connected one. */
  status: DaemonStatus | null;
  dataFreshness: DataFreshness;
  connectEpoch: number;
}

export const initialHealthView: HealthView = { status: null, dataFreshness: 'connecting', connectEpoch: 0 };

export interface HealthOptions {
  clock?: HealthClock;
  /** Only the main window repairs the service. */
  repairs: boolean;
  firmwareUpdateInFlight(): boolean;
  repair(): void;
}

export class ServiceHealth {
  private view: HealthView = initialHealthView;
  private readonly listeners = new ListenerSet<HealthView>();
  private readonly clock: HealthClock;
  private previousConnected = false;
  private everConnected = false;
  private graceTimer: unknown = null;
  /** The newest status that arrived during the grace; shown when it ends. */
  private graceStatus: DaemonStatus | null = null;
  private repairTimer: unknown = null;
  private lastRepairAt: number | null = null;
  /** The client is restarting a service of another version itself. */
  private clientRestarting = false;
  private disposed = false;

  constructor(private readonly options: HealthOptions) {
    this.clock = options.clock ?? systemClock;
  }

  snapshot(): HealthView {
    return this.view;
  }

  subscribe(listener: (view: HealthView) => void): () => void {
    return this.listeners.add(listener);
  }

  onStatus(status: DaemonStatus): void {
    if (this.disposed) return;
    const repairable = this.followClientRestart(status);
    if (status.kind === 'connected') {
      this.stopGrace();
      this.stopRepair();
      const epoch = this.view.connectEpoch + (this.previousConnected ? 0 : 1);
      this.previousConnected = true;
      this.everConnected = true;
      this.show({ status, dataFreshness: 'live', connectEpoch: epoch });
      return;
    }
    const wasConnected = this.previousConnected;
    this.previousConnected = false;
    if (!this.everConnected) {
      this.show({ ...this.view, status, dataFreshness: 'unavailable' });
      if (repairable) this.armRepair(serviceHealthTimings.repairNeverConnectedMs);
      return;
    }
    // One grace per loss: later statuses of the same loss replace the one shown when it ends,
    // and once it has ended they show at once.
    if (wasConnected) {
      this.graceStatus = status;
      this.graceTimer = this.clock.setTimeout(() => this.endGrace(), serviceHealthTimings.lossGraceMs);
      this.show({ ...this.view, dataFreshness: 'reconnecting' });
    } else if (this.graceTimer !== null) {
      this.graceStatus = status;
    } else {
      this.show({ ...this.view, status, dataFreshness: 'unavailable' });
    }
    if (repairable) this.armRepair(serviceHealthTimings.repairAfterLossMs);
  }

  /**
   * Whether the status calls for the automatic repair. A repair reconnects the client, which
   * starts its restarts of a service of another version over and so holds off the version
   * mismatch it would end in. So the client's restart, and the lost link of the socket it closes
   * after it, neither arm a repair nor let a pending one fire, and an incompatible service is
   * left to the banner's restart. Whatever the reconnection meets after that counts as usual.
   */
  private followClientRestart(status: DaemonStatus): boolean {
    if (status.kind === 'disconnected' && status.reason === disconnectReasons.updateRestart) {
      this.clientRestarting = true;
      this.stopRepair();
      return false;
    }
    if (status.kind === 'disconnected' && status.reason === disconnectReasons.connectionLost && this.clientRestarting) {
      this.clientRestarting = false;
      return false;
    }
    this.clientRestarting = false;
    if (status.kind === 'incompatible-version') this.stopRepair();
    return status.kind === 'disconnected';
  }

  dispose(): void {
    this.disposed = true;
    this.stopGrace();
    this.stopRepair();
  }

  private endGrace(): void {
    this.graceTimer = null;
    const status = this.graceStatus;
    this.graceStatus = null;
    if (status) this.show({ ...this.view, status, dataFreshness: 'unavailable' });
  }

  private armRepair(delayMs: number): void {
    if (!this.options.repairs || this.repairTimer !== null) return;
    this.repairTimer = this.clock.setTimeout(() => {
      this.repairTimer = null;
      if (this.options.firmwareUpdateInFlight()) {
        this.armRepair(delayMs);
        return;
      }
      const now = this.clock.now();
      if (this.lastRepairAt !== null && now - this.lastRepairAt < serviceHealthTimings.repairSpacingMs) return;
      this.lastRepairAt = now;
      this.options.repair();
    }, delayMs);
  }

  private stopGrace(): void {
    if (this.graceTimer !== null) this.clock.clearTimeout(this.graceTimer);
    this.graceTimer = null;
    this.graceStatus = null;
  }

  private stopRepair(): void {
    if (this.repairTimer !== null) this.clock.clearTimeout(this.repairTimer);
    this.repairTimer = null;
  }

  private show(view: HealthView): void {
    this.view = view;
    this.listeners.notify(view);
  }
}
