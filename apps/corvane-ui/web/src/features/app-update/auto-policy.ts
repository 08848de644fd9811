// The automatic update policy of the main window: a check at start, every six hours and when
// the window comes back (at most one per quarter hour); a critical update or one the user wants
// to be asked about is offered, any other installs itself once the computer has been left
// alone for five minutes and nobody is typing on the device.
import { checkForAppUpdate, decide, type AppUpdateOffer, type AppUpdates, type UpdateHost } from './manual-check';

export const CHECK_EVERY_MS = 21_600_000;
export const CHECK_SPACING_MS = 900_000;
export const IDLE_MS = 300_000;

const INPUT_EVENTS = ['mousemove', 'mousedown', 'keydown', 'wheel', 'touchstart'] as const;

export interface PolicyDeps {
  host: UpdateHost;
  updates: AppUpdates;
  /** The service's "system.inputActivity.get". */
  inputActivity(): Promise<unknown>;
  win?: Window;
  doc?: Document;
}

export class AutoUpdatePolicy {
  private lastCheck: number | null = null;
  private lastInput = Date.now();
  private pendingSilent: AppUpdateOffer | null = null;
  private trying = false;
  private idleTimer: ReturnType<typeof setTimeout> | null = null;
  private periodic: ReturnType<typeof setInterval> | null = null;
  private disposed = false;
  private readonly win: Window;
  private readonly doc: Document;

  constructor(private readonly deps: PolicyDeps) {
    this.win = deps.win ?? window;
    this.doc = deps.doc ?? document;
  }

  start(): void {
    for (const name of INPUT_EVENTS) this.win.addEventListener(name, this.onInput, { passive: true });
    this.win.addEventListener('focus', this.onBack);
    this.doc.addEventListener('visibilitychange', this.onVisibility);
    this.periodic = setInterval(() => void this.check(), CHECK_EVERY_MS);
    this.armIdle();
    void this.check();
  }

  dispose(): void {
    this.disposed = true;
    for (const name of INPUT_EVENTS) this.win.removeEventListener(name, this.onInput);
    this.win.removeEventListener('focus', this.onBack);
    this.doc.removeEventListener('visibilitychange', this.onVisibility);
    if (this.periodic) clearInterval(this.periodic);
    if (this.idleTimer) clearTimeout(this.idleTimer);
  }

  private readonly onInput = (): void => {
    this.lastInput = Date.now();
    this.armIdle();
  };

  private readonly onBack = (): void => void this.check();

  private readonly onVisibility = (): void => {
    if (this.doc.visibilityState === 'visible') void this.check();
  };

  private armIdle(): void {
    if (this.disposed) return;
    if (this.idleTimer) clearTimeout(this.idleTimer);
    this.idleTimer = setTimeout(() => void this.tryInstall(), IDLE_MS);
  }

  async check(): Promise<void> {
    const now = Date.now();
    if (this.lastCheck !== null && now - this.lastCheck < CHECK_SPACING_MS) return;
    this.lastCheck = now;
    const result = await checkForAppUpdate(this.deps.host);
    if (this.disposed || result.kind !== 'available') return;
    const { offer } = result;
    if (this.deps.updates.installedSinceLoad(offer.version)) return;
    const decision = decide(offer.critical, await this.deps.updates.notifyBeforeInstall());
    if (this.disposed) return;
    if (decision !== 'silent-idle') {
      this.deps.updates.offerOnce(offer);
      return;
    }
    this.pendingSilent = offer;
    await this.tryInstall();
  }

  private async notTyping(): Promise<boolean> {
    try {
      const answer = (await this.deps.inputActivity()) as { activelyTyping?: unknown } | null;
      return answer?.activelyTyping === false;
    } catch {
      return false;
    }
  }

  private async tryInstall(): Promise<void> {
    const offer = this.pendingSilent;
    if (!offer || this.trying || this.disposed) return;
    if (this.deps.updates.installedSinceLoad(offer.version)) {
      this.pendingSilent = null;
      return;
    }
    this.trying = true;
    try {
      const idle = Date.now() - this.lastInput >= IDLE_MS && (await this.notTyping());
      if (this.disposed) return;
      if (!idle) {
        this.armIdle();
        return;
      }
      this.pendingSilent = null;
      let ran = false;
      try {
        ran = await this.deps.updates.installSilently(offer);
      } catch {
        ran = false;
      }
      if (!ran && !this.disposed) {
        this.pendingSilent ??= offer;
        this.armIdle();
      }
    } finally {
      this.trying = false;
    }
  }
}
