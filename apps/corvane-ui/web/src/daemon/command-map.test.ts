import { describe, expect, it, vi } from 'vitest';
import { CommandGates, makeInvokeCommand, snakeCaseKeys, type ClientPort } from './adapters';
import { commandToMethod, methodsWithoutKey } from './command-map';
import { methodAccess } from './generated/registry';

function fakeClient() {
  const calls: { method: string; params: unknown; argc: number }[] = [];
  const client: ClientPort = {
    call: vi.fn(async (...args: unknown[]) => {
      calls.push({ method: args[0] as string, params: args[1], argc: args.length });
      return { ok: args[0] };
    }),
    onNotification: () => () => {},
    onReconnect: () => () => {},
  };
  return { client, calls };
}

function openInvoker() {
  const { client, calls } = fakeClient();
  const gates = new CommandGates();
  gates.enableFactoryCommands();
  gates.enableBenchPowerCommands();
  return { invoke: makeInvokeCommand(client, gates), calls };
}

describe('the command map', () => {
  const keys = Object.keys(commandToMethod);
  const methods = Object.values(commandToMethod);

  it('gives 184 keys to distinct registry methods, and every other registry method is one without a key', () => {
    expect(keys).toHaveLength(184);
    expect(new Set(methods).size).toBe(184);
    expect(methods.filter((m) => !Object.hasOwn(methodAccess, m))).toEqual([]);
    const unkeyed = Object.keys(methodAccess).filter((m) => !methods.includes(m));
    expect(new Set(unkeyed)).toEqual(methodsWithoutKey);
    expect(keys.filter((k) => !k.startsWith('ipc_')).sort()).toEqual(['catalog_get_app', 'catalog_list', 'catalog_set', 'macros_run']);
  });

  it.each([
    ['ipc_device_config_get', 'device.config.get'],
    ['ipc_device_drum_motor_jog', 'device.drumMotor.jog'],
    ['ipc_preferences_get', 'preferences.get'],
    ['ipc_devices_usb_access_subscribe', 'devices.usbAccess.subscribe'],
    ['ipc_device_draft_progress_subscribe', 'device.drafts.progress.subscribe'],
    ['ipc_device_drafts_list', 'device.drafts.list'],
    ['ipc_slots_set_profile', 'device.slots.setProfile'],
    ['ipc_documents_active_get', 'documents.activeDocument.get'],
    ['ipc_accessibility_status', 'system.accessibility.status'],
    ['ipc_toast_unsubscribe', 'system.toast.unsubscribe'],
    ['ipc_sendrel_auth_sign_in_browser', 'sendrel.auth.signIn'],
    ['ipc_sendrel_auth_sign_in_complete', 'sendrel.auth.signIn.complete'],
    ['ipc_host_account_set', 'host.account.set'],
    ['ipc_firmware_critical_subscribe', 'firmware.criticalUpdate.subscribe'],
    ['ipc_rollback_restore', 'device.rollback.restore'],
    ['catalog_get_app', 'catalog.getApp'],
    ['macros_run', 'macros.run'],
    ['ipc_factory_records_export_summary', 'factory.records.exportSummary'],
  ])('%s serves %s', (key, method) => {
    expect(commandToMethod[key]).toBe(method);
  });

  it.each(['ipc_device_drafts_get', 'ipc_device_slots_list', 'ipc_timer_toggle', 'ipc_focus_toggle_profile', 'ipc_system_handshake',
    'ipc_system_developer_mode_get', 'get_developer_mode', 'set_developer_mode', 'write_debug_frames_ndjson', 'write_chosen_file', 'ipc_layer_rules_get',
    'constructor', 'ipc_power_session_list'])('has no entry for %s', (key) => {
    expect(Object.hasOwn(commandToMethod, key)).toBe(false);
  });
});

