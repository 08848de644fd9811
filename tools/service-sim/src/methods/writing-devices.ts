// The writing devices (Nimbo, Marrowin, smart Hearthdeck): their records, live state, display
// settings, configuration, USB-drive switch, computer pairing and key-code feed. Each profile
// answers only the methods its device has; the others fail with -32032 as the service does.
import { invalidParams, paramsObject, RpcFault } from "../jsonrpc.js";
import type { MethodTable, Service } from "../service.js";
import type { DeviceRecord, DeviceRoster } from "./devices.js";
import { namedDevice } from "./device-params.js";

export const UNSUPPORTED = -32032;

export const WRITING_PROFILES = ["nimbo", "marrowin", "hearthdeck"] as const;
export type WritingProfile = (typeof WRITING_PROFILES)[number];

export function isWritingProfile(value: unknown): value is WritingProfile {
  return (WRITING_PROFILES as readonly unknown[]).includes(value);
}

export const USB_OUTCOMES = ["done", "pending", "no_host", "corvane_ejects", "replug", "not_attached", "unsupported", "failed", "in_use"] as const;
export type UsbOutcome = (typeof USB_OUTCOMES)[number];

const FAMILY: Record<WritingProfile, string> = { nimbo: "nimbo", marrowin: "marrowin", hearthdeck: "smart-hearthdeck" };

const CALLS = {
  state: "device.state.get",
  identity: "device.identity.get",
  stats: "device.stats.get",
  settingsGet: "device.settings.get",
  settingsSet: "device.settings.set",
  configGet: "device.config.get",
  configSet: "device.config.set",
  usbGet: "device.usbDrive.get",
  usbSet: "device.usbDrive.set",
  usbSubscribe: "device.usbDrive.subscribe",
  pairBegin: "device.pair.begin",
  pairPoll: "device.pair.poll",
  pairCancel: "device.pair.cancel",
  bondForget: "device.bond.forget",
  keycodes: "device.keycodes.subscribe",
} as const;

const ALL_METHODS: readonly string[] = Object.values(CALLS);
const METHODS: Record<WritingProfile, readonly string[]> = {
  nimbo: [CALLS.state, CALLS.identity, CALLS.stats, CALLS.settingsGet, CALLS.settingsSet, CALLS.configGet, CALLS.configSet],
  marrowin: ALL_METHODS,
  hearthdeck: ALL_METHODS.filter((m) => m !== CALLS.stats && !m.startsWith("device.usbDrive.")),
};

export interface LiveState {
  locked: boolean | null;
  wire_unlocked: boolean | null;
  signed_in: boolean | null;
  awake: boolean | null;
  word_count: number | null;
  session_seconds: number | null;
}

export interface DisplaySettings {
  backlight_enabled: boolean;
  backlight_brightness: number;
  kbd_backlight_enabled?: boolean;
  kbd_backlight_brightness?: number;
}

export interface DeviceConfig {
  active_keyboard_layout: string;
  keyboard_layouts: string[];
  font: number;
  timezone: string;
  sync_folder: string;
  lock_enabled: boolean;
  lock_can_enable: boolean;
  stay_awake_connected: boolean;
  timeout_connected_min: number;
  timeout_disconnected_min: number;
  power_policy_supported: boolean;
  refusal: string | null;
}

/** What a test has scripted for the device's next answers. */
export interface WritingScript {
  usb_outcome: UsbOutcome;
  pair_status: string;
  /** the reason the device gives for refusing the next change of this field */
  config_refusal: { field: string; reason: string | null } | null;
}

interface WritingDevice {
  profile: WritingProfile;
  state: LiveState;
  settings: DisplaySettings;
  limits: { backlight: number; kbd: number };
  config: DeviceConfig;
  usb: { shown: boolean; removal_failed: boolean };
  email: string;
  script: WritingScript;
}

