// What the frame and the typing-speed widget say about the background service: the version an
// incompatible service accepts, the widget's status line and the banner case that applies.
import { buildMismatch, type DaemonStatus, type DataFreshness, type StartupFailure } from '../../daemon';

type Incompatible = Extract<DaemonStatus, { kind: 'incompatible-version' }>;

export function describeServiceVersion(status: Incompatible): string {
  if (status.daemon_version) return `v${status.daemon_version}`;
  if (status.supported_min === status.supported_max) return `one accepting v${status.supported_min}`;
  return `one accepting v${status.supported_min}\u2013v${status.supported_max}`;
}

/** The widget header's service line; `readingText` is the reading's own text while all is well. */
export function widgetStatusLine(status: DaemonStatus | null, freshness: DataFreshness, readingText: string): string {
  if (status?.kind === 'connected' && freshness === 'live') return buildMismatch(status) ? 'Different build' : readingText;
  if (status?.kind === 'incompatible-version') return 'Restart Corvane';
  // the grace after a loss, while the last connected status is still shown
  if (status?.kind === 'connected') return 'Reconnecting…';
  return 'Connecting…';
}

export type BannerSeverity = 'info' | 'warning' | 'error';

export type ServiceBannerCase =
  | { kind: 'plain'; severity: BannerSeverity; title: string; detail: string }
  | { kind: 'start'; severity: BannerSeverity; title: string; detail: string; startLabel: string; restart: boolean }
  | { kind: 'usb'; severity: BannerSeverity; title: string; detail: string; setupCommand: string };

export interface UsbAccessState {
  refused: readonly unknown[];
  setup_command: string;
}

export interface BannerInputs {
  status: DaemonStatus | null;
  recoveryError: string | null;
  recoveryInProgress: boolean;
  startupFailure: StartupFailure | null;
  usbAccess: UsbAccessState | null;
}

export const serviceBannerTexts = {
  rollbackTitle: 'Automatic rollback needs help',
  restoringTitle: 'Restoring the last known-good version',
  restoringDetail: 'Corvane is downloading and verifying the previous signed release. Keep Corvane open.',
  startFailedTitle: 'Corvane’s background service couldn’t start',
  startFailedDetail: '. Fix this, then start the service again.',
  notConnectedTitle: 'Not connected to Corvane’s background service',
  notConnectedDetail: 'The service may still be starting. Device data is unavailable until it connects.',
  mismatchDetail:
    'The app and its background service must be the same version, and the automatic restart did not resolve it. Restart the service below. If the mismatch persists, reinstall Corvane.',
  otherBuildTitle: 'Corvane is talking to a background service from a different build',
  usbTitle: 'Linux won’t let Corvane open your Quillmoor',
  usbDetail: 'Run the setup command in a terminal once to give Corvane access to Quillmoor devices on this computer.',
  startLabel: 'Start background service',
  restartLabel: 'Restart background service',
} as const;

/** The first case that applies, in order; null shows no banner. */
export function serviceBannerCase(inputs: BannerInputs): ServiceBannerCase | null {
  const t = serviceBannerTexts;
  const { status } = inputs;
  if (inputs.recoveryError) return { kind: 'plain', severity: 'error', title: t.rollbackTitle, detail: inputs.recoveryError };
  if (inputs.recoveryInProgress) return { kind: 'plain', severity: 'warning', title: t.restoringTitle, detail: t.restoringDetail };
  if (status === null) return null;
  if (status.kind === 'disconnected') {
    const start = { kind: 'start', startLabel: t.startLabel, restart: false } as const;
    if (inputs.startupFailure) {
      return { ...start, severity: 'error', title: t.startFailedTitle, detail: `${inputs.startupFailure.reason}${t.startFailedDetail}` };
    }
    return { ...start, severity: 'warning', title: t.notConnectedTitle, detail: t.notConnectedDetail };
  }
  if (status.kind === 'incompatible-version') {
    return {
      kind: 'start',
      severity: 'error',
      title: `Version mismatch: app v${status.client_version}, background service ${describeServiceVersion(status)}`,
      detail: t.mismatchDetail,
      startLabel: t.restartLabel,
      restart: true,
    };
  }
  const other = buildMismatch(status);
  if (other) {
    return {
      kind: 'plain',
      severity: 'warning',
      title: t.otherBuildTitle,
      detail: `Service build ${other.service}, app build ${other.app}. Restart Corvane, or stop the other service.`,
    };
  }
  const usb = inputs.usbAccess;
  if (usb && usb.refused.length > 0 && usb.setup_command !== '') {
    return { kind: 'usb', severity: 'warning', title: t.usbTitle, detail: t.usbDetail, setupCommand: usb.setup_command };
  }
  return null;
}

/** Reads a USB-access document (Versioned or bare); anything else is no refusal. */
export function usbAccessOf(document: unknown): UsbAccessState | null {
  const value = (document as { value?: unknown } | null)?.value ?? document;
  const { refused, setup_command: command } = (value ?? {}) as { refused?: unknown; setup_command?: unknown };
  if (!Array.isArray(refused) || typeof command !== 'string') return null;
  return { refused, setup_command: command };
}
