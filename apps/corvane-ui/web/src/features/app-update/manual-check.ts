// The check for a new version of the program and the manual check behind "Check for Updates…":
// its toasts, the decision between offering and installing, and the install with progress
// toasts. Everything here runs only in the desktop shell.
import type { ToastApi } from '../../kit';
import { TOAST_BRIEF_MS, TOAST_READING_MS } from '../../kit';
import { installFailureText, offerText, offerTitle, progressKey, progressText, type UpdateProgress } from './offer-text';

export const OUTSIDE_SHELL_TEXT = 'Updates are only available in the installed app.';
export const CHECK_FAILED_TEXT = 'Couldn’t check for updates. Check your connection and try again.';
export const UP_TO_DATE_TEXT = 'Corvane is up to date.';
export const CHECKING_TEXT = 'Checking for updates…';
export const INTERNAL_BUILD_TEXT =
  'Internal builds do not self-update. Download and run the latest "Quillmoor Corvane (INTERNAL)" installer from GitHub Releases. It stops and replaces the background service.';
// The maker's code-hosting page for internal builds.
export const INTERNAL_RELEASES_URL = 'https://github.com/pembertal/quillmoor-corvane-internal/releases';

const CHECKING_DELAY_MS = 600;
const PROGRESS_MS = 30 * 60 * 1000;

export interface AppUpdateOffer {
  version: string;
  notes?: string;
  critical: boolean;
  apply(onProgress?: (progress: UpdateProgress) => void): Promise<void>;
}

export type CheckResult =
  | { kind: 'available'; offer: AppUpdateOffer }
  | { kind: 'current' }
  | { kind: 'internal-build' }
  | { kind: 'error'; message: string };

export interface UpdateHost {
  inShell(): boolean;
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  listen<T>(event: string, handler: (payload: T) => void): Promise<() => void>;
  /** Whether a firmware update is in flight on any device. */
  firmwareUpdateInFlight(): boolean;
  openUrl(url: string): void;
}

interface HostAnswer {
  kind: 'available' | 'current' | 'internal-build';
  version?: string;
  notes?: string | null;
  critical?: unknown;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** An install operation, single-flight per offer; a failed one may be tried again. */
function applyFor(host: UpdateHost): AppUpdateOffer['apply'] {
  let running: Promise<void> | null = null;
  return (onProgress) => {
    if (running) return running;
    running = (async () => {
      const unlisten = await host.listen<UpdateProgress>('app-update-progress', (p) => onProgress?.(p));
      try {
        await host.invoke('install_app_update', { firmwareUpdateInFlight: host.firmwareUpdateInFlight() });
      } finally {
        unlisten();
      }
    })();
    running.catch(() => {
      running = null;
    });
    return running;
  };
}

export async function checkForAppUpdate(host: UpdateHost): Promise<CheckResult> {
  if (!host.inShell()) return { kind: 'error', message: OUTSIDE_SHELL_TEXT };
  try {
    const answer = await host.invoke<HostAnswer>('check_app_update');
    if (answer.kind !== 'available') return { kind: answer.kind };
    return {
      kind: 'available',
      offer: {
        version: String(answer.version),
        notes: answer.notes ?? undefined,
        critical: answer.critical === true,
        apply: applyFor(host),
      },
    };
  } catch (error) {
    return { kind: 'error', message: messageOf(error) };
  }
}

export type Decision = 'prompt-critical' | 'prompt-notify' | 'silent-idle';

export function decide(critical: boolean, notifyBeforeInstall: boolean): Decision {
  if (critical) return 'prompt-critical';
  return notifyBeforeInstall ? 'prompt-notify' : 'silent-idle';
}

/** The page-wide state of updates: what was installed and whether an install runs. */
export class AppUpdates {
  private installedVersion: string | null = null;
  private offeredVersion: string | null = null;
  private installing = false;
  private checking = false;
  private offerToast: string | null = null;
  private installedToast: string | null = null;

  constructor(
    private readonly host: UpdateHost,
    private readonly toasts: ToastApi,
  ) {}

  private relaunch(): void {
    void this.host.invoke('plugin:process|restart').catch(() => undefined);
  }

  installedSinceLoad(version: string): boolean {
    return this.installedVersion === version;
  }

  async notifyBeforeInstall(): Promise<boolean> {
    try {
      const settings = await this.host.invoke<{ notify_before_install?: unknown }>('get_update_settings');
      return settings.notify_before_install === true;
    } catch {
      return true;
    }
  }

