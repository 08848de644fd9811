// The daemon layer of this page: one client, its status store and host hooks, the adapters and
// the API objects, all made when the script loads.
import { CommandGates, makeInvokeCommand, makeListenHostEvent, makeSubscribeTopic } from './adapters';
import { createApis } from './apis';
import { buildGate } from './build-gates';
import { DaemonLink } from './daemon-link';
import { bridgeHostPort } from './host-port';
import { createDaemonInstance } from './instance';
import { restartForPermissionCheckWith } from './service-control';
import { SharedDeviceStreams, type DeviceStreamOpen } from './shared-device-stream';

const pagePath = typeof window !== 'undefined' ? window.location.pathname : '/';

export const daemon = createDaemonInstance({ host: bridgeHostPort, pagePath });
export const daemonClient = daemon.client;

const gates = new CommandGates();
export const enableFactoryCommands = gates.enableFactoryCommands;
export const enableBenchPowerCommands = gates.enableBenchPowerCommands;
export const openFactoryGate = enableFactoryCommands;
export const openPowerGate = enableBenchPowerCommands;

export const invokeCommand = makeInvokeCommand(daemonClient, gates);
export const subscribeTopic = makeSubscribeTopic(daemonClient);
export const listenHostEvent = makeListenHostEvent(bridgeHostPort.listen);

export const startDaemonClient = daemon.startDaemonClient;
export const onDaemonStatus = daemon.onDaemonStatus;
export const currentDaemonStatus = daemon.currentStatus;
export const repairService = daemon.repairService;
export const restartService = daemon.restartService;
export const repairBackgroundService = daemon.repairService;
export const restartBackgroundService = daemon.restartService;
export const subscribeDaemonStatus = daemon.onDaemonStatus;
export const fetchStartupFailure = daemon.fetchStartupFailure;
export const openLoginItems = daemon.openLoginItems;
export const recentCallFailures = daemon.recentCallFailures;
export const listenTrayActions = daemon.listenTrayActions;
export const listenHotkeyActions = daemon.listenHotkeyActions;
export const setFirmwareUpdatesInFlight = daemon.setFirmwareUpdatesInFlight;

export const layer = createApis({
  invoke: invokeCommand,
  subscribe: subscribeTopic,
  client: daemonClient,
  host: bridgeHostPort,
  listenHostEvent,
  onDaemonStatus,
});

export const {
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
  usbAccessApi,
  cloudAuthApi,
  cloudSyncApi,
  cloudReplicaApi,
  cloudNotificationsApi,
  cloudHttpTransport,
  factoryApi,
  powerApi,
} = layer;

/** A view's frame subscription: answers its stop at once and subscribes in the background. */
export const subscribeDebugFrames = apis.liveFrameSource;

/** Asked once per page load; a true answer opens the factory (or bench-power) operations. */
export const factoryBuild = buildGate(() => factoryApi.enabled(), enableFactoryCommands);
export const benchPowerBuild = buildGate(() => powerApi.enabled(), enableBenchPowerCommands);

const deviceStreams: Record<string, DeviceStreamOpen> = {
  'device.keyPresses': (id, on) => apis.devices.subscribeKeyPresses(id, on),
  'device.keycodes': (id, on) => apis.devices.subscribeKeycodes(id, on),
  'device.keyswitch': (id, on) => apis.devices.subscribeKeyswitch(id, on),
  'device.auxButton': (id, on) => apis.devices.subscribeAuxButtons(id, on),
};

export const sharedDeviceStream = new SharedDeviceStreams(deviceStreams);

let link: DaemonLink | null = null;

/** This page's side of the service connection, made on first use. */
export function daemonLink(): DaemonLink {
  link ??= new DaemonLink(daemon, layer, bridgeHostPort.isShell);
  return link;
}

/** Restarts the service so that it reads the accessibility permission again, and answers it. */
export function restartForPermissionCheck(): Promise<unknown> {
  return restartForPermissionCheckWith({
    host: bridgeHostPort,
    firmwareUpdateInFlight: daemon.firmwareUpdateInFlight,
    accessibilityStatus: () => apis.system.accessibilityStatus(),
  });
}
