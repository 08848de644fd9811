// One daemon client per window, wired to the host: where it finds the service, how it asks for a
// restart, where its status goes; the service-control functions of the status banner; and the
// main window's tray and shortcut listeners, which turn host events into service calls.
import { DaemonClient, type DaemonClientOptions } from './client';
import { errorCodeData, errorText } from './errors';
import { pageFailureLog, type CallFailure, type FailureLog } from './failures';
import type { HostPort } from './host-port';
import { ListenerSet } from './listeners';
import { disconnectReasons, type DaemonStatus } from './status';

// The build's version setting (CORVANE_VERSION), the same the host reports.
declare const __CORVANE_VERSION__: string;
export const UI_VERSION = __CORVANE_VERSION__;
export const UI_BUILD_ID = '1b5c7ab';

export const trayActionIds = ['timer.start', 'timer.pause', 'timer.reset', 'wordometer.reset', 'focus.toggleProfile'] as const;
export const hotkeyActionIds = ['timer.toggle', 'wordometer.toggle', 'focus.toggleProfile'] as const;

export const focusBusyMessage = 'Focus is still turning on or off. Try again once it’s done.';

export interface RepairOutcome {
  ok: boolean;
  message: string;
  action: null | 'loginItems' | 'moveToApplications' | 'reinstall';
}

export interface StartupFailure {
  reason: string;
  at: string;
  daemon_version: string;
}

type Source = 'tray' | 'shortcut';

const actionTexts: Record<string, { title: string; tray?: string; shortcut?: string }> = {
  'timer.start': { title: 'Timer', tray: 'Couldn’t start the timer. Check that the Tallowmere is connected.' },
  'timer.pause': { title: 'Timer', tray: 'Couldn’t pause the timer. Check that the Tallowmere is connected.' },
  'timer.reset': { title: 'Timer', tray: 'Couldn’t reset the timer. Check that the Tallowmere is connected.' },
  'wordometer.reset': { title: 'Wordometer', tray: 'Couldn’t reset the wordometer. Check that the Tallowmere is connected.' },
  'timer.toggle': { title: 'Timer', shortcut: 'Couldn’t start/stop the timer. Check that the Tallowmere is connected.' },
  'wordometer.toggle': {
    title: 'Wordometer',
    shortcut: 'Couldn’t start/stop the wordometer. Check that the Tallowmere is connected.',
  },
};

export function isFocusActivationBusy(error: unknown): boolean {
  return errorCodeData(error, 'FOCUS_ACTIVATION_BUSY') !== null;
}

/** The notification for a failed tray or shortcut action. */
export function actionFailureNotice(id: string, source: Source, error: unknown): { title: string; body: string } {
  if (id === 'focus.toggleProfile') {
    return { title: 'Focus', body: isFocusActivationBusy(error) ? focusBusyMessage : 'Couldn’t toggle your Focus Profile.' };
  }
  const body = actionTexts[id]?.[source];
  if (body !== undefined) return { title: actionTexts[id]!.title, body };
  return {
    title: 'Quillmoor Corvane',
    body: source === 'tray' ? 'That action couldn’t be completed.' : 'That shortcut couldn’t be completed.',
  };
}

/** A different service build is running than this interface was made with. */
export function buildMismatch(status: DaemonStatus | null): { service: string; app: string } | null {
  if (status?.kind !== 'connected' || status.build_id === null || status.build_id === UI_BUILD_ID) return null;
  return { service: status.build_id, app: UI_BUILD_ID };
}

/** A rejected host command as an outcome; null in a browser preview, where nothing was done. */
export function hostFailureOutcome(error: unknown, inShell: boolean): RepairOutcome | null {
  return inShell ? { ok: false, message: errorText(error), action: null } : null;
}

export interface DaemonInstanceOptions {
  host: HostPort;
  /** The page's path: the typing-speed widget (under "/widget/") never asks for a restart. */
  pagePath: string;
  failures?: FailureLog;
  /** Test seams for the client; the defaults of the client apply otherwise. */
  client?: Partial<Omit<DaemonClientOptions, 'resolveEndpoint' | 'uiVersion' | 'buildId' | 'restartDaemon' | 'onStatus'>>;
}

export interface DaemonInstance {
  readonly client: DaemonClient;
  startDaemonClient(): void;
  currentStatus(): DaemonStatus;
  onDaemonStatus(listener: (status: DaemonStatus) => void): () => void;
  setFirmwareUpdatesInFlight(ids: ReadonlySet<string>): void;
  firmwareUpdateInFlight(): boolean;
  repairService(): Promise<RepairOutcome | null>;
  restartService(): Promise<RepairOutcome | null>;
  fetchStartupFailure(): Promise<StartupFailure | null>;
  openLoginItems(): Promise<void>;
  recentCallFailures(): CallFailure[];
  listenTrayActions(): void;
  listenHotkeyActions(): void;
}

