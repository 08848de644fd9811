import { describe, expect, it, vi } from 'vitest';
import { CommandGates, makeInvokeCommand, makeListenHostEvent, makeSubscribeTopic } from './adapters';
import { createApis, KeymapPartlySavedError, KeymapVersionConflictError, keymapFromError, type Operation } from './apis';
import { RpcError } from './errors';
import type { HostPort } from './host-port';
import type { DaemonStatus } from './status';
import { scriptedPort } from './test-port';

type Answer = (params: unknown) => unknown;

function harness(options: { answers?: Record<string, Answer>; host?: Record<string, Answer>; shell?: boolean } = {}) {
  const sent: { method: string; params: unknown }[] = [];
  let subs = 0;
  const service = scriptedPort(async (method, params) => {
    sent.push({ method, params });
    const answer = options.answers?.[method];
    if (answer) return answer(params);
    if (method.endsWith('.subscribe')) return { subscription_id: `sub-${++subs}` };
    return { answered: method };
  });
  const client = service.port;
  const hostCalls: [string, unknown][] = [];
  const hostListeners = new Map<string, (e: { payload: unknown }) => void>();
  const host: HostPort = {
    async invoke(command, args) {
      hostCalls.push([command, args]);
      const answer = options.host?.[command];
      return answer ? answer(args) : { host: command };
    },
    async listen(event, handler) {
      hostListeners.set(event, handler);
      return () => hostListeners.delete(event);
    },
    isShell: () => options.shell ?? true,
  };
  const gates = new CommandGates();
  gates.enableFactoryCommands();
  gates.enableBenchPowerCommands();
  const statusListeners = new Set<(s: DaemonStatus) => void>();
  const storage = new Map<string, string>();
  const layer = createApis({
    invoke: makeInvokeCommand(client, gates),
    subscribe: makeSubscribeTopic(client),
    client,
    host,
    listenHostEvent: makeListenHostEvent(host.listen),
    onDaemonStatus: (l) => {
      statusListeners.add(l);
      l({ kind: 'disconnected', reason: 'starting' });
      return () => statusListeners.delete(l);
    },
    storage: { getItem: (k) => storage.get(k) ?? null, setItem: (k, v) => void storage.set(k, v) },
  });
  return {
    layer,
    sent,
    hostCalls,
    storage,
    notify: service.emit,
    reconnect: service.reconnect,
    hostEmit: (event: string, payload: unknown) => hostListeners.get(event)?.({ payload }),
    status: (s: DaemonStatus) => [...statusListeners].forEach((l) => l(s)),
  };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

function op(layer: ReturnType<typeof createApis>, object: string, name: string): Operation {
  const container = (layer.apis as Record<string, unknown>)[object] ?? (layer as Record<string, unknown>)[object];
  const fn = (container as Record<string, Operation>)[name];
  if (typeof fn !== 'function') throw new Error(`${object}.${name} is missing`);
  return fn;
}

const D = 'kb-1';
// object, operation, arguments, service method, parameters on the wire
const serviceCalls: [string, string, unknown[], string, unknown][] = [
  ['devices', 'list', [], 'devices.list', undefined],
  ['devices', 'rescan', [], 'devices.rescan', undefined],
  ['devices', 'forget', [D], 'device.forget', { device_id: D }],
  ['devices', 'storageStats', [D], 'device.storageStats', { device_id: D }],
  ['devices', 'limits', [D], 'device.limits', { device_id: D }],
  ['devices', 'bleRadioStatus', [D], 'device.bleRadioStatus', { device_id: D }],
  ['devices', 'timer', [D], 'device.timer', { device_id: D }],
  ['devices', 'power', [D], 'device.power', { device_id: D }],
  ['devices', 'diag', [D], 'device.diag', { device_id: D }],
  ['devices', 'timerStart', [D], 'timer.start', { device_id: D }],
  ['devices', 'timerPause', [D], 'timer.pause', { device_id: D }],
  ['devices', 'timerReset', [D], 'timer.reset', { device_id: D }],
  ['devices', 'timerRehome', [D], 'timer.rehome', { device_id: D }],
  ['devices', 'timerConfigure', [D, { durationS: 60, mode: 'down' }], 'timer.configure', { device_id: D, duration_s: 60, mode: 'down' }],
  ['devices', 'ledSetAll', [D, 1, 2, 3], 'device.led.setAll', { device_id: D, h: 1, s: 2, v: 3 }],
  ['devices', 'ledSet', [D, 4, 5, 1, 2, 3], 'device.led.set', { device_id: D, row: 4, col: 5, h: 1, s: 2, v: 3 }],
  ['devices', 'drumLedSetAll', [D, 0, 1, 2, 3], 'device.drumLed.setAll', { device_id: D, drum: 0, h: 1, s: 2, v: 3 }],
  ['devices', 'drumMotorHealth', [D], 'device.drumMotor.health', { device_id: D }],
  ['devices', 'drumMotorEncoder', [D], 'device.drumMotor.encoder', { device_id: D }],
  ['devices', 'drumMotorHalt', [D], 'device.drumMotor.halt', { device_id: D }],
  ['devices', 'drumMotorDisplay', [D, 'spin'], 'device.drumMotor.display', { device_id: D, command: 'spin' }],
  ['devices', 'drumMotorJog', [D, 1, -20], 'device.drumMotor.jog', { device_id: D, drum: 1, ticks: -20 }],
  ['devices', 'powerConfigGet', [D], 'device.powerConfig.get', { device_id: D }],
  ['devices', 'powerConfigSet', [D, { sleepAfterS: 5 }], 'device.powerConfig.set', { device_id: D, config: { sleepAfterS: 5 } }],
  ['devices', 'deviceSettingsGet', [D], 'device.settings.get', { device_id: D }],
  ['devices', 'deviceSettingsSet', [D, { a: 1 }], 'device.settings.set', { device_id: D, settings: { a: 1 } }],
  ['devices', 'deviceStatsGet', [D], 'device.stats.get', { device_id: D }],
  ['devices', 'deviceStateGet', [D], 'device.state.get', { device_id: D }],
  ['devices', 'deviceIdentityGet', [D], 'device.identity.get', { device_id: D }],
  ['devices', 'deviceConfigGet', [D], 'device.config.get', { device_id: D }],
  ['devices', 'deviceConfigSet', [D, 'f', 1], 'device.config.set', { device_id: D, field: 'f', value: 1 }],
  ['devices', 'deviceAccountMatch', [D, 'a@b.c'], 'device.account.match', { device_id: D, email: 'a@b.c' }],
  ['devices', 'hostAccountSet', ['a@b.c'], 'host.account.set', { email: 'a@b.c' }],
  ['devices', 'draftsList', [D], 'device.drafts.list', { device_id: D }],
  ['devices', 'draftsList', [D, { background: true, offset: 20 }], 'device.drafts.list', { device_id: D, background: true, offset: 20 }],
  ['devices', 'draftsList', [D, { background: false, offset: 0 }], 'device.drafts.list', { device_id: D, offset: 0 }],
  ['devices', 'draftGet', [D, 's1'], 'device.drafts.get', { device_id: D, slug: 's1' }],
  ['devices', 'draftGet', [D, 's1', { background: true }], 'device.drafts.get', { device_id: D, slug: 's1', background: true }],
  ['devices', 'draftHead', [D, 's1', { background: false }], 'device.drafts.head', { device_id: D, slug: 's1' }],
  ['devices', 'draftPut', [D, { slugName: 'x' }], 'device.drafts.put', { device_id: D, draft: { slugName: 'x' } }],
  ['devices', 'draftArchive', [D, 's1'], 'device.drafts.archive', { device_id: D, slug: 's1' }],
  ['devices', 'draftShred', [D, 's1'], 'device.drafts.shred', { device_id: D, slug: 's1' }],
  ['devices', 'draftOpen', [D, 's1'], 'device.drafts.open', { device_id: D, slug: 's1' }],
  ['devices', 'pairBegin', [D], 'device.pair.begin', { device_id: D }],
  ['devices', 'pairPoll', [D], 'device.pair.poll', { device_id: D }],
  ['devices', 'pairCancel', [D], 'device.pair.cancel', { device_id: D }],
  ['devices', 'bondForget', [D], 'device.bond.forget', { device_id: D }],
  ['devices', 'drumColorsGet', [D], 'device.drumColors.get', { device_id: D }],
  ['devices', 'drumColorsSet', [D, 'idle', '#fff'], 'device.drumColors.set', { device_id: D, state: 'idle', color: '#fff' }],
  ['devices', 'offlineUpdateStatus', [D], 'device.offlineUpdate.status', { device_id: D }],
  ['devices', 'offlineUpdateCheck', [D], 'device.offlineUpdate.check', { device_id: D }],
  ['devices', 'offlineUpdateStart', [D], 'device.offlineUpdate.start', { device_id: D }],
  ['devices', 'offlineUpdateCancel', [D], 'device.offlineUpdate.cancel', { device_id: D }],
  ['slots', 'list', [D], 'device.slots.list', { device_id: D }],
  ['slots', 'activate', [D, 2], 'device.slots.activate', { device_id: D, slot_index: 2 }],
  ['slots', 'unpair', [D, 2], 'device.slots.unpair', { device_id: D, slot_index: 2 }],
  ['slots', 'pair', [D, 2], 'device.slots.pair', { device_id: D, slot_index: 2 }],
  ['slots', 'setProfile', [D, 2, 'mac'], 'device.slots.setProfile', { device_id: D, slot_index: 2, os_profile: 'mac' }],
  ['slots', 'rename', [D, 2, 'desk'], 'device.slots.rename', { device_id: D, slot_index: 2, host_name: 'desk' }],
  ['keycaps', 'get', [D], 'device.keycaps.get', { device_id: D }],
  ['keycaps', 'set', [D, 'dark'], 'device.keycaps.set', { device_id: D, profile: 'dark' }],
  ['usbDrive', 'set', [D, true], 'device.usbDrive.set', { device_id: D, shown: true }],
  ['rollback', 'list', [D], 'device.rollback.list', { device_id: D }],
  ['rollback', 'restore', [D, 17], 'device.rollback.restore', { device_id: D, timestamp_ms: 17 }],
  ['keymap', 'reviewImport', [{ layerCount: 1 }], 'keymap.reviewImport', { keymap: { layerCount: 1 } }],
  ['focus', 'list', [], 'focus.list', undefined],
  ['focus', 'restoreDefaults', [], 'focus.restoreDefaults', undefined],
  ['focus', 'toggle', [], 'focus.toggle', undefined],
  ['focus', 'get', ['p1'], 'focus.get', { id: 'p1' }],
  ['focus', 'duplicate', ['p1'], 'focus.duplicate', { id: 'p1' }],
  ['focus', 'delete', ['p1'], 'focus.delete', { id: 'p1' }],
  ['focus', 'activate', ['p1'], 'focus.activate', { id: 'p1' }],
  ['focus', 'create', ['Deep', ['mute']], 'focus.create', { name: 'Deep', effects: ['mute'] }],
  ['focus', 'update', ['p1', { name: 'x' }], 'focus.update', { id: 'p1', profile: { name: 'x' } }],
  ['wordometer', 'get', [], 'wordometer.get', undefined],
  ['wordometer', 'get', [D], 'wordometer.get', { device_id: D }],
  ['wordometer', 'reset', [], 'wordometer.reset', undefined],
  ['wordometer', 'reset', [D], 'wordometer.reset', { device_id: D }],
  ['wordometer', 'setEnabled', [true, D], 'wordometer.setEnabled', { enabled: true, device_id: D }],
  ['documents', 'getActive', [], 'documents.activeDocument.get', undefined],
  ['firmware', 'checkForUpdate', [D], 'firmware.checkForUpdate', { device_id: D }],
  ['firmware', 'preflightStatus', [D], 'firmware.preflightStatus', { device_id: D }],
  ['firmware', 'activeInstall', [D], 'firmware.activeInstall', { device_id: D }],
  ['firmware', 'channelGet', [D], 'firmware.channel.get', { device_id: D }],
  ['firmware', 'channelSet', [D, 'beta'], 'firmware.channel.set', { device_id: D, channel: 'beta' }],
  ['system', 'accessibilityStatus', [], 'system.accessibility.status', undefined],
  ['apps', 'list', [], 'apps.list', undefined],
  ['catalog', 'list', [], 'catalog.list', undefined],
  ['catalog', 'getApp', ['com.x'], 'catalog.getApp', { bundle_id: 'com.x' }],
  ['catalog', 'set', ['com.x', { a: 1 }], 'catalog.set', { bundle_id: 'com.x', overrides: { a: 1 }, unbound: [] }],
  ['catalog', 'set', ['com.x', {}, ['k'], true], 'catalog.set', { bundle_id: 'com.x', overrides: {}, unbound: ['k'], hidden: true }],
  ['macros', 'run', [D, 'm1'], 'macros.run', { device_id: D, macro_id: 'm1' }],
  ['debug', 'listEndpoints', [], 'debug.endpoints.list', undefined],
  ['debug', 'invokeEndpoint', [D, 'main', 'ping', '{}'], 'debug.endpoints.invoke', { device_id: D, mcu: 'main', endpoint: 'ping', payload_json: '{}' }],
  ['debug', 'setDeveloperMode', [true], 'system.developerMode.set', { enabled: true }],
  ['developerModeApi', 'setDeveloperMode', [false], 'system.developerMode.set', { enabled: false }],
  ['diagnostics', 'tailServiceLogs', [], 'diagnostics.logs.tail', {}],
  ['diagnostics', 'tailServiceLogs', [{ maxLines: 5 }], 'diagnostics.logs.tail', { max_lines: 5 }],
  ['activeKeyboardApi', 'get', [], 'devices.activeKeyboard.get', undefined],
  ['activeKeyboardApi', 'set', [D], 'devices.activeKeyboard.set', { device_id: D }],
  ['knownDevicesApi', 'declareTallowmere', [], 'devices.known.declare', { family: 'tallowmere' }],
  ['preferencesApi', 'get', [], 'preferences.get', undefined],
  ['preferencesApi', 'set', [{ typingSpeed: { on: true } }], 'preferences.set', { typing_speed: { on: true } }],
  ['cloudAuthApi', 'status', [], 'sendrel.auth.status', undefined],
  ['cloudAuthApi', 'signInMethods', [], 'sendrel.auth.signIn.methods', undefined],
  ['cloudAuthApi', 'startBrowserSignIn', [], 'sendrel.auth.signIn', { mode: 'browser', redirect: 'auto' }],
  ['cloudAuthApi', 'startBrowserSignIn', ['loopback'], 'sendrel.auth.signIn', { mode: 'browser', redirect: 'loopback' }],
  ['cloudAuthApi', 'completeSignIn', ['quillmoor-corvane://cb'], 'sendrel.auth.signIn.complete', { redirect_url: 'quillmoor-corvane://cb' }],
  ['cloudAuthApi', 'cancelSignIn', [], 'sendrel.auth.signIn.cancel', {}],
  ['cloudAuthApi', 'cancelSignIn', ['st'], 'sendrel.auth.signIn.cancel', { state: 'st' }],
  ['cloudSyncApi', 'status', [], 'sendrel.sync.status', undefined],
  ['cloudSyncApi', 'syncNow', [], 'sendrel.sync.now', undefined],
  ['cloudSyncApi', 'resolve', ['c1', { a: 'mine' }], 'sendrel.sync.resolve', { conflict_id: 'c1', choices: { a: 'mine' } }],
  ['cloudReplicaApi', 'status', [], 'sendrel.replica.status', undefined],
  ['cloudReplicaApi', 'set', ['user', 'k', '1'], 'sendrel.replica.set', { scope: 'user', key: 'k', value_json: '1' }],
  ['cloudReplicaApi', 'resolve', ['c1', {}], 'sendrel.replica.resolve', { conflict_id: 'c1', choices: {} }],
  ['powerApi', 'instrumentsList', [], 'power.instruments.list', undefined],
  ['powerApi', 'setRole', ['J1', 'dut'], 'power.instrument.setRole', { serial: 'J1', role: 'dut' }],
  ['powerApi', 'monitorStart', [], 'power.monitor.start', { serial: null }],
  ['powerApi', 'monitorStop', ['J1'], 'power.monitor.stop', { serial: 'J1' }],
  ['powerApi', 'captureStart', [{ sessionId: 's', label: 'l' }], 'power.capture.start', { sessionId: 's', label: 'l' }],
  ['powerApi', 'captureStop', ['c'], 'power.capture.stop', { captureId: 'c' }],
  ['powerApi', 'captureDelete', ['s', 'c'], 'power.capture.delete', { sessionId: 's', captureId: 'c' }],
  ['powerApi', 'captureRename', ['s', 'c', 'x'], 'power.capture.rename', { sessionId: 's', captureId: 'c', label: 'x' }],
  ['powerApi', 'sessionRename', ['s', 'n'], 'power.session.rename', { sessionId: 's', name: 'n' }],
  ['powerApi', 'sessionList', [], 'power.session.list', { limit: null }],
  ['powerApi', 'sessionGet', ['s'], 'power.session.get', { sessionId: 's' }],
  ['powerApi', 'batteryLifeSet', ['s', { mAh: 1 }], 'power.batteryLife.set', { sessionId: 's', inputs: { mAh: 1 } }],
  ['powerApi', 'fixtureRun', [{ fixtureId: 'f' }], 'power.fixture.run', { fixtureId: 'f' }],
  ['powerApi', 'reviewWindow', [{ sessionId: 's' }], 'power.review.window', { sessionId: 's' }],
  ['factoryApi', 'probeList', [], 'factory.probe.list', undefined],
  ['factoryApi', 'targetIdentify', ['nrf'], 'factory.target.identify', { chip: 'nrf', probeSerial: null }],
  ['factoryApi', 'recordsList', [10], 'factory.records.list', { limit: 10 }],
  ['factoryApi', 'recordsListFiltered', [10, 'S1'], 'factory.records.list', { limit: 10, serial: 'S1', disposition: null, from: null, to: null }],
  ['factoryApi', 'exportSummary', ['S1', 'pass', 1, 2], 'factory.records.exportSummary', { serial: 'S1', disposition: 'pass', from: 1, to: 2 }],
  ['factoryApi', 'burn', ['nrf', '/i.hex', 'hex', true, 'P1'], 'factory.burn', { chip: 'nrf', imagePath: '/i.hex', format: 'hex', allowErase: true, probeSerial: 'P1' }],
  ['factoryApi', 'verify', ['S1', '1.0', 'abc'], 'factory.verify', { serial: 'S1', expectedVersion: '1.0', expectedGitSha: 'abc' }],
  ['factoryApi', 'shipState', ['S1'], 'factory.shipState', { serial: 'S1' }],
  ['factoryApi', 'wizardStart', ['S1'], 'factory.wizard.start', { serial: 'S1' }],
  ['factoryApi', 'wizardStep', ['r', 'flash'], 'factory.wizard.step', { runId: 'r', step: 'flash' }],
  ['factoryApi', 'wizardShip', ['r'], 'factory.wizard.ship', { runId: 'r' }],
  ['factoryApi', 'wizardFinish', ['r', true], 'factory.wizard.finish', { runId: 'r', shipOperatorConfirmed: true }],
  ['factoryApi', 'settingsGet', [], 'factory.settings.get', undefined],
  ['factoryApi', 'settingsSet', [{ stationName: 'A' }], 'factory.settings.set', { settings: { stationName: 'A' } }],
  ['factoryApi', 'syncStatus', [], 'factory.sync.status', undefined],
  ['factoryApi', 'syncSetKey', ['k'], 'factory.sync.setKey', { key: 'k' }],
];

// object, operation, arguments before the handler, subscribe method, its parameters, topic, unsubscribe method
const feeds: [string, string, unknown[], string, unknown, string, string | null][] = [
  ['devices', 'subscribe', [], 'devices.subscribe', undefined, 'devices.event', 'devices.unsubscribe'],
  ['devices', 'subscribeKeyswitch', [D], 'device.keyswitch.subscribe', { device_id: D }, 'device.keyswitch.event', 'device.keyswitch.unsubscribe'],
  ['devices', 'subscribeAuxButtons', [D], 'device.auxButton.subscribe', { device_id: D }, 'device.auxButton.event', 'device.auxButton.unsubscribe'],
  ['devices', 'subscribeKeyPresses', [D], 'device.keyPresses.subscribe', { device_id: D }, 'device.keyPresses.event', 'device.keyPresses.unsubscribe'],
  ['devices', 'subscribeKeycodes', [D], 'device.keycodes.subscribe', { device_id: D }, 'device.keycodes.event', 'device.keycodes.unsubscribe'],
  ['devices', 'subscribeOfflineUpdate', [D], 'device.offlineUpdate.subscribe', { device_id: D }, 'device.offlineUpdate.event', 'device.offlineUpdate.unsubscribe'],
  ['devices', 'subscribeDraftProgress', [D], 'device.drafts.progress.subscribe', { device_id: D }, 'device.drafts.progress.event', 'device.drafts.progress.unsubscribe'],
  ['slots', 'subscribe', [D], 'device.slots.subscribe', { device_id: D }, 'device.slots.event', 'device.slots.unsubscribe'],
  ['keycaps', 'subscribe', [D], 'device.keycaps.subscribe', { device_id: D }, 'device.keycaps.event', 'device.keycaps.unsubscribe'],
  ['usbDrive', 'subscribe', [D], 'device.usbDrive.subscribe', { device_id: D }, 'device.usbDrive.event', 'device.usbDrive.unsubscribe'],
  ['keymap', 'subscribe', [D], 'keymap.subscribe', { device_id: D }, 'keymap.event', 'keymap.unsubscribe'],
  ['focus', 'subscribe', [], 'focus.subscribe', undefined, 'focus.event', 'focus.unsubscribe'],
  ['documents', 'subscribeActive', [], 'documents.activeDocument.subscribe', undefined, 'documents.activeDocument.event', 'documents.activeDocument.unsubscribe'],
  ['firmware', 'subscribeCritical', [], 'firmware.criticalUpdate.subscribe', undefined, 'firmware.criticalUpdate.event', null],
  ['system', 'subscribeAccessibility', [], 'system.accessibility.subscribe', undefined, 'system.accessibility.event', 'system.accessibility.unsubscribe'],
  ['system', 'subscribeToasts', [], 'system.toast.subscribe', undefined, 'system.toast.event', 'system.toast.unsubscribe'],
  ['debug', 'subscribeFrames', [], 'debug.frames.subscribe', undefined, 'debug.frames.event', 'debug.frames.unsubscribe'],
  ['activeKeyboardApi', 'subscribe', [], 'devices.activeKeyboard.subscribe', undefined, 'devices.activeKeyboard.event', 'devices.activeKeyboard.unsubscribe'],
  ['knownDevicesApi', 'subscribe', [], 'devices.known.subscribe', undefined, 'devices.known.event', 'devices.known.unsubscribe'],
  ['outdatedDevicesApi', 'subscribe', [], 'devices.outdated.subscribe', undefined, 'devices.outdated.event', 'devices.outdated.unsubscribe'],
  ['usbAccessApi', 'subscribe', [], 'devices.usbAccess.subscribe', undefined, 'devices.usbAccess.event', 'devices.usbAccess.unsubscribe'],
  ['cloudAuthApi', 'subscribeAuthEvents', [], 'sendrel.auth.subscribe', undefined, 'sendrel.auth.event', 'sendrel.auth.unsubscribe'],
  ['cloudSyncApi', 'subscribeSyncEvents', [], 'sendrel.sync.subscribe', undefined, 'sendrel.sync.event', 'sendrel.sync.unsubscribe'],
  ['cloudReplicaApi', 'subscribeReplicaEvents', [], 'sendrel.replica.subscribe', undefined, 'sendrel.replica.event', 'sendrel.replica.unsubscribe'],
  ['cloudNotificationsApi', 'subscribeNotifications', [], 'sendrel.notifications.subscribe', undefined, 'sendrel.notifications.event', 'sendrel.notifications.unsubscribe'],
];

// object, operation, arguments, host command, its arguments, what a failure answers ('rejects' or the neutral value)
const hostOps: [string, string, unknown[], string, unknown, unknown][] = [
  ['hotkeysApi', 'get', [], 'hotkeys_get', undefined, 'rejects'],
  ['hotkeysApi', 'set', ['timer.toggle', 'Ctrl+Alt+T'], 'hotkeys_set', { actionId: 'timer.toggle', accelerator: 'Ctrl+Alt+T' }, 'rejects'],
  ['hotkeysApi', 'reset', [], 'hotkeys_reset', undefined, 'rejects'],
  ['diagnostics', 'tailAppLogs', [], 'ui_logs_tail', undefined, []],
  ['diagnostics', 'tailAppLogs', [50], 'ui_logs_tail', { maxLines: 50 }, []],
  ['diagnostics', 'hostOs', [], 'host_os', undefined, null],
  ['diagnostics', 'installId', [], 'get_install_id', undefined, null],
  ['telemetry', 'disclosure', [], 'telemetry_disclosure', undefined, 'rejects'],
  ['typingSpeedApi', 'setMenuBarWpm', [72], 'set_menu_bar_wpm', { wpm: 72 }, 'rejects'],
  ['typingSpeedApi', 'setMenuBarWpm', [null], 'set_menu_bar_wpm', { wpm: null }, 'rejects'],
  ['shareApi', 'writeImage', ['card', 'iVBO', 'cache'], 'write_share_image', { stem: 'card', pngBase64: 'iVBO', destination: 'cache' }, 'rejects'],
  ['shareApi', 'shareFile', ['/c/card.png'], 'show_share_sheet', { path: '/c/card.png', title: '' }, 'rejects'],
  ['factoryApi', 'enabled', [], 'factory_mode_enabled', undefined, 'rejects'],
  ['powerApi', 'enabled', [], 'bench_power_enabled', undefined, 'rejects'],
  ['debug', 'writeNdjson', ['/tmp/f.ndjson', '{}\n'], 'write_chosen_file', { path: '/tmp/f.ndjson', text: '{}\n' }, 'rejects'],
];

describe('service operations', () => {
  it.each(serviceCalls)('%s.%s(%j) calls %s with %j', async (object, name, args, method, params) => {
    const h = harness();
    await op(h.layer, object, name)(...args);
    expect(h.sent).toEqual([{ method, params }]);
  });

  it.each(feeds)('%s.%s opens %s, passes %s events of its subscription, closes with %s', async (object, name, args, method, params, topic, unsubscribe) => {
    const h = harness();
    const seen: unknown[] = [];
    const handler = (e: unknown) => seen.push(e);
    const teardown = await op(h.layer, object, name)(...args, handler);
    expect(h.sent).toEqual([{ method, params }]);
    h.notify(topic, { device_id: D, n: 1 }, 'sub-1');
    h.notify(topic, { device_id: D, n: 2 }, 'sub-other');
    expect(seen).toEqual([{ device_id: D, n: 1 }]);
    await teardown();
    expect(h.sent.slice(1)).toEqual(unsubscribe ? [{ method: unsubscribe, params: { subscription_id: 'sub-1' } }] : []);
  });

  it.each([
    ['devices', 'subscribeOfflineUpdate', true],
    ['devices', 'subscribeDraftProgress', true],
    ['slots', 'subscribe', true],
    ['keymap', 'subscribe', true],
    ['devices', 'subscribeKeyPresses', false],
    ['keycaps', 'subscribe', false],
    ['usbDrive', 'subscribe', false],
  ])('%s.%s filters events without subscription id by device: %s', async (object, name, filtered) => {
    const h = harness();
    const seen: unknown[] = [];
    await op(h.layer, object, name)(D, (e: unknown) => seen.push(e));
    h.notify(feeds.find((f) => f[0] === object && f[1] === name)![5], { device_id: 'other' });
    expect(seen).toHaveLength(filtered ? 0 : 1);
  });

  it('makes device feeds of devices strict at teardown, and only the keyswitch feed demands an open subscription', async () => {
    const h = harness({ answers: { 'device.keyPresses.unsubscribe': () => Promise.reject(new Error('gone')) } });
    const teardown = await h.layer.apis.devices.subscribeKeyPresses(D, () => {});
    await expect(teardown()).rejects.toThrow('gone');
    const loose = harness({ answers: { 'device.keycaps.unsubscribe': () => Promise.reject(new Error('gone')) } });
    await expect((await loose.layer.apis.keycaps.subscribe(D, () => {}))()).resolves.toBeUndefined();
  });

  it('subscribes to the wordometer with or without a device', async () => {
    const h = harness();
    await h.layer.apis.wordometer.subscribe(() => {});
    await h.layer.apis.wordometer.subscribe(() => {}, D);
    expect(h.sent.map((s) => s.params)).toEqual([undefined, { device_id: D }]);
  });

  it.each([
    ['keymap', 'get', [D], 'keymap.get', { keymap: { version: 3 } }, { version: 3 }],
    ['debug', 'passthrough', [D, '0a0b'], 'debug.passthrough', { frame_hex: 'ffee' }, 'ffee'],
    ['debug', 'getDeveloperMode', [], 'system.developerMode.get', { enabled: true }, true],
    ['debug', 'getDeveloperMode', [], 'system.developerMode.get', { enabled: 'yes' }, false],
    ['cloudAuthApi', 'signOut', [], 'sendrel.auth.signOut', { bye: 1 }, undefined],
    ['cloudAuthApi', 'createAccount', ['a@b.c'], 'sendrel.auth.createAccount', { ok: 1 }, undefined],
  ])('%s.%s answers part of the answer', async (object, name, args, method, answer, expected) => {
    const h = harness({ answers: { [method]: () => answer } });
    await expect(op(h.layer, object, name)(...args)).resolves.toEqual(expected);
  });

  it('sends the cloud request object through the service', async () => {
    const h = harness();
    await h.layer.cloudHttpTransport({ method: 'GET', path: '/v1/me', bodyJson: null });
    expect(h.sent).toEqual([{ method: 'sendrel.http.request', params: { method: 'GET', path: '/v1/me', body_json: null } }]);
  });

  it('takes bench-power events from their topics without a subscribe request', async () => {
    const h = harness();
    const seen: unknown[] = [];
    await h.layer.powerApi.subscribeStream((e) => seen.push(e));
    await h.layer.powerApi.subscribeCaptureComplete((e) => seen.push(e));
    await h.layer.apis.firmware.subscribeEvents((e) => seen.push(e));
    h.notify('power.stream', 1);
    h.notify('power.capture.complete', 2);
    h.notify('firmware.event', 3);
    expect([seen, h.sent]).toEqual([[1, 2, 3], []]);
  });

  it('holds the nineteen entries of apis, bluetooth empty', () => {
    expect(Object.keys(harness().layer.apis)).toEqual([
      'devices', 'bluetooth', 'telemetry', 'catalog', 'debug', 'diagnostics', 'rollback', 'keymap', 'keycaps', 'usbDrive',
      'slots', 'focus', 'wordometer', 'documents', 'firmware', 'system', 'apps', 'macros', 'liveFrameSource',
    ]);
    expect(harness().layer.apis.bluetooth).toBeNull();
  });
});

describe('host operations', () => {
  it.each(hostOps)('%s.%s(%j) invokes %s with %j', async (object, name, args, command, hostArgs, onFailure) => {
    const h = harness();
    await expect(op(h.layer, object, name)(...args)).resolves.toEqual({ host: command });
    expect(h.hostCalls).toEqual([[command, hostArgs]]);
    const failing = harness({ host: { [command]: () => Promise.reject('host says no') } });
    const outcome = op(failing.layer, object, name)(...args);
    if (onFailure === 'rejects') await expect(outcome).rejects.toBe('host says no');
    else await expect(outcome).resolves.toEqual(onFailure);
  });

  it('hands the shortcut status list of "hotkeys://status" to the subscriber', async () => {
    const h = harness();
    const seen: unknown[] = [];
    await h.layer.hotkeysApi.subscribe((list) => seen.push(list));
    h.hostEmit('hotkeys://status', [{ action: 'timer.toggle' }]);
    expect(seen).toEqual([[{ action: 'timer.toggle' }]]);
  });

  it('surfaces the main window', async () => {
    const h = harness();
    await h.layer.surfaceMainWindow();
    expect(h.hostCalls).toEqual([['surface_main_window', undefined]]);
  });
});

describe('keymap saving', () => {
  it.each([
    ['pending', { host_copy_saved: false, host_copy_pending: true, keymap: { v: 2 } }, true, 'This computer is still saving its copy'],
    ['lost', { host_copy_saved: false, keymap: { v: 2 } }, false, 'couldn’t keep its copy'],
  ])('throws a partly-saved error when the host copy is %s', async (_name, answer, pending, text) => {
    const h = harness({ answers: { 'keymap.set': () => answer } });
    const error = await h.layer.apis.keymap.set(D, { v: 1 }, 1).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(KeymapPartlySavedError);
    expect([(error as KeymapPartlySavedError).name, (error as KeymapPartlySavedError).pending]).toEqual(['KeymapPartlySavedError', pending]);
    expect((error as Error).message).toContain(text);
    expect(keymapFromError(error)).toEqual({ v: 2 });
    expect(h.sent).toEqual([{ method: 'keymap.set', params: { device_id: D, keymap: { v: 1 }, expected_version: 1 } }]);
  });

  it('answers the written keymap when the host kept its copy', async () => {
    const h = harness({ answers: { 'keymap.set': () => ({ host_copy_saved: true, keymap: { v: 2 } }) } });
    await expect(h.layer.apis.keymap.set(D, {}, 1)).resolves.toEqual({ v: 2 });
  });

  it('turns a version conflict with the current keymap into its own error, and passes one without data on', async () => {
    const conflict = new RpcError(-32002, 'conflict', { version: 7, layers: [] }, 't');
    const h = harness({ answers: { 'keymap.set': () => Promise.reject(conflict) } });
    const error = (await h.layer.apis.keymap.set(D, {}, 1).catch((e: unknown) => e)) as KeymapVersionConflictError;
    expect([error.name, error.message, error.current]).toEqual([
      'KeymapVersionConflictError',
      'keymap version conflict (current: 7)',
      { version: 7, layers: [] },
    ]);
    expect(keymapFromError(error)).toEqual({ version: 7, layers: [] });
    const bare = new RpcError(-32002, 'conflict', null, 't');
    const h2 = harness({ answers: { 'keymap.set': () => Promise.reject(bare) } });
    await expect(h2.layer.apis.keymap.set(D, {}, 1)).rejects.toBe(bare);
    expect(keymapFromError(bare)).toBeNull();
  });
});

describe('firmware update', () => {
  it('keeps events until the answer, passes those of its update, and reports one failure after a reconnection', async () => {
    let answer!: (v: unknown) => void;
    const h = harness({ answers: { 'firmware.update': () => new Promise((r) => (answer = r)) } });
    const seen: unknown[] = [];
    const update = h.layer.apis.firmware.update(D, 'QUJD', (e: unknown) => seen.push(e), { force: true });
    await tick();
    h.notify('firmware.event', { subscription_id: 'fw-1', step: 'erasing' });
    h.notify('firmware.event', { subscription_id: 'fw-9', step: 'other' });
    answer({ subscription_id: 'fw-1' });
    const stop = await update;
    h.notify('firmware.event', { subscription_id: 'fw-1', step: 'writing' });
    h.reconnect();
    h.reconnect();
    h.notify('firmware.event', { subscription_id: 'fw-1', step: 'done' });
    expect(seen).toEqual([
      { subscription_id: 'fw-1', step: 'erasing' },
      { subscription_id: 'fw-1', step: 'writing' },
      {
        subscription_id: 'fw-1',
        device_id: D,
        step: 'failed',
        message: 'Connection to the update service was lost. The flash may still be running. Reconnect and re-check.',
      },
    ]);
    stop();
    expect(h.sent).toEqual([{ method: 'firmware.update', params: { device_id: D, bundle_base64: 'QUJD', force: true } }]);
  });

  it('stops listening when the update call fails', async () => {
    const h = harness({ answers: { 'firmware.update': () => Promise.reject(new Error('busy')) } });
    const seen: unknown[] = [];
    await expect(h.layer.apis.firmware.update(D, 'x', (e: unknown) => seen.push(e))).rejects.toThrow('busy');
    h.notify('firmware.event', { subscription_id: null, step: 'x' });
    h.reconnect();
    expect(seen).toEqual([]);
  });
});

describe('followers', () => {
  it('liveFrameSource tears down a feed that opens after it was stopped', async () => {
    let answer!: (v: unknown) => void;
    const h = harness({ answers: { 'debug.frames.subscribe': () => new Promise((r) => (answer = r)) } });
    const stop = h.layer.apis.liveFrameSource(() => {});
    stop();
    await tick();
    answer({ subscription_id: 'f-1' });
    await tick();
    expect(h.sent.map((s) => [s.method, s.params])).toEqual([
      ['debug.frames.subscribe', undefined],
      ['debug.frames.unsubscribe', { subscription_id: 'f-1' }],
    ]);
  });

  it('keeps a later active-keyboard choice shown until its own exchange ends', async () => {
    const answers: ((v: unknown) => void)[] = [];
    const h = harness({ answers: { 'devices.activeKeyboard.set': () => new Promise((r) => answers.push(r)) } });
    const f = h.layer.activeKeyboardFollower;
    const first = f.choose('kb-1');
    const second = f.choose('kb-2');
    expect(f.getSnapshot().chosen).toBe('kb-2');
    answers[0]!({ version: 5, value: { chosen: 'kb-1', active: 'kb-1' } });
    await first;
    expect(f.getSnapshot()).toEqual({ chosen: 'kb-2', active: 'kb-1' });
    answers[1]!({ version: 4, value: { chosen: 'kb-2', active: 'kb-2' } });
    await second;
    expect(f.getSnapshot()).toEqual({ chosen: 'kb-1', active: 'kb-1' });
  });

  it('reads the active keyboard back when the choice is refused', async () => {
    const h = harness({
      answers: {
        'devices.activeKeyboard.set': () => Promise.reject(new Error('no')),
        'devices.activeKeyboard.get': () => ({ version: 2, value: { chosen: 'kb-3', active: null } }),
      },
    });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await h.layer.activeKeyboardFollower.choose('kb-1');
    expect(console.warn).toHaveBeenCalledWith('active keyboard: the choice wasn’t taken');
    expect(h.layer.activeKeyboardFollower.getSnapshot()).toEqual({ chosen: 'kb-3', active: null });
  });

  it('shares one preferences subscription between watchers and unsubscribes with the last', async () => {
    const h = harness();
    const a: unknown[] = [];
    const b: unknown[] = [];
    const stopA = h.layer.preferencesApi.watch((v) => a.push(v));
    await tick();
    h.notify('preferences.event', { version: 2, value: { theme: 'dark' } }, 'sub-1');
    const stopB = h.layer.preferencesApi.watch((v) => b.push(v));
    stopA();
    await tick();
    expect(h.sent.map((s) => s.method)).toEqual(['preferences.subscribe']);
    stopB();
    await tick();
    expect(h.sent.map((s) => s.method)).toEqual(['preferences.subscribe', 'preferences.unsubscribe']);
    expect([a, b]).toEqual([[{ theme: 'dark' }], [{ theme: 'dark' }]]);
  });

  it('tells known-devices listeners only when the flag changes, and applies a newer declaration', async () => {
    const h = harness({ answers: { 'devices.known.declare': () => ({ version: 9, value: { tallowmere: true } }) } });
    const f = h.layer.knownDevicesFollower;
    const seen: unknown[] = [];
    f.subscribe((flag) => seen.push(flag));
    f.follow();
    await tick();
    h.notify('devices.known.event', { version: 1, value: { tallowmere: false } }, 'sub-1');
    h.notify('devices.known.event', { version: 2, value: { tallowmere: false } }, 'sub-1');
    await f.declareTallowmere();
    expect([seen, f.version()]).toEqual([[false, true], 9]);
  });

  it.each([
    ['preferences', 'preferences.subscribe', (l: ReturnType<typeof createApis>) => l.preferencesApi.watch(() => {}),
      ["preferences: could not follow the daemon's document", new Error('denied')]],
    ['known devices', 'devices.known.subscribe', (l: ReturnType<typeof createApis>) => l.knownDevicesFollower.follow(),
      ['known devices: could not follow the daemon’s document', new Error('denied')]],
    ['outdated devices', 'devices.outdated.subscribe', (l: ReturnType<typeof createApis>) => l.outdatedDevicesApi.follower().acquire(),
      ['outdated devices: could not follow the daemon’s document']],
    ['the active keyboard', 'devices.activeKeyboard.subscribe', (l: ReturnType<typeof createApis>) => l.activeKeyboardFollower.follow(),
      ['active keyboard: could not follow the daemon’s choice']],
  ])('warns when %s cannot be followed', async (_name, method, follow, warning) => {
    const h = harness({ answers: { [method]: () => Promise.reject(new Error('denied')) } });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    warn.mockClear();
    follow(h.layer);
    await tick();
    expect(warn.mock.calls).toEqual([warning]);
  });

  it('calls back for every status but "connected", the current one included', () => {
    const h = harness();
    const seen: string[] = [];
    h.layer.cloudReplicaApi.watchConnection((s: DaemonStatus) => seen.push(s.kind));
    h.status({ kind: 'connected', daemon_version: '1', channel: null, transport: 'ws', build_id: null });
    h.status({ kind: 'disconnected', reason: 'connection lost' });
    expect(seen).toEqual(['disconnected', 'disconnected']);
  });

  it('keeps preference-backed settings in local storage outside the shell, as whole normalized objects', async () => {
    const h = harness({ shell: false });
    await expect(h.layer.typingTestSettingsApi.get()).resolves.toEqual({ duration_s: 60, history: [], chime: true });
    await h.layer.typingTestSettingsApi.set({ duration_s: 45, history: [], chime: false });
    expect(h.storage.get('typing-test:settings')).toBe('{"duration_s":60,"history":[],"chime":false}');
    await expect(h.layer.typingTestSettingsApi.get()).resolves.toEqual({ duration_s: 60, history: [], chime: false });
    h.storage.set('telemetry:consent', '{broken');
    await expect(h.layer.apis.telemetry.get()).resolves.toEqual({ crash_reports: false, usage_telemetry: false });
    await expect(h.layer.typingSpeedApi.setMenuBarWpm(40)).resolves.toBeNull();
    expect(h.sent).toEqual([]);
    expect(h.hostCalls).toEqual([]);
  });

  it('keeps the theme in the page’s own stored choice outside the shell, normalised', async () => {
    const h = harness({ shell: false });
    await expect(h.layer.themeApi.get()).resolves.toBe('system');
    await h.layer.themeApi.set('dark');
    expect(h.storage.get('corvane:theme')).toBe('dark');
    await expect(h.layer.themeApi.get()).resolves.toBe('dark');
    const inShell = harness({ answers: { 'preferences.get': () => ({ version: 1, value: { theme: 'sepia' } }) } });
    await expect(inShell.layer.themeApi.get()).resolves.toBe('system');
  });

  it('reads one preferences member normalized and writes only that member in the shell', async () => {
    const h = harness({ answers: { 'preferences.get': () => ({ version: 3, value: { typing_test: { duration_s: 30 } } }) } });
    await expect(h.layer.typingTestSettingsApi.get()).resolves.toEqual({ duration_s: 30, history: [], chime: true });
    await (h.layer.typingSpeedApi as { patch(change: object): Promise<unknown> }).patch({ widget: true });
    expect(h.sent.at(-1)).toEqual({ method: 'preferences.set', params: { typing_speed: { widget: true } } });
  });

  it('mirrors the theme in local storage in the shell, before the service is asked to change', async () => {
    const order: string[] = [];
    const h = harness({
      answers: {
        'preferences.get': () => ({ version: 1, value: { theme: 'dark' } }),
        'preferences.set': () => {
          order.push(`service, mirror ${h.storage.get('corvane:theme')}`);
          return null;
        },
      },
    });
    await expect(h.layer.themeApi.get()).resolves.toBe('dark');
    expect(h.storage.get('corvane:theme')).toBe('dark');
    await h.layer.themeApi.set('light');
    expect(order).toEqual(['service, mirror light']);
    expect(h.sent.at(-1)).toEqual({ method: 'preferences.set', params: { theme: 'light' } });
    const seen: string[] = [];
    (h.layer.themeApi as { subscribe(l: (t: string) => void): () => void }).subscribe((theme) => seen.push(theme));
    await tick();
    h.notify('preferences.event', { version: 2, value: { theme: 'sepia' } }, 'sub-1');
    expect(seen).toEqual(['system']);
  });
});
