// The API layer: one object per area, whose operations hide command keys, parameter names, feeds
// and error translation. The plain operations come from api-table.ts; the rest are here.
import {
  DocumentFollower,
  subscribeStream,
  type Args,
  type ClientPort,
  type InvokeCommand,
  type SubscribeTopic,
  type Teardown,
} from './adapters';
import { apiTable, type CallOp, type FeedOp, type NamespaceTable } from './api-table';
import { errorCodeData } from './errors';
import type { HostPort } from './host-port';
import { downloadText } from '../host/file-dialogs';
import { ListenerSet } from './listeners';
import type { DaemonStatus } from './status';
import { normaliseTheme, readStoredTheme, writeStoredTheme, type ThemePreference } from '../kit/theme/theme-values';
import {
  TELEMETRY_FALLBACK,
  TYPING_SPEED_FALLBACK,
  TYPING_TEST_FALLBACK,
  normalizeTelemetry,
  normalizeTypingSpeed,
  normalizeTypingTest,
  type TelemetrySettings,
  type TypingSpeedSettings,
  type TypingTestSettings,
} from './settings-values';

// Pages hand these operations their own records; the service owns the shapes of the answers.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type Operation = (...args: any[]) => Promise<any>;
export type Namespace = Record<string, Operation>;

export interface ApiContext {
  invoke: InvokeCommand;
  subscribe: SubscribeTopic;
  client: Pick<ClientPort, 'call' | 'onReconnect'>;
  host: HostPort;
  listenHostEvent(name: string, handler: (payload: unknown) => void): Promise<() => void>;
  onDaemonStatus(listener: (status: DaemonStatus) => void): () => void;
  storage?: Pick<Storage, 'getItem' | 'setItem'> | null;
}

export class KeymapVersionConflictError extends Error {
  readonly current: unknown;
  constructor(current: unknown) {
    super(`keymap version conflict (current: ${String((current as { version?: unknown } | null)?.version)})`);
    this.name = 'KeymapVersionConflictError';
    this.current = current;
  }
}

export class KeymapPartlySavedError extends Error {
  readonly written: unknown;
  readonly pending: boolean;
  constructor(written: unknown, pending: boolean) {
    super(
      pending
        ? 'Saved to your keyboard. This computer is still saving its copy, which actions only Corvane runs (launchers, hooks, long macros) need after Corvane restarts. If this keeps happening, check this computer’s disk.'
        : 'Saved to your keyboard, but this computer couldn’t keep its copy, so actions only Corvane runs (launchers, hooks, long macros) will stop working when Corvane restarts. Check this computer’s free space, then save again.',
    );
    this.name = 'KeymapPartlySavedError';
    this.written = written;
    this.pending = pending;
  }
}

export function keymapFromError(error: unknown): unknown {
  if (error instanceof KeymapVersionConflictError) return error.current;
  if (error instanceof KeymapPartlySavedError) return error.written;
  return null;
}

export const firmwareConnectionLostMessage =
  'Connection to the update service was lost. The flash may still be running. Reconnect and re-check.';

function member(value: unknown, name: string): unknown {
  return value !== null && typeof value === 'object' ? (value as Record<string, unknown>)[name] : undefined;
}

function isFeed(op: CallOp | FeedOp): op is FeedOp {
  return 'feed' in op;
}

function namedArgs(names: readonly string[] | undefined, values: unknown[]): Args | undefined {
  if (!names) return undefined;
  return Object.fromEntries(names.map((name, i) => [name, values[i]]));
}

export function buildNamespace<T extends NamespaceTable>(table: T, ctx: ApiContext): Record<keyof T & string, Operation> {
  const ns: Namespace = {};
  for (const [name, op] of Object.entries(table)) {
    if (isFeed(op)) {
      const open = (deviceId: string | undefined, onEvent: (event: unknown) => void): Promise<Teardown> =>
        subscribeStream({
          invoke: ctx.invoke,
          subscribe: ctx.subscribe,
          subscribeCmd: op.feed,
          ...(op.unfeed ? { unsubscribeCmd: op.unfeed } : {}),
          eventTopic: op.topic,
          ...(deviceId !== undefined ? { deviceId, filterByDevice: op.device === 'filtered' } : {}),
          strictTeardown: op.strict === true,
          requireOpen: op.requireOpen === true,
          onEvent,
        });
      ns[name] = op.device
        ? (deviceId: string, handler: (event: unknown) => void) => open(deviceId, handler)
        : (handler: (event: unknown) => void) => open(undefined, handler);
    } else {
      ns[name] = async (...values: unknown[]) => {
        const answer = await ctx.invoke(op.call, namedArgs(op.args, values));
        return op.pick ? member(answer, op.pick) : answer;
      };
    }
  }
  return ns as Record<keyof T & string, Operation>;
}