  /** Runs one install with progress toasts; false when another install was running. */
  async installWithProgress(offer: AppUpdateOffer): Promise<boolean> {
    if (this.installing) return false;
    this.installing = true;
    let toast = this.toasts.enqueueToast(`Preparing ${offerTitle(offer.version)}…`, {
      duration: PROGRESS_MS,
    });
    let lastKey = '';
    try {
      await offer.apply((progress) => {
        const key = progressKey(progress);
        if (key === lastKey) return;
        lastKey = key;
        this.toasts.closeToast(toast);
        toast = this.toasts.enqueueToast(progressText(offer.version, progress), { duration: PROGRESS_MS });
      });
      this.installedVersion = offer.version;
      return true;
    } finally {
      this.toasts.closeToast(toast);
      this.installing = false;
    }
  }

  private showInstalled(offer: AppUpdateOffer, already: boolean): void {
    this.installedVersion = offer.version;
    if (this.installedToast) this.toasts.closeToast(this.installedToast);
    this.installedToast = this.toasts.enqueueToast(
      `${offerText(offer.version, offer.notes)} — ${already ? 'already installed' : 'installed'}`,
      { closable: true, action: { label: 'Restart now', onClick: () => this.relaunch() } },
    );
  }

  private showInstallFailure(error: unknown): void {
    this.toasts.enqueueToast(installFailureText(messageOf(error)), { status: 'error', closable: true });
  }

  /** Installs without progress toasts, then shows the "installed" toast; false when another install ran. */
  async installSilently(offer: AppUpdateOffer): Promise<boolean> {
    if (this.installing) return false;
    this.installing = true;
    try {
      await offer.apply();
    } finally {
      this.installing = false;
    }
    this.showInstalled(offer, false);
    return true;
  }

  /** The offer toast, unless this version was already offered since the page loaded. */
  offerOnce(offer: AppUpdateOffer): void {
    if (this.offeredVersion !== offer.version) this.showOffer(offer);
  }

  showOffer(offer: AppUpdateOffer): void {
    this.offeredVersion = offer.version;
    if (this.offerToast) this.toasts.closeToast(this.offerToast);
    const id = this.toasts.enqueueToast(
      `${offer.critical ? 'Critical update' : 'Update available'}: ${offerText(offer.version, offer.notes)}`,
      {
        status: offer.critical ? 'warning' : 'info',
        closable: true,
        action: {
          label: 'Install & restart',
          onClick: () => {
            if (this.offerToast === id) this.offerToast = null;
            void this.installWithProgress(offer).then(
              (ran) => ran && this.relaunch(),
              (error) => this.showInstallFailure(error),
            );
          },
        },
      },
    );
    this.offerToast = id;
  }

  /** "Check for Updates…": a check with its toasts; further calls while it runs do nothing. */
  async manualCheck(): Promise<void> {
    if (!this.host.inShell()) {
      this.toasts.enqueueToast(OUTSIDE_SHELL_TEXT, { closable: true, duration: TOAST_READING_MS });
      return;
    }
    if (this.checking) return;
    this.checking = true;
    let checkingToast: string | null = null;
    const timer = setTimeout(() => {
      checkingToast = this.toasts.enqueueToast(CHECKING_TEXT);
    }, CHECKING_DELAY_MS);
    try {
      const result = await checkForAppUpdate(this.host);
      clearTimeout(timer);
      if (checkingToast) this.toasts.closeToast(checkingToast);
      await this.settle(result);
    } finally {
      this.checking = false;
    }
  }

  private async settle(result: CheckResult): Promise<void> {
    if (result.kind === 'internal-build') {
      this.toasts.enqueueToast(INTERNAL_BUILD_TEXT, { closable: true, duration: TOAST_READING_MS });
      this.host.openUrl(INTERNAL_RELEASES_URL);
    } else if (result.kind === 'error') {
      this.toasts.enqueueToast(CHECK_FAILED_TEXT, { status: 'error', closable: true, duration: TOAST_READING_MS });
    } else if (result.kind === 'current') {
      this.toasts.enqueueToast(UP_TO_DATE_TEXT, { closable: true, duration: TOAST_BRIEF_MS });
    } else if (result.offer.version === this.installedVersion) {
      this.showInstalled(result.offer, true);
    } else if (decide(result.offer.critical, await this.notifyBeforeInstall()) === 'silent-idle') {
      try {
        if (await this.installWithProgress(result.offer)) this.showInstalled(result.offer, false);
      } catch (error) {
        this.showInstallFailure(error);
      }
    } else {
      this.showOffer(result.offer);
    }
  }
}