export function writingDeviceRecord(profile: WritingProfile, state: LiveState = defaultLiveState()): DeviceRecord {
  const common = {
    family: FAMILY[profile],
    hardware_generation: 1,
    mode: "normal",
    mount_path: null,
    account_match: "unknown",
    drafts_generation: 0,
    config_generation: 0,
    transport: "usb",
    transports: [{ kind: "usb" }],
    reachability: "reachable",
  };
  if (profile === "nimbo") {
    return {
      ...common,
      device_id: "nimbo-sim-1",
      display_name: "Nimbo",
      serial: "NB24110042",
      firmware_version: "1.8.2",
      battery: { percent: 64, charging: false },
      pairing: null,
      drafting_live: null,
      capabilities: ["stats"],
      capability_names: ["device-state", "device-identity", "backlight", "device-config", "drafts", "drafts-mutate", "drafts-open"],
    };
  }
  if (profile === "marrowin") {
    return {
      ...common,
      device_id: "marrowin-sim-1",
      display_name: "Marrowin",
      serial: "MW25020117",
      firmware_version: "3.1.0",
      battery: { percent: 92, charging: true },
      pairing: "unpaired",
      drafting_live: state,
      capabilities: ["stats", "usb-drive-switch", "custom-keymaps", "draft-replace"],
      capability_names: [
        "device-state",
        "state-push",
        "device-identity",
        "backlight",
        "device-config",
        "keycode-stream",
        "drafts",
        "drafts-mutate",
        "drafts-open",
        "drafts-mutate-immediate",
        "dfu",
      ],
    };
  }
  return {
    ...common,
    device_id: "hearthdeck-sim-1",
    display_name: "Hearthdeck",
    serial: "HD23090007",
    firmware_version: "2.0.5",
    battery: { percent: 41, charging: false },
    pairing: "unpaired",
    drafting_live: state,
    capabilities: [],
    firmware_capabilities: ["device_state", "device_identity", "backlight", "device_config", "keycode_stream", "drafts", "drafts_mutate", "drafts_open"],
  };
}

function defaultLiveState(): LiveState {
  return { locked: false, wire_unlocked: false, signed_in: true, awake: true, word_count: 1234, session_seconds: 754 };
}

function defaultDevice(profile: WritingProfile): WritingDevice {
  const keyboard = profile !== "nimbo";
  return {
    profile,
    state: defaultLiveState(),
    settings: {
      backlight_enabled: true,
      backlight_brightness: 5,
      ...(keyboard ? { kbd_backlight_enabled: false, kbd_backlight_brightness: 3 } : {}),
    },
    limits: { backlight: profile === "marrowin" ? 7 : 10, kbd: 5 },
    config: {
      active_keyboard_layout: "en",
      keyboard_layouts: ["en", "de", "fr"],
      font: 1,
      timezone: "Europe/Berlin",
      sync_folder: "Drafts",
      lock_enabled: false,
      lock_can_enable: profile !== "nimbo",
      stay_awake_connected: false,
      timeout_connected_min: 30,
      timeout_disconnected_min: 10,
      power_policy_supported: profile !== "hearthdeck",
      refusal: null,
    },
    usb: { shown: false, removal_failed: false },
    email: "writer@example.com",
    script: { usb_outcome: "done", pair_status: "pending", config_refusal: null },
  };
}

function profileOf(record: DeviceRecord): WritingProfile | null {
  for (const p of WRITING_PROFILES) if (FAMILY[p] === record.family) return p;
  return null;
}

const CONFIG_FIELDS = [
  "active-keyboard-layout",
  "font",
  "timezone",
  "sync-folder",
  "lock-enabled",
  "stay-awake-connected",
  "timeout-connected-min",
  "timeout-disconnected-min",
] as const;

function flag(value: string): boolean {
  if (value !== "1" && value !== "0") throw invalidParams('value must be "1" or "0"');
  return value === "1";
}

function minutes(value: string): number {
  if (!/^[0-9]+$/.test(value) || Number(value) < 1 || Number(value) > 120) throw invalidParams("value must be whole minutes from 1 to 120");
  return Number(value);
}

/** The stored, typed configuration after one field's change (the text the page sends). */
function applyConfig(config: DeviceConfig, field: string, value: string): DeviceConfig {
  switch (field) {
    case "active-keyboard-layout":
      if (!config.keyboard_layouts.includes(value)) throw invalidParams(`layout ${value} is not on the device`);
      return { ...config, active_keyboard_layout: value };
    case "font":
      if (!["0", "1", "2"].includes(value)) throw invalidParams('font must be "0", "1" or "2"');
      return { ...config, font: Number(value) };
    case "timezone":
      if (value === "") throw invalidParams("timezone must not be empty");
      return { ...config, timezone: value };
    case "sync-folder":
      return { ...config, sync_folder: value };
    case "lock-enabled":
      return { ...config, lock_enabled: flag(value) };
    case "stay-awake-connected":
      return { ...config, stay_awake_connected: flag(value) };
    case "timeout-connected-min":
      return { ...config, timeout_connected_min: minutes(value) };
    default:
      return { ...config, timeout_disconnected_min: minutes(value) };
  }
}