/** Host commands whose failure the caller sees as a neutral value. */
async function orElse<T>(ask: () => Promise<unknown>, neutral: T): Promise<T> {
  try {
    return (await ask()) as T;
  } catch {
    return neutral;
  }
}

type Listener<T> = (value: T) => void;

/** A feed being opened, with its stop at once: stopping before it is open tears it down when it opens. */
function stopAtOnce(opening: Promise<Teardown>, onError: () => void): () => void {
  let stopped = false;
  let teardown: Teardown | null = null;
  opening.then((t) => {
    if (stopped) void t().catch(() => {});
    else teardown = t;
  }, onError);
  return () => {
    stopped = true;
    if (teardown) void teardown().catch(() => {});
    teardown = null;
  };
}

function versionOf(document: unknown): number {
  const v = member(document, 'version');
  return typeof v === 'number' ? v : 0;
}

export function createApis(ctx: ApiContext) {
  const ns = <N extends keyof typeof apiTable>(name: N) => buildNamespace(apiTable[name], ctx);
  const host = ctx.host;
  const invoke = ctx.invoke;

  const devices = {
    ...ns('devices'),
    timerConfigure: (deviceId: string, settings: Args) => invoke('ipc_timer_configure', { deviceId, ...settings }),
    draftsList: (deviceId: string, options: { background?: boolean; offset?: number } = {}) =>
      invoke('ipc_device_drafts_list', {
        deviceId,
        ...(options.background === true ? { background: true } : {}),
        ...(options.offset !== undefined ? { offset: options.offset } : {}),
      }),
    draftGet: (deviceId: string, slug: string, options: { background?: boolean } = {}) =>
      invoke('ipc_device_draft_get', { deviceId, slug, ...(options.background === true ? { background: true } : {}) }),
    draftHead: (deviceId: string, slug: string, options: { background?: boolean } = {}) =>
      invoke('ipc_device_draft_head', { deviceId, slug, ...(options.background === true ? { background: true } : {}) }),
  };

  const keymap = {
    ...ns('keymap'),
    async set(deviceId: string, keymapDoc: unknown, expectedVersion: unknown) {
      let answer: unknown;
      try {
        answer = await invoke('ipc_keymap_set', { deviceId, keymap: keymapDoc, expectedVersion });
      } catch (error) {
        const conflict = errorCodeData(error, 'KEYMAP_VERSION_CONFLICT');
        if (conflict?.data !== undefined) throw new KeymapVersionConflictError(conflict.data);
        throw error;
      }
      if (member(answer, 'host_copy_saved') === false) {
        throw new KeymapPartlySavedError(member(answer, 'keymap'), member(answer, 'host_copy_pending') === true);
      }
      return member(answer, 'keymap');
    },
  };

  const wordometerFeed = (handler: (event: unknown) => void, deviceId?: string) =>
    subscribeStream({
      invoke,
      subscribe: ctx.subscribe,
      subscribeCmd: 'ipc_wordometer_subscribe',
      unsubscribeCmd: 'ipc_wordometer_unsubscribe',
      eventTopic: 'wordometer.event',
      ...(deviceId !== undefined ? { deviceId } : {}),
      onEvent: handler,
    });
  const wordometer = {
    ...ns('wordometer'),
    get: (deviceId?: string) => invoke('ipc_wordometer_get', deviceId !== undefined ? { deviceId } : undefined),
    reset: (deviceId?: string) => invoke('ipc_wordometer_reset', deviceId !== undefined ? { deviceId } : undefined),
    subscribe: wordometerFeed,
  };

  const firmware = {
    ...ns('firmware'),
    subscribeEvents: (handler: (event: unknown) => void) => ctx.subscribe('firmware.event', (params) => handler(params)),
    async update(
      deviceId: string,
      bundleBase64: string,
      onProgress: (event: unknown) => void,
      options: { allowActive?: boolean; force?: boolean } = {},
    ) {
      let subscriptionId: string | null = null;
      let answered = false;
      let finished = false;
      const kept: unknown[] = [];
      const pass = (event: unknown) => {
        if (finished || member(event, 'subscription_id') !== subscriptionId) return;
        const step = member(event, 'step');
        if (step === 'done' || step === 'failed') finished = true;
        onProgress(event);
      };
      const unlisten = await ctx.subscribe('firmware.event', (params) => {
        if (answered) pass(params);
        else kept.push(params);
      });
      let answer: unknown;
      try {
        answer = await invoke('ipc_firmware_update', {
          deviceId,
          bundleBase64,
          ...(options.allowActive !== undefined ? { allowActive: options.allowActive } : {}),
          ...(options.force !== undefined ? { force: options.force } : {}),
        });
      } catch (error) {
        unlisten();
        throw error;
      }
      const id = member(answer, 'subscription_id');
      subscriptionId = typeof id === 'string' ? id : null;
      answered = true;
      for (const event of kept.splice(0)) pass(event);
      const stopReconnect = ctx.client.onReconnect(() => {
        if (finished) return;
        finished = true;
        onProgress({ subscription_id: subscriptionId ?? '', device_id: deviceId, step: 'failed', message: firmwareConnectionLostMessage });
      });
      return () => {
        finished = true;
        stopReconnect();
        unlisten();
      };
    },
  };

  const catalog = {
    ...ns('catalog'),
    set: (bundleId: string, overrides: unknown, unbound: unknown = [], hidden?: unknown) =>
      invoke('catalog_set', { bundleId, overrides, unbound, ...(hidden !== undefined ? { hidden } : {}) }),
  };

  const developerModeApi = {
    getDeveloperMode: async () => member(await ctx.client.call('system.developerMode.get'), 'enabled') === true,
    setDeveloperMode: (enabled: boolean) => ctx.client.call('system.developerMode.set', { enabled }),
  };

  const debug = {
    ...ns('debug'),
    ...developerModeApi,
    // No service method writes a file: the shell writes into the path its save dialog answered,
    // and a browser preview downloads the text instead.
    writeNdjson: async (path: string, text: string): Promise<unknown> => {
      if (host.isShell()) return host.invoke('write_chosen_file', { path, text });
      downloadText(path, text);
      return null;
    },
  };

  const diagnostics = {
    tailServiceLogs: (params?: Args) => invoke('ipc_diagnostics_logs_tail', params ?? {}),
    tailAppLogs: (maxLines?: number) =>
      orElse(() => host.invoke('ui_logs_tail', maxLines !== undefined ? { maxLines } : undefined), [] as unknown[]),
    hostOs: () => orElse(() => host.invoke('host_os'), null),
    installId: () => orElse(() => host.invoke('get_install_id'), null),
  };

  const liveFrameSource = (handler: (frame: unknown) => void): (() => void) =>
    stopAtOnce((debug.subscribeFrames as Operation)(handler), () => {});

  // The preferences document, followed once however many listeners watch it.
  const preferenceListeners = new ListenerSet<unknown>();
  let latestPreferences: { value: unknown } | null = null;
  const preferencesFollower = new DocumentFollower<unknown>(
    (push) =>
      subscribeStream({
        invoke,
        subscribe: ctx.subscribe,
        subscribeCmd: 'ipc_preferences_subscribe',
        unsubscribeCmd: 'ipc_preferences_unsubscribe',
        eventTopic: 'preferences.event',
        onEvent: push,
      }),
    (document) => {
      const value = member(document, 'value');
      latestPreferences = { value };
      preferenceListeners.notify(value);
    },
    {
      onReset: () => {
        latestPreferences = null;
      },
      onError: (error) => console.warn("preferences: could not follow the daemon's document", error),
    },
  );
  const preferencesApi = {
    ...ns('preferencesApi'),
    set: (patch: Args) => invoke('ipc_preferences_set', patch),
    watch(listener: Listener<unknown>): () => void {
      const remove = preferenceListeners.add(listener);
      if (latestPreferences) listener(latestPreferences.value);
      const release = preferencesFollower.acquire();
      return () => {
        remove();
        release();
      };
    },
  };

  const storage = ctx.storage === undefined ? (typeof localStorage !== 'undefined' ? localStorage : null) : ctx.storage;

  /** One member of the preferences document: the whole value is written as that member only. */
  function preferenceMemberSource<T>(field: string, normalise: (raw: unknown) => T) {
    const write = (value: T | Partial<T>) => preferencesApi.set({ [field]: value });
    return {
      get: async () => normalise(member(member(await preferencesApi.get(), 'value'), field)),
      set: write,
      patch: write,
      subscribe: (listener: Listener<T>) => preferencesApi.watch((doc) => listener(normalise(member(doc, field)))),
    };
  }

  /** The browser preview keeps each settings group in one local-storage key. */
  function localSettingsSource<T>(key: string, fallback: T, normalise: (raw: unknown) => T) {
    return {
      get: async () => {
        try {
          const text = storage?.getItem(key);
          return text == null || text === '' ? fallback : normalise(JSON.parse(text));
        } catch {
          return fallback;
        }
      },
      set: async (value: T) => {
        try {
          storage?.setItem(key, JSON.stringify(normalise(value)));
        } catch {
          // storage full or refused: the choice lasts for this page only
        }
      },
    };
  }

  /** One field of the preferences document in the shell; the web view's storage outside it. */
  function preferenceField<T>(field: string, localKey: string, fallback: T, normalise: (raw: unknown) => T) {
    return host.isShell() ? preferenceMemberSource(field, normalise) : localSettingsSource(localKey, fallback, normalise);
  }

  const telemetry = {
    disclosure: () => host.invoke('telemetry_disclosure'),
    ...preferenceField<TelemetrySettings>('telemetry', 'telemetry:consent', TELEMETRY_FALLBACK, normalizeTelemetry),
  };
  const typingSpeedApi = {
    setMenuBarWpm: (wpm: number | null) => (host.isShell() ? host.invoke('set_menu_bar_wpm', { wpm }) : Promise.resolve(null)),
    ...preferenceField<TypingSpeedSettings>('typing_speed', 'typing-speed:settings', TYPING_SPEED_FALLBACK, normalizeTypingSpeed),
  };
  const typingTestSettingsApi = preferenceField<TypingTestSettings>(
    'typing_test',
    'typing-test:settings',
    TYPING_TEST_FALLBACK,
    normalizeTypingTest,
  );
  // The theme is mirrored in local storage in the shell too, so the next page load paints right
  // at once; the mirror is written before the service is asked to change.
  const localStore = storage as Storage | null;
  const themeApi = host.isShell()
    ? {
        get: async () => {
          const theme = normaliseTheme(member(member(await preferencesApi.get(), 'value'), 'theme'));
          writeStoredTheme(theme, localStore);
          return theme;
        },
        set: (theme: ThemePreference) => {
          writeStoredTheme(normaliseTheme(theme), localStore);
          return preferencesApi.set({ theme: normaliseTheme(theme) });
        },
        subscribe: (listener: Listener<ThemePreference>) =>
          preferencesApi.watch((doc) => listener(normaliseTheme(member(doc, 'theme')))),
      }
    : {
        get: async () => readStoredTheme(localStore),
        set: async (theme: ThemePreference) => writeStoredTheme(normaliseTheme(theme), localStore),
      };

  const shareApi = {
    writeImage: (stem: string, pngBase64: string, destination: 'cache' | 'downloads') =>
      host.invoke('write_share_image', { stem, pngBase64, destination }),
    shareFile: (path: string, title?: string) => host.invoke('show_share_sheet', { path, title: title ?? '' }),
  };

  const hotkeysApi = {
    get: () => host.invoke('hotkeys_get'),
    set: (actionId: string, accelerator: string) => host.invoke('hotkeys_set', { actionId, accelerator }),
    reset: () => host.invoke('hotkeys_reset'),
    subscribe: (handler: (statusList: unknown) => void) => ctx.listenHostEvent('hotkeys://status', handler),
  };

  const surfaceMainWindow = () => host.invoke('surface_main_window');

  // The active keyboard: the service's document plus a local choice shown until it is settled.
  const activeKeyboardApi = ns('activeKeyboardApi');
  const activeKeyboardFollower = (() => {
    let document: unknown = null;
    let choice: { n: number; deviceId: string } | null = null;
    let counter = 0;
    let snapshot = { chosen: null as unknown, active: null as unknown };
    const listeners = new ListenerSet();
    const refresh = () => {
      const value = member(document, 'value');
      const next = { chosen: choice ? choice.deviceId : (member(value, 'chosen') ?? null), active: member(value, 'active') ?? null };
      if (next.chosen === snapshot.chosen && next.active === snapshot.active) return;
      snapshot = next;
      listeners.notify();
    };
    const applyNewer = (answer: unknown) => {
      if (versionOf(answer) > versionOf(document)) document = answer;
    };
    return {
      getSnapshot: () => snapshot,
      subscribe: (listener: () => void) => listeners.add(listener),
      follow: (): (() => void) =>
        stopAtOnce(
          (activeKeyboardApi.subscribe as Operation)((doc: unknown) => {
            document = doc;
            refresh();
          }),
          () => console.warn('active keyboard: could not follow the daemon’s choice'),
        ),
      async choose(deviceId: string): Promise<void> {
        const mine = { n: ++counter, deviceId };
        choice = mine;
        refresh();
        try {
          applyNewer(await (activeKeyboardApi.set as Operation)(deviceId));
        } catch {
          console.warn('active keyboard: the choice wasn’t taken');
          try {
            applyNewer(await (activeKeyboardApi.get as Operation)());
          } catch {
            // the feed will bring the service's document
          }
        } finally {
          if (choice === mine) choice = null;
          refresh();
        }
      },
    };
  })();

  const knownDevicesApi = {
    ...ns('knownDevicesApi'),
    declareTallowmere: () => invoke('ipc_devices_known_declare', { family: 'tallowmere' }),
  };
  const knownDevicesFollower = (() => {
    let version = 0;
    let tallowmere: boolean | null = null;
    const listeners = new ListenerSet<boolean | null>();
    const apply = (document: unknown) => {
      version = versionOf(document);
      const flag = member(member(document, 'value'), 'tallowmere');
      const next = typeof flag === 'boolean' ? flag : null;
      if (next === tallowmere) return;
      tallowmere = next;
      listeners.notify(next);
    };
    const follower = new DocumentFollower<unknown>(
      (push) => (knownDevicesApi.subscribe as Operation)(push),
      apply,
      {
        onReset: () => {
          version = 0;
        },
        onError: (error) => console.warn('known devices: could not follow the daemon’s document', error),
      },
    );
    return {
      tallowmere: () => tallowmere,
      version: () => version,
      subscribe: (listener: Listener<boolean | null>) => listeners.add(listener),
      follow: () => follower.acquire(),
      async declareTallowmere() {
        const answer = await knownDevicesApi.declareTallowmere();
        if (versionOf(answer) > version) apply(answer);
        return answer;
      },
    };
  })();

  const outdatedDevicesApi = {
    ...ns('outdatedDevicesApi'),
    follower: (() => {
      let made: ReturnType<typeof makeOutdatedFollower> | null = null;
      return () => (made ??= makeOutdatedFollower());
    })(),
  };
  function makeOutdatedFollower() {
    let units: readonly unknown[] = [];
    const listeners = new ListenerSet();
    const tell = () => listeners.notify();
    const follower = new DocumentFollower<unknown>(
      (push) => (outdatedDevicesApi.subscribe as Operation)(push),
      (document) => {
        const list = member(member(document, 'value'), 'units') ?? member(document, 'units');
        units = Array.isArray(list) ? list : [];
        tell();
      },
      {
        onReset: () => {
          units = [];
          tell();
        },
        onError: () => console.warn('outdated devices: could not follow the daemon’s document'),
      },
    );
    return {
      getSnapshot: () => units,
      subscribe: (listener: () => void) => listeners.add(listener),
      acquire: () => follower.acquire(),
      close: () => follower.close(),
    };
  }

  const cloudAuthApi = {
    ...ns('cloudAuthApi'),
    signOut: async () => {
      await invoke('ipc_sendrel_auth_sign_out');
    },
    startBrowserSignIn: (redirect: string = 'auto') => invoke('ipc_sendrel_auth_sign_in_browser', { mode: 'browser', redirect }),
    completeSignIn: (redirectUrl: string) => invoke('ipc_sendrel_auth_sign_in_complete', { redirectUrl }),
    cancelSignIn: (state?: string) => invoke('ipc_sendrel_auth_sign_in_cancel', state !== undefined ? { state } : {}),
    createAccount: async (email: string) => {
      await invoke('ipc_sendrel_auth_create_account', { email });
    },
  };
  const cloudSyncApi = ns('cloudSyncApi');
  // Calls the callback whenever the service connection is not "connected".
  const watchConnection = (callback: Listener<DaemonStatus>) =>
    ctx.onDaemonStatus((status) => {
      if (status.kind !== 'connected') callback(status);
    });
  const cloudReplicaApi = { ...ns('cloudReplicaApi'), watchConnection };
  const cloudNotificationsApi = { ...ns('cloudNotificationsApi'), watchConnection };
  const cloudHttpTransport = (request: Args) => invoke('ipc_sendrel_http_request', request);

  // Bench-power and factory tools: parameters go exactly as written, absent values as null.
  const orNull = (v: unknown) => (v === undefined ? null : v);
  const power = (method: string) => (args?: Args) => invoke(method, args);
  const powerApi = {
    enabled: () => host.invoke('bench_power_enabled'),
    instrumentsList: () => invoke('power.instruments.list'),
    setRole: (serial: string, role: string) => power('power.instrument.setRole')({ serial, role }),
    monitorStart: (serial?: string | null) => power('power.monitor.start')({ serial: orNull(serial) }),
    monitorStop: (serial?: string | null) => power('power.monitor.stop')({ serial: orNull(serial) }),
    captureStart: (request: Args) => power('power.capture.start')(request),
    captureStop: (captureId: string) => power('power.capture.stop')({ captureId }),
    captureDelete: (sessionId: string, captureId: string) => power('power.capture.delete')({ sessionId, captureId }),
    captureRename: (sessionId: string, captureId: string, label: string) =>
      power('power.capture.rename')({ sessionId, captureId, label }),
    sessionRename: (sessionId: string, name: string) => power('power.session.rename')({ sessionId, name }),
    sessionList: (limit?: number | null) => power('power.session.list')({ limit: orNull(limit) }),
    sessionGet: (sessionId: string) => power('power.session.get')({ sessionId }),
    batteryLifeSet: (sessionId: string, inputs: unknown) => power('power.batteryLife.set')({ sessionId, inputs }),
    fixtureRun: (request: Args) => power('power.fixture.run')(request),
    reviewWindow: (request: Args) => power('power.review.window')(request),
    subscribeStream: (handler: (event: unknown) => void) => ctx.subscribe('power.stream', (p) => handler(p)),
    subscribeCaptureComplete: (handler: (event: unknown) => void) => ctx.subscribe('power.capture.complete', (p) => handler(p)),
  };

  const factory = (key: string, names: readonly string[]) => (...values: unknown[]) =>
    invoke(key, Object.fromEntries(names.map((n, i) => [n, orNull(values[i])])));
  const factoryApi = {
    enabled: () => host.invoke('factory_mode_enabled'),
    probeList: () => invoke('ipc_factory_probe_list'),
    targetIdentify: factory('ipc_factory_target_identify', ['chip', 'probeSerial']),
    recordsList: factory('ipc_factory_records_list', ['limit']),
    recordsListFiltered: factory('ipc_factory_records_list', ['limit', 'serial', 'disposition', 'from', 'to']),
    exportSummary: factory('ipc_factory_records_export_summary', ['serial', 'disposition', 'from', 'to']),
    burn: factory('ipc_factory_burn', ['chip', 'imagePath', 'format', 'allowErase', 'probeSerial']),
    verify: factory('ipc_factory_verify', ['serial', 'expectedVersion', 'expectedGitSha']),
    shipState: factory('ipc_factory_ship_state', ['serial']),
    wizardStart: factory('ipc_factory_wizard_start', ['serial']),
    wizardStep: factory('ipc_factory_wizard_step', ['runId', 'step']),
    wizardShip: factory('ipc_factory_wizard_ship', ['runId']),
    wizardFinish: factory('ipc_factory_wizard_finish', ['runId', 'shipOperatorConfirmed']),
    settingsGet: () => invoke('ipc_factory_settings_get'),
    settingsSet: factory('ipc_factory_settings_set', ['settings']),
    syncStatus: () => invoke('ipc_factory_sync_status'),
    syncSetKey: factory('ipc_factory_sync_set_key', ['key']),
  };

  const apis = {
    devices,
    bluetooth: null,
    telemetry,
    catalog,
    debug,
    diagnostics,
    rollback: ns('rollback'),
    keymap,
    keycaps: ns('keycaps'),
    usbDrive: ns('usbDrive'),
    slots: ns('slots'),
    focus: ns('focus'),
    wordometer,
    documents: ns('documents'),
    firmware,
    system: ns('system'),
    apps: ns('apps'),
    macros: ns('macros'),
    liveFrameSource,
  };

  return {
    apis,
    hotkeysApi,
    surfaceMainWindow,
    preferencesApi,
    preferenceField,
    typingTestSettingsApi,
    typingSpeedApi,
    themeApi,
    shareApi,
    developerModeApi,
    activeKeyboardApi,
    activeKeyboardFollower,
    knownDevicesApi,
    knownDevicesFollower,
    outdatedDevicesApi,
    usbAccessApi: ns('usbAccessApi'),
    cloudAuthApi,
    cloudSyncApi,
    cloudReplicaApi,
    cloudNotificationsApi,
    cloudHttpTransport,
    factoryApi,
    powerApi,
  };
}

export type ApiLayer = ReturnType<typeof createApis>;
