// Command keys, the names the pages use for service methods. Most keys follow one rule from the
// method's name; the registry supplies the names, and the two tables below hold the keys that
// depart from the rule and the methods that have no key at all.
import { methodAccess } from './generated/registry';

/** `ipc_` and the method with "." as "_" and each capital as "_" and its lower case. */
export function ruleKey(method: string): string {
  return `ipc_${method.replace(/\./g, '_').replace(/[A-Z]/g, (c) => `_${c.toLowerCase()}`)}`;
}

/** Keys that do not follow the rule, with the method each serves. */
export const keyExceptions: Readonly<Record<string, string>> = Object.freeze({
  ipc_device_draft_get: 'device.drafts.get',
  ipc_device_draft_head: 'device.drafts.head',
  ipc_device_draft_put: 'device.drafts.put',
  ipc_device_draft_archive: 'device.drafts.archive',
  ipc_device_draft_shred: 'device.drafts.shred',
  ipc_device_draft_open: 'device.drafts.open',
  ipc_device_draft_progress_subscribe: 'device.drafts.progress.subscribe',
  ipc_device_draft_progress_unsubscribe: 'device.drafts.progress.unsubscribe',
  ipc_slots_list: 'device.slots.list',
  ipc_slots_activate: 'device.slots.activate',
  ipc_slots_set_profile: 'device.slots.setProfile',
  ipc_slots_rename: 'device.slots.rename',
  ipc_slots_unpair: 'device.slots.unpair',
  ipc_slots_subscribe: 'device.slots.subscribe',
  ipc_slots_unsubscribe: 'device.slots.unsubscribe',
  ipc_slots_pair: 'device.slots.pair',
  ipc_rollback_list: 'device.rollback.list',
  ipc_rollback_restore: 'device.rollback.restore',
  ipc_documents_active_get: 'documents.activeDocument.get',
  ipc_documents_active_subscribe: 'documents.activeDocument.subscribe',
  ipc_documents_active_unsubscribe: 'documents.activeDocument.unsubscribe',
  ipc_accessibility_status: 'system.accessibility.status',
  ipc_accessibility_subscribe: 'system.accessibility.subscribe',
  ipc_accessibility_unsubscribe: 'system.accessibility.unsubscribe',
  ipc_toast_subscribe: 'system.toast.subscribe',
  ipc_toast_unsubscribe: 'system.toast.unsubscribe',
  ipc_sendrel_auth_sign_in_browser: 'sendrel.auth.signIn',
  ipc_firmware_critical_subscribe: 'firmware.criticalUpdate.subscribe',
  catalog_list: 'catalog.list',
  catalog_get_app: 'catalog.getApp',
  catalog_set: 'catalog.set',
  macros_run: 'macros.run',
});

/**
 * Registry methods without a key: the bench-power methods (called by their own names), the
 * client's own handshake and keepalive, the tray and shortcut toggles, direct calls on the
 * client, the host's safe-shutdown method, and methods no page calls.
 */
export const methodsWithoutKey: ReadonlySet<string> = new Set([
  'power.batteryLife.set',
  'power.capture.delete',
  'power.capture.rename',
  'power.capture.start',
  'power.capture.stop',
  'power.fixture.run',
  'power.instrument.setRole',
  'power.instruments.list',
  'power.monitor.start',
  'power.monitor.stop',
  'power.review.window',
  'power.session.get',
  'power.session.list',
  'power.session.rename',
  'system.handshake',
  'system.version',
  'timer.toggle',
  'wordometer.toggle',
  'focus.toggleProfile',
  'system.developerMode.get',
  'system.developerMode.set',
  'system.inputActivity.get',
  'system.prepareForLifecycle',
  'devices.known.get',
  'devices.outdated.get',
  'devices.usbAccess.get',
  'focus.endSession',
  'layerRules.get',
  'layerRules.set',
  'layerRules.subscribe',
  'layerRules.unsubscribe',
  'sendrel.auth.accessToken',
  'sendrel.auth.setSession',
  'sendrel.auth.signIn.finish',
  'sendrel.auth.signIn.password',
  'system.capabilities',
  'system.clientTokens.issue',
  'system.clientTokens.list',
  'system.clientTokens.revoke',
  'system.toast.show',
]);

function buildCommandMap(): Readonly<Record<string, string>> {
  const excepted = new Set(Object.values(keyExceptions));
  const map: Record<string, string> = {};
  for (const method of Object.keys(methodAccess)) {
    if (methodsWithoutKey.has(method) || excepted.has(method)) continue;
    map[ruleKey(method)] = method;
  }
  return Object.freeze({ ...map, ...keyExceptions });
}

/** Command key to service method. */
export const commandToMethod = buildCommandMap();

export function methodForKey(key: string): string | null {
  return Object.hasOwn(commandToMethod, key) ? (commandToMethod[key] as string) : null;
}