function wholeNumber(v: unknown): v is number {
  return typeof v === "number" && Number.isInteger(v) && v >= 0;
}

/** US-layout characters as the device's key codes (shift is code 42). */
const KEY_CODES: Record<string, number> = (() => {
  const rows: Array<[string, number]> = [
    ["1234567890-=", 2],
    ["qwertyuiop[]", 16],
    ["asdfghjkl;'`", 30],
    ["zxcvbnm,./", 44],
  ];
  const out: Record<string, number> = { " ": 57, "\n": 28, "\t": 15, "\\": 43 };
  for (const [keys, first] of rows) [...keys].forEach((k, i) => (out[k] = first + i));
  return out;
})();
const SHIFTED = '!@#$%^&*()_+{}:"~<>?|';
const UNSHIFTED = "1234567890-=[];'`,./\\";
const SHIFT = 42;

/** The presses and releases that type `text`; characters without a key are refused. */
export function keyEventsFor(text: string): Array<{ code: number; pressed: boolean }> {
  const events: Array<{ code: number; pressed: boolean }> = [];
  for (const ch of text) {
    const lower = ch.toLowerCase();
    const shiftAt = SHIFTED.indexOf(ch);
    const base = shiftAt >= 0 ? UNSHIFTED[shiftAt]! : lower;
    const code = KEY_CODES[base];
    if (code === undefined) throw new Error(`no key types ${JSON.stringify(ch)}`);
    const shifted = shiftAt >= 0 || (ch !== lower && /\p{Lu}/u.test(ch));
    if (shifted) events.push({ code: SHIFT, pressed: true });
    events.push({ code, pressed: true }, { code, pressed: false });
    if (shifted) events.push({ code: SHIFT, pressed: false });
  }
  return events;
}

export class WritingDevices {
  private readonly byDevice = new Map<string, WritingDevice>();

  constructor(
    private readonly roster: DeviceRoster,
    private readonly service: () => Service | null,
  ) {}

  /** Attaches a device of the profile, its record changed by `overrides`. */
  attach(profile: WritingProfile, overrides: Record<string, unknown> = {}): DeviceRecord {
    const device = defaultDevice(profile);
    const base = writingDeviceRecord(profile, device.state);
    const record = { ...base, ...overrides } as DeviceRecord;
    if (record.drafting_live !== null && typeof record.drafting_live === "object") {
      device.state = { ...device.state, ...(record.drafting_live as Partial<LiveState>) };
      record.drafting_live = device.state;
    }
    this.byDevice.set(record.device_id, device);
    this.roster.attach(record);
    return record;
  }

  /** The device's simulated parts, made for a writing device attached in another way. */
  device(record: DeviceRecord): WritingDevice | null {
    let device = this.byDevice.get(record.device_id);
    if (device === undefined) {
      const profile = profileOf(record);
      if (profile === null) return null;
      device = defaultDevice(profile);
      this.byDevice.set(record.device_id, device);
    }
    return device;
  }

  /** The device a method names, when its profile has that method. */
  serving(method: string, params: unknown): { record: DeviceRecord; device: WritingDevice } {
    const record = namedDevice(this.roster, params);
    const device = this.device(record);
    if (device === null || !METHODS[device.profile].includes(method)) {
      throw new RpcFault(UNSUPPORTED, `${record.device_id} does not support ${method}`);
    }
    return { record, device };
  }

  private found(deviceId: string): { record: DeviceRecord; device: WritingDevice } {
    const record = this.roster.list().find((d) => d.device_id === deviceId);
    const device = record && this.device(record);
    if (!record || !device) throw new Error(`no attached writing device ${deviceId}`);
    return { record, device };
  }

