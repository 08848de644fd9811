// The daemon-client layer: what the rest of the page imports.
export * from './page';
export { DaemonClient, type DaemonClientOptions, type Endpoint, type NotificationHandler } from './client';
export { buildUrl, redactToken } from './address';
export {
  CallTimeoutError,
  RpcError,
  TransportError,
  daemonErrorCodes,
  errorCodeData,
  errorCodeName,
  type DaemonErrorName,
} from './errors';
export { recentFailureLimit, type CallFailure } from './failures';
export { disconnectReasons, type DaemonStatus } from './status';
export { commandToMethod } from './command-map';
export { DocumentFollower, snakeCaseKeys, subscribeStream, type StreamOptions, type Teardown } from './adapters';
export {
  KeymapPartlySavedError,
  KeymapVersionConflictError,
  keymapFromError,
  type ApiLayer,
  type Operation,
} from './apis';
export {
  UI_BUILD_ID,
  UI_VERSION,
  buildMismatch,
  hostFailureOutcome,
  focusBusyMessage,
  hotkeyActionIds,
  isFocusActivationBusy,
  trayActionIds,
  type RepairOutcome,
  type StartupFailure,
} from './instance';
export { SharedDeviceStreams } from './shared-device-stream';
export { DaemonLink, activeDeviceOf, type KeyboardChoice, type LinkView } from './daemon-link';
export {
  ServiceHealth,
  initialHealthView,
  serviceHealthTimings,
  systemClock,
  type DataFreshness,
  type HealthClock,
  type HealthView,
} from './health';
export { FIRMWARE_UPDATE_IN_FLIGHT_MESSAGE, FirmwareUpdateInFlightError, restartForPermissionCheckWith, type PermissionCheckDeps } from './service-control';
export { hasCapability, listsCapability, type CapabilityRecord } from './capabilities';
export { buildGate, useBuildGate, type BuildGate } from './build-gates';
export { useServiceSubscription, type SubscriptionStart } from './use-service-subscription';
