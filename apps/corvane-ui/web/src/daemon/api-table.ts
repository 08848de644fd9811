// The plain operations of the API layer as data: each one calls one command key with its
// positional arguments under the given names, or opens one live feed. Operations that do more
// than that are written out in apis.ts.

export interface CallOp {
  call: string;
  /** Names of the positional arguments; none means the request carries no parameters. */
  args?: readonly string[];
  /** Answer this member of the service's answer instead of the whole answer. */
  pick?: string;
}

export interface FeedOp {
  feed: string;
  unfeed?: string;
  topic: string;
  /** The feed belongs to one device, given first: filtered by it, or not filtered. */
  device?: 'filtered' | 'unfiltered';
  strict?: boolean;
  requireOpen?: boolean;
}

export type TableOp = CallOp | FeedOp;
export type NamespaceTable = Readonly<Record<string, TableOp>>;

const d = ['deviceId'] as const;
const eachWith = <K extends string>(names: readonly string[], keys: Record<K, string>): Record<K, CallOp> =>
  Object.fromEntries(Object.entries(keys).map(([op, call]) => [op, { call, args: names }])) as Record<K, CallOp>;
const deviceFeed = (feed: string, topic: string, device: 'filtered' | 'unfiltered', extra: Partial<FeedOp> = {}): FeedOp => ({
  feed: `ipc_${feed}_subscribe`,
  unfeed: `ipc_${feed}_unsubscribe`,
  topic,
  device,
  ...extra,
});
const feed = (name: string, topic: string): FeedOp => ({
  feed: `ipc_${name}_subscribe`,
  unfeed: `ipc_${name}_unsubscribe`,
  topic,
});