function endpointOf(answer: unknown): { url: string; token: string | null } | null {
  if (answer === null || typeof answer !== 'object') return null;
  const { url, token } = answer as { url?: unknown; token?: unknown };
  if (typeof url !== 'string') return null;
  return { url, token: typeof token === 'string' ? token : null };
}

export function createDaemonInstance(options: DaemonInstanceOptions): DaemonInstance {
  const { host } = options;
  const failures = options.failures ?? pageFailureLog;
  let status: DaemonStatus = { kind: 'disconnected', reason: disconnectReasons.starting };
  const listeners = new ListenerSet<DaemonStatus>();
  let inFlight: ReadonlySet<string> = new Set();
  let started = false;
  const installed = { tray: false, shortcut: false };

  const firmwareArgs = () => ({ firmwareUpdateInFlight: inFlight.size > 0 });
  const isWidget = options.pagePath.startsWith('/widget/');

  const client = new DaemonClient({
    ...options.client,
    failures,
    resolveEndpoint: async () => endpointOf(await host.invoke('daemon_ws_endpoint')),
    uiVersion: UI_VERSION,
    buildId: UI_BUILD_ID,
    ...(isWidget ? {} : { restartDaemon: () => host.invoke('restart_daemon', firmwareArgs()) }),
    onStatus: (next) => {
      status = next;
      listeners.notify(next);
    },
  });

  const failedOutcome = (error: unknown) => hostFailureOutcome(error, host.isShell());

  const listenActions = (source: Source) => {
    const ids: readonly string[] = source === 'tray' ? trayActionIds : hotkeyActionIds;
    const tag = source === 'tray' ? '[tray]' : '[hotkeys]';
    const event = source === 'tray' ? 'tray://action' : 'hotkeys://action';
    void host
      .listen(event, ({ payload }) => {
        const id = String(payload);
        if (!ids.includes(id)) {
          console.warn(`${tag} ignoring unknown action: ${id}`);
          return;
        }
        client.call(id, {}).catch((error: unknown) => {
          console.warn(`${tag} action ${id} failed`, error);
          void notify(host, actionFailureNotice(id, source, error));
        });
      })
      .catch(() => {});
  };

  return {
    client,
    startDaemonClient() {
      if (started) return;
      started = true;
      client.start();
    },
    currentStatus: () => status,
    onDaemonStatus(listener) {
      const remove = listeners.add(listener);
      listener(status);
      return remove;
    },
    setFirmwareUpdatesInFlight(ids) {
      inFlight = new Set(ids);
    },
    firmwareUpdateInFlight: () => inFlight.size > 0,
    async repairService() {
      let outcome: RepairOutcome | null;
      try {
        outcome = (await host.invoke('repair_daemon', firmwareArgs())) as RepairOutcome;
      } catch (error) {
        outcome = failedOutcome(error);
      }
      client.retry();
      return outcome;
    },
    async restartService() {
      let outcome: RepairOutcome | null;
      try {
        await host.invoke('restart_daemon', firmwareArgs());
        outcome = { ok: true, message: 'Background service restarted — reconnecting…', action: null };
      } catch (error) {
        outcome = failedOutcome(error);
      }
      client.retry();
      return outcome;
    },
    async fetchStartupFailure() {
      try {
        return (await host.invoke('daemon_startup_failure')) as StartupFailure | null;
      } catch {
        return null;
      }
    },
    async openLoginItems() {
      try {
        await host.invoke('open_login_items_settings');
      } catch {
        // nothing to offer instead
      }
    },
    recentCallFailures: () => failures.snapshot(),
    listenTrayActions() {
      if (installed.tray) return;
      installed.tray = true;
      listenActions('tray');
    },
    listenHotkeyActions() {
      if (installed.shortcut) return;
      installed.shortcut = true;
      listenActions('shortcut');
    },
  };
}

/** A desktop notification, asking for permission first; any failure is given up silently. */
async function notify(host: HostPort, notice: { title: string; body: string }): Promise<void> {
  try {
    let granted = (await host.invoke('plugin:notification|is_permission_granted')) === true;
    if (!granted) granted = (await host.invoke('plugin:notification|request_permission')) === 'granted';
    if (!granted) return;
    await host.invoke('plugin:notification|notify', { options: { title: notice.title, body: notice.body } });
  } catch {
    // a notification is a courtesy; the console already has the warning
  }
}