  /** Changes the live state; a device that pushes it shows it in its record at once. */
  setLive(deviceId: string, changes: Partial<LiveState>): LiveState {
    const { record, device } = this.found(deviceId);
    device.state = { ...device.state, ...changes };
    if (record.drafting_live !== null && typeof record.drafting_live === "object") {
      this.roster.update(deviceId, { drafting_live: device.state });
    }
    return device.state;
  }

  setScript(deviceId: string, changes: Partial<WritingScript>): WritingScript {
    const { device } = this.found(deviceId);
    device.script = { ...device.script, ...changes };
    return device.script;
  }

  setLimits(deviceId: string, changes: Partial<WritingDevice["limits"]>): WritingDevice["limits"] {
    const { device } = this.found(deviceId);
    device.limits = { ...device.limits, ...changes };
    return device.limits;
  }

  /** Ends a pairing under way the way the device would: "paired", "stale-bond", ... */
  endPairing(deviceId: string, result: string): void {
    const { record } = this.found(deviceId);
    if (record["pairing"] !== "pairing") throw new Error(`${deviceId} is not pairing`);
    this.roster.update(deviceId, { pairing: result });
    if (result === "paired") this.setLive(deviceId, { wire_unlocked: true });
  }

  /** Types the text as key presses and releases on the device's key-code feed. */
  type(deviceId: string, text: string): number {
    this.found(deviceId);
    let delivered = 0;
    for (const e of keyEventsFor(text)) delivered += this.keycode(deviceId, e.code, e.pressed);
    return delivered;
  }

  keycode(deviceId: string, code: number, pressed: boolean): number {
    return (
      this.service()?.publish("device.keycodes.event", { device_id: deviceId, code, pressed }, (sub) => sub.params["device_id"] === deviceId) ??
      0
    );
  }

  bumpConfig(deviceId: string): void {
    const { record } = this.found(deviceId);
    this.roster.update(deviceId, { config_generation: Number(record["config_generation"] ?? 0) + 1 });
  }

  setPairing(deviceId: string, pairing: string): void {
    this.roster.update(deviceId, { pairing });
  }

  usbValue(deviceId: string): { device_id: string; shown: boolean; removal_failed: boolean } {
    const { device } = this.found(deviceId);
    return { device_id: deviceId, ...device.usb };
  }

  publishUsb(deviceId: string): number {
    return (
      this.service()?.publish("device.usbDrive.event", { value: this.usbValue(deviceId) }, (sub) => sub.params["device_id"] === deviceId) ?? 0
    );
  }

  /** The switch's change as the device takes it for `outcome`. */
  switchUsb(record: DeviceRecord, device: WritingDevice, shown: boolean, outcome: UsbOutcome): void {
    const id = record.device_id;
    if (outcome === "done" || outcome === "corvane_ejects") {
      device.usb = { shown, removal_failed: false };
      this.roster.update(id, shown ? { mode: "mass-storage", mount_path: `/media/writer/${String(record["display_name"]).toUpperCase()}` } : { mode: "normal", mount_path: null });
    } else if (outcome === "in_use" && !shown) {
      device.usb = { shown: true, removal_failed: true };
    } else if (outcome === "not_attached" || outcome === "pending") {
      device.usb = { ...device.usb, shown };
    }
  }
}