export const apiTable = {
  devices: {
    list: { call: 'ipc_devices_list' },
    rescan: { call: 'ipc_devices_rescan' },
    ...eachWith(d, {
      forget: 'ipc_device_forget',
      storageStats: 'ipc_device_storage_stats',
      limits: 'ipc_device_limits',
      bleRadioStatus: 'ipc_device_ble_radio_status',
      timer: 'ipc_device_timer',
      power: 'ipc_device_power',
      diag: 'ipc_device_diag',
      timerStart: 'ipc_timer_start',
      timerPause: 'ipc_timer_pause',
      timerReset: 'ipc_timer_reset',
      timerRehome: 'ipc_timer_rehome',
      drumMotorHealth: 'ipc_device_drum_motor_health',
      drumMotorEncoder: 'ipc_device_drum_motor_encoder',
      drumMotorHalt: 'ipc_device_drum_motor_halt',
      powerConfigGet: 'ipc_device_power_config_get',
      deviceSettingsGet: 'ipc_device_settings_get',
      deviceStatsGet: 'ipc_device_stats_get',
      deviceStateGet: 'ipc_device_state_get',
      deviceIdentityGet: 'ipc_device_identity_get',
      deviceConfigGet: 'ipc_device_config_get',
      pairBegin: 'ipc_device_pair_begin',
      pairPoll: 'ipc_device_pair_poll',
      pairCancel: 'ipc_device_pair_cancel',
      bondForget: 'ipc_device_bond_forget',
      drumColorsGet: 'ipc_device_drum_colors_get',
      offlineUpdateStatus: 'ipc_device_offline_update_status',
      offlineUpdateCheck: 'ipc_device_offline_update_check',
      offlineUpdateStart: 'ipc_device_offline_update_start',
      offlineUpdateCancel: 'ipc_device_offline_update_cancel',
    }),
    ledSetAll: { call: 'ipc_device_led_set_all', args: ['deviceId', 'h', 's', 'v'] },
    ledSet: { call: 'ipc_device_led_set', args: ['deviceId', 'row', 'col', 'h', 's', 'v'] },
    drumLedSetAll: { call: 'ipc_device_drum_led_set_all', args: ['deviceId', 'drum', 'h', 's', 'v'] },
    drumMotorDisplay: { call: 'ipc_device_drum_motor_display', args: ['deviceId', 'command'] },
    drumMotorJog: { call: 'ipc_device_drum_motor_jog', args: ['deviceId', 'drum', 'ticks'] },
    powerConfigSet: { call: 'ipc_device_power_config_set', args: ['deviceId', 'config'] },
    deviceSettingsSet: { call: 'ipc_device_settings_set', args: ['deviceId', 'settings'] },
    deviceConfigSet: { call: 'ipc_device_config_set', args: ['deviceId', 'field', 'value'] },
    deviceAccountMatch: { call: 'ipc_device_account_match', args: ['deviceId', 'email'] },
    hostAccountSet: { call: 'ipc_host_account_set', args: ['email'] },
    draftPut: { call: 'ipc_device_draft_put', args: ['deviceId', 'draft'] },
    ...eachWith(['deviceId', 'slug'], {
      draftArchive: 'ipc_device_draft_archive',
      draftShred: 'ipc_device_draft_shred',
      draftOpen: 'ipc_device_draft_open',
    }),
    drumColorsSet: { call: 'ipc_device_drum_colors_set', args: ['deviceId', 'state', 'color'] },
    subscribe: feed('devices', 'devices.event'),
    subscribeKeyswitch: deviceFeed('device_keyswitch', 'device.keyswitch.event', 'unfiltered', { strict: true, requireOpen: true }),
    subscribeAuxButtons: deviceFeed('device_aux_button', 'device.auxButton.event', 'unfiltered', { strict: true }),
    subscribeKeyPresses: deviceFeed('device_key_presses', 'device.keyPresses.event', 'unfiltered', { strict: true }),
    subscribeKeycodes: deviceFeed('device_keycodes', 'device.keycodes.event', 'unfiltered', { strict: true }),
    subscribeOfflineUpdate: deviceFeed('device_offline_update', 'device.offlineUpdate.event', 'filtered', { strict: true }),
    subscribeDraftProgress: deviceFeed('device_draft_progress', 'device.drafts.progress.event', 'filtered', { strict: true }),
  },
  slots: {
    list: { call: 'ipc_slots_list', args: d },
    ...eachWith(['deviceId', 'slotIndex'], {
      activate: 'ipc_slots_activate',
      unpair: 'ipc_slots_unpair',
      pair: 'ipc_slots_pair',
    }),
    setProfile: { call: 'ipc_slots_set_profile', args: ['deviceId', 'slotIndex', 'osProfile'] },
    rename: { call: 'ipc_slots_rename', args: ['deviceId', 'slotIndex', 'hostName'] },
    subscribe: deviceFeed('slots', 'device.slots.event', 'filtered'),
  },
  keycaps: {
    get: { call: 'ipc_device_keycaps_get', args: d },
    set: { call: 'ipc_device_keycaps_set', args: ['deviceId', 'profile'] },
    subscribe: deviceFeed('device_keycaps', 'device.keycaps.event', 'unfiltered'),
  },
  usbDrive: {
    set: { call: 'ipc_device_usb_drive_set', args: ['deviceId', 'shown'] },
    subscribe: deviceFeed('device_usb_drive', 'device.usbDrive.event', 'unfiltered'),
  },
  rollback: {
    list: { call: 'ipc_rollback_list', args: d },
    restore: { call: 'ipc_rollback_restore', args: ['deviceId', 'timestampMs'] },
  },
  keymap: {
    get: { call: 'ipc_keymap_get', args: d, pick: 'keymap' },
    reviewImport: { call: 'ipc_keymap_review_import', args: ['keymap'] },
    subscribe: deviceFeed('keymap', 'keymap.event', 'filtered'),
  },
  focus: {
    list: { call: 'ipc_focus_list' },
    restoreDefaults: { call: 'ipc_focus_restore_defaults' },
    toggle: { call: 'ipc_focus_toggle' },
    ...eachWith(['id'], {
      get: 'ipc_focus_get',
      duplicate: 'ipc_focus_duplicate',
      delete: 'ipc_focus_delete',
      activate: 'ipc_focus_activate',
    }),
    create: { call: 'ipc_focus_create', args: ['name', 'effects'] },
    update: { call: 'ipc_focus_update', args: ['id', 'profile'] },
    subscribe: feed('focus', 'focus.event'),
  },
  wordometer: {
    setEnabled: { call: 'ipc_wordometer_set_enabled', args: ['enabled', 'deviceId'] },
  },
  documents: {
    getActive: { call: 'ipc_documents_active_get' },
    subscribeActive: feed('documents_active', 'documents.activeDocument.event'),
  },
  firmware: {
    ...eachWith(d, {
      checkForUpdate: 'ipc_firmware_check_for_update',
      preflightStatus: 'ipc_firmware_preflight_status',
      activeInstall: 'ipc_firmware_active_install',
      channelGet: 'ipc_firmware_channel_get',
    }),
    channelSet: { call: 'ipc_firmware_channel_set', args: ['deviceId', 'channel'] },
    subscribeCritical: { feed: 'ipc_firmware_critical_subscribe', topic: 'firmware.criticalUpdate.event' },
  },
  system: {
    accessibilityStatus: { call: 'ipc_accessibility_status' },
    subscribeAccessibility: feed('accessibility', 'system.accessibility.event'),
    subscribeToasts: feed('toast', 'system.toast.event'),
  },
  apps: {
    list: { call: 'ipc_apps_list' },
  },
  catalog: {
    list: { call: 'catalog_list' },
    getApp: { call: 'catalog_get_app', args: ['bundleId'] },
  },
  macros: {
    run: { call: 'macros_run', args: ['deviceId', 'macroId'] },
  },
  debug: {
    subscribeFrames: feed('debug_frames', 'debug.frames.event'),
    passthrough: { call: 'ipc_debug_passthrough', args: ['deviceId', 'frameHex'], pick: 'frame_hex' },
    listEndpoints: { call: 'ipc_debug_endpoints_list' },
    invokeEndpoint: { call: 'ipc_debug_endpoints_invoke', args: ['deviceId', 'mcu', 'endpoint', 'payloadJson'] },
  },
  activeKeyboardApi: {
    get: { call: 'ipc_devices_active_keyboard_get' },
    set: { call: 'ipc_devices_active_keyboard_set', args: d },
    subscribe: feed('devices_active_keyboard', 'devices.activeKeyboard.event'),
  },
  knownDevicesApi: {
    subscribe: feed('devices_known', 'devices.known.event'),
  },
  outdatedDevicesApi: {
    subscribe: feed('devices_outdated', 'devices.outdated.event'),
  },
  usbAccessApi: {
    subscribe: feed('devices_usb_access', 'devices.usbAccess.event'),
  },
  preferencesApi: {
    get: { call: 'ipc_preferences_get' },
  },
  cloudAuthApi: {
    status: { call: 'ipc_sendrel_auth_status' },
    signInMethods: { call: 'ipc_sendrel_auth_sign_in_methods' },
    subscribeAuthEvents: feed('sendrel_auth', 'sendrel.auth.event'),
  },
  cloudSyncApi: {
    status: { call: 'ipc_sendrel_sync_status' },
    syncNow: { call: 'ipc_sendrel_sync_now' },
    resolve: { call: 'ipc_sendrel_sync_resolve', args: ['conflictId', 'choices'] },
    subscribeSyncEvents: feed('sendrel_sync', 'sendrel.sync.event'),
  },
  cloudReplicaApi: {
    status: { call: 'ipc_sendrel_replica_status' },
    set: { call: 'ipc_sendrel_replica_set', args: ['scope', 'key', 'valueJson'] },
    resolve: { call: 'ipc_sendrel_replica_resolve', args: ['conflictId', 'choices'] },
    subscribeReplicaEvents: feed('sendrel_replica', 'sendrel.replica.event'),
  },
  cloudNotificationsApi: {
    subscribeNotifications: feed('sendrel_notifications', 'sendrel.notifications.event'),
  },
} satisfies Record<string, NamespaceTable>;