describe('invokeCommand', () => {
  const entries = Object.entries(commandToMethod);

  it.each(entries)('%s calls %s with top-level keys converted, nested ones as written', async (key, method) => {
    const { invoke, calls } = openInvoker();
    const args = { deviceId: 'd-1', slotIndex: 2, already_snake: true, nested: { innerKey: 1, deep: { camelCase: 2 } } };
    await expect(invoke(key, args)).resolves.toEqual({ ok: method });
    const untouched = method.startsWith('factory.');
    expect(calls).toEqual([
      {
        method,
        params: untouched
          ? args
          : { device_id: 'd-1', slot_index: 2, already_snake: true, nested: { innerKey: 1, deep: { camelCase: 2 } } },
        argc: 2,
      },
    ]);
  });

  it.each(Object.keys(methodAccess).filter((m) => m.startsWith('power.')))(
    'takes the bench-power method %s under its own name with parameters as written',
    async (method) => {
      const { invoke, calls } = openInvoker();
      await invoke(method, { sessionId: 's', captureId: 'c' });
      expect(calls).toEqual([{ method, params: { sessionId: 's', captureId: 'c' }, argc: 2 }]);
    },
  );

  it('calls without parameters when given no arguments, so no params member goes out', async () => {
    const { invoke, calls } = openInvoker();
    await invoke('ipc_focus_list');
    expect(calls).toEqual([{ method: 'focus.list', params: undefined, argc: 1 }]);
  });

  it.each([
    ['ipc_no_such_thing', 'no WS method mapping for command "ipc_no_such_thing"'],
    ['power.session.missing', 'no WS method mapping for command "power.session.missing"'],
    ['device.config.get', 'no WS method mapping for command "device.config.get"'],
    ['get_developer_mode', 'no WS method mapping for command "get_developer_mode"'],
  ])('refuses %s before sending anything', async (key, message) => {
    const { invoke, calls } = openInvoker();
    await expect(invoke(key, {})).rejects.toThrow(new Error(message));
    expect(calls).toEqual([]);
  });

  it('keeps factory and bench-power methods closed until their gate opens, naming the key', async () => {
    const { client, calls } = fakeClient();
    const gates = new CommandGates();
    const invoke = makeInvokeCommand(client, gates);
    await expect(invoke('ipc_factory_burn', { imagePath: '/x.bin' })).rejects.toThrow(
      new Error('factory command "ipc_factory_burn" is unavailable in this build'),
    );
    await expect(invoke('power.session.list', { limit: 3 })).rejects.toThrow(
      new Error('power command "power.session.list" is unavailable in this build'),
    );
    await expect(invoke('power.nope')).rejects.toThrow('no WS method mapping for command "power.nope"');
    await invoke('ipc_device_drum_motor_halt', { deviceId: 'd' });
    expect(calls.map((c) => c.method)).toEqual(['device.drumMotor.halt']);

    gates.enableFactoryCommands();
    await invoke('ipc_factory_burn', { imagePath: '/x.bin' });
    await expect(invoke('power.session.list')).rejects.toThrow('power command');
    gates.enableBenchPowerCommands();
    await invoke('power.session.list', { limit: 3 });
    expect(calls.slice(1)).toEqual([
      { method: 'factory.burn', params: { imagePath: '/x.bin' }, argc: 2 },
      { method: 'power.session.list', params: { limit: 3 }, argc: 2 },
    ]);
  });

  it('passes the error of the call on unchanged', async () => {
    const failure = Object.assign(new Error('busy'), { code: -32012 });
    const client: ClientPort = { call: async () => Promise.reject(failure), onNotification: () => () => {}, onReconnect: () => () => {} };
    await expect(makeInvokeCommand(client, new CommandGates())('ipc_focus_toggle')).rejects.toBe(failure);
  });

  it.each([
    [{ deviceId: 1 }, { device_id: 1 }],
    [{ subscriptionId: 's' }, { subscription_id: 's' }],
    [{ conflictId: 'c', redirectURL: 'u' }, { conflict_id: 'c', redirect_u_r_l: 'u' }],
    [{ already_snake: 1 }, { already_snake: 1 }],
  ])('snake-cases %j as %j', (input, output) => {
    expect(snakeCaseKeys(input)).toEqual(output);
  });
});