export function registerWritingDevices(table: MethodTable, writing: WritingDevices): void {
  const args = (ctx: { params: unknown }) => paramsObject(ctx.params);
  table.set(CALLS.state, ({ method, params }) => ({ state: writing.serving(method, params).device.state }));
  table.set(CALLS.identity, ({ method, params }) => {
    const { device } = writing.serving(method, params);
    const { signed_in, locked, wire_unlocked } = device.state;
    const disclosed = signed_in === true && (locked === false || wire_unlocked === true);
    return { signed_in: signed_in === true, disclosed, email: disclosed ? device.email : null };
  });
  table.set(CALLS.stats, ({ method, params }) => {
    const { device } = writing.serving(method, params);
    return { stats: { draft_word_count: device.state.word_count, session_seconds: device.state.session_seconds } };
  });
  table.set(CALLS.settingsGet, ({ method, params }) => ({ settings: writing.serving(method, params).device.settings }));
  table.set(CALLS.settingsSet, ({ method, params }) => {
    const { device } = writing.serving(method, params);
    const sent = args({ params })["settings"] as Record<string, unknown> | undefined;
    if (typeof sent !== "object" || sent === null) throw invalidParams("settings must be an object");
    if (typeof sent["backlight_enabled"] !== "boolean" || !wholeNumber(sent["backlight_brightness"])) {
      throw invalidParams("settings need backlight_enabled and a whole backlight_brightness");
    }
    const next: DisplaySettings = {
      backlight_enabled: sent["backlight_enabled"],
      backlight_brightness: Math.min(sent["backlight_brightness"], device.limits.backlight),
    };
    if (device.settings.kbd_backlight_enabled !== undefined) {
      const on = sent["kbd_backlight_enabled"] ?? device.settings.kbd_backlight_enabled;
      const level = sent["kbd_backlight_brightness"] ?? device.settings.kbd_backlight_brightness;
      if (typeof on !== "boolean" || !wholeNumber(level)) throw invalidParams("bad keyboard backlight settings");
      next.kbd_backlight_enabled = on;
      next.kbd_backlight_brightness = Math.min(level, device.limits.kbd);
    }
    device.settings = next;
    return { settings: next };
  });
  table.set(CALLS.configGet, ({ method, params }) => ({ config: writing.serving(method, params).device.config }));
  table.set(CALLS.configSet, ({ method, params }) => {
    const { record, device } = writing.serving(method, params);
    const p = args({ params });
    const field = p["field"];
    const value = p["value"];
    if (typeof field !== "string" || !(CONFIG_FIELDS as readonly string[]).includes(field)) {
      throw invalidParams(`field must be one of ${CONFIG_FIELDS.join(", ")}`);
    }
    if (typeof value !== "string") throw invalidParams("value must be a string");
    const refusal = device.script.config_refusal;
    if (refusal !== null && refusal.field === field) {
      device.script = { ...device.script, config_refusal: null };
      // Without a reason the device only leaves the old value in place.
      device.config = { ...device.config, refusal: refusal.reason };
      return { config: device.config };
    }
    if (field === "lock-enabled" && value === "1" && !device.config.lock_can_enable) {
      device.config = { ...device.config, refusal: "No lockscreen password is set on the device." };
      return { config: device.config };
    }
    device.config = { ...applyConfig(device.config, field, value), refusal: null };
    writing.bumpConfig(record.device_id);
    return { config: device.config };
  });
  table.set(CALLS.usbGet, ({ method, params }) => ({ value: writing.usbValue(writing.serving(method, params).record.device_id) }));
  table.set(CALLS.usbSet, ({ method, params, afterAnswer }) => {
    const { record, device } = writing.serving(method, params);
    const shown = args({ params })["shown"];
    if (typeof shown !== "boolean") throw invalidParams("shown must be a boolean");
    const outcome = device.script.usb_outcome;
    writing.switchUsb(record, device, shown, outcome);
    afterAnswer(() => writing.publishUsb(record.device_id));
    return { outcome };
  });
  table.set(CALLS.usbSubscribe, ({ service, session, method, params, afterAnswer }) => {
    const { record } = writing.serving(method, params);
    const sub = service.subscribe(session, method, params);
    afterAnswer(() => service.notify(session, sub, { value: writing.usbValue(record.device_id) }));
    return { subscription_id: sub.id };
  });
  table.set(CALLS.pairBegin, ({ method, params }) => {
    const { record, device } = writing.serving(method, params);
    const status = device.script.pair_status;
    if (status === "pending") writing.setPairing(record.device_id, "pairing");
    return { status };
  });
  table.set(CALLS.pairPoll, ({ method, params }) => ({ status: writing.serving(method, params).record["pairing"] }));
  table.set(CALLS.pairCancel, ({ method, params }) => {
    const { record } = writing.serving(method, params);
    if (record["pairing"] === "pairing") writing.setPairing(record.device_id, "unpaired");
    return null;
  });
  table.set(CALLS.bondForget, ({ method, params }) => {
    writing.setPairing(writing.serving(method, params).record.device_id, "unpaired");
    return null;
  });
  table.set(CALLS.keycodes, ({ service, session, method, params }) => {
    writing.serving(method, params);
    return { subscription_id: service.subscribe(session, method, params).id };
  });
}
