// "firmware." methods of the Tallowmere: its update channel, the feed's release per channel, the
// pre-flight checks and a simulated install. An install never runs on its own: each step waits for
// the control channel to advance it, so tests follow it event by event without sleeping.
import { paramsObject, RpcFault, invalidParams } from "../jsonrpc.js";
import type { MethodTable, Service } from "../service.js";
import type { DeviceRecord, DeviceRoster } from "./devices.js";
import { namedDevice } from "./device-params.js";

export const FIRMWARE_REFUSED = -32005;
export const FIRMWARE_BUSY = -32010;
export const FIRMWARE_FEED_FAILED = -32011;

export const FIRMWARE_CHANNELS = ["release", "beta"] as const;
export type FirmwareChannel = (typeof FIRMWARE_CHANNELS)[number];

export const PREFLIGHT_CHECKS = ["usb_connected", "battery_over_50", "exclusive_lock", "free_space", "settings_compatible"] as const;

export const INSTALL_STEPS = ["verifying", "erasing", "writing", "activating", "done", "failed"] as const;

/** What the feed answers for one channel; absent: no release configured (only the update flag counts). */
export type ChannelRelease =
  | { kind: "release"; latest_version: string; release_notes: string }
  | { kind: "nothing_published" }
  | { kind: "error"; message: string };

export interface PreflightCheck {
  name: string;
  status: { kind: "ok" | "failed"; reason?: string };
}

/** How the next install of a device goes. */
export interface InstallScenario {
  /** the bundle carries a motor image, flashed first */
  motor: boolean;
  /** the first event of this step (and controller, when given) fails with the message */
  fail_at: { step: string; mcu?: "motor" | "main"; message: string } | null;
  /** the keyboard is unplugged halfway through writing its main image */
  unplug: { with_failed: boolean } | null;
  /** the versions the keyboard reports after the reboot; the channel's release (else 2.5.0) when absent */
  version: string | null;
  motor_version: string;
}

export type InstallEvent = Record<string, unknown> & { subscription_id: string; device_id: string; step: string };

type ScriptItem = { event: Omit<InstallEvent, "subscription_id" | "device_id"> } | { detach: true } | { attach: true };

interface Install {
  subscriptionId: string;
  script: ScriptItem[];
  last: InstallEvent | null;
  ended: boolean;
  /** what the keyboard reports after its reboot */
  version: string;
}

export function defaultScenario(): InstallScenario {
  return { motor: false, fail_at: null, unplug: null, version: null, motor_version: "1.4.0" };
}

function installScript(s: InstallScenario, version: string): ScriptItem[] {
  const ev = (step: string, extra: Record<string, unknown> = {}): ScriptItem => ({ event: { step, ...extra } });
  const image = (mcu: "motor" | "main"): ScriptItem[] => [
    ev("erasing", { mcu }),
    ev("writing", { mcu, progress_percent: 0 }),
    ev("writing", { mcu, progress_percent: 50 }),
    ev("writing", { mcu, progress_percent: 100 }),
  ];
  return [
    ev("verifying", { message: "Verifying the signed bundle" }),
    ...(s.motor ? [...image("motor"), ev("activating", { mcu: "motor", message: "Motor MCU rebooting" })] : []),
    ...image("main"),
    ev("activating", { mcu: "main", message: "Rebooting onto the new firmware" }),
    { detach: true },
    { attach: true },
    ev("done", { message: `Installed v${version}` }),
  ];
}

const ends = (step: unknown) => step === "done" || step === "failed";

export class FirmwareState {
  private readonly channels = new Map<string, FirmwareChannel>();
  private readonly releases = new Map<FirmwareChannel, ChannelRelease>();
  private readonly checks = new Map<string, PreflightCheck[]>();
  private readonly scenarios = new Map<string, InstallScenario>();
  private readonly installs = new Map<string, Install>();
  /** records of devices unplugged or rebooting mid-install, to put back */
  private readonly away = new Map<string, DeviceRecord>();
  private nextSubscription = 1;

  constructor(
    private readonly roster: DeviceRoster,
    private readonly service: () => Service | null,
    private readonly updateFlag: (deviceId: string) => boolean,
  ) {}

  channel(deviceId: string): FirmwareChannel {
    return this.channels.get(deviceId) ?? "release";
  }

  setChannel(deviceId: string, channel: FirmwareChannel): void {
    this.channels.set(deviceId, channel);
  }

  setRelease(channel: FirmwareChannel, release: ChannelRelease | null): void {
    if (release === null) this.releases.delete(channel);
    else this.releases.set(channel, release);
  }

  checkForUpdate(device: DeviceRecord): Record<string, unknown> {
    const channel = this.channel(device.device_id);
    const release = this.releases.get(channel);
    const flagged = this.updateFlag(device.device_id);
    if (release === undefined) return { update_available: flagged };
    if (release.kind === "error") throw new RpcFault(FIRMWARE_FEED_FAILED, release.message);
    if (release.kind === "nothing_published") return { nothing_published_on: channel, update_available: false };
    return {
      update_available: flagged || release.latest_version !== device["firmware_version"],
      manifest: { latest_version: release.latest_version, channel, release_notes: release.release_notes },
    };
  }

  setChecks(deviceId: string, checks: PreflightCheck[]): void {
    this.checks.set(deviceId, structuredClone(checks));
  }

  preflight(deviceId: string): { checks: PreflightCheck[] } {
    const set = this.checks.get(deviceId) ?? PREFLIGHT_CHECKS.map((name) => ({ name, status: { kind: "ok" as const } }));
    return { checks: structuredClone(set) };
  }

  setScenario(deviceId: string, scenario: InstallScenario): void {
    this.scenarios.set(deviceId, scenario);
  }

  activeInstall(deviceId: string): { event: InstallEvent | null } {
    return { event: this.installs.get(deviceId)?.last ?? null };
  }

  runningInstalls(): number {
    return [...this.installs.values()].filter((i) => !i.ended).length;
  }

  start(device: DeviceRecord): string {
    if (device.family !== "tallowmere") throw new RpcFault(FIRMWARE_REFUSED, `firmware.update refused: ${device.device_id} is not a Tallowmere`);
    const running = this.installs.get(device.device_id);
    if (running && !running.ended) throw new RpcFault(FIRMWARE_BUSY, `firmware.update refused: an install is already running on ${device.device_id}`);
    const scenario = this.scenarios.get(device.device_id) ?? defaultScenario();
    const release = this.releases.get(this.channel(device.device_id));
    const version = scenario.version ?? (release?.kind === "release" ? release.latest_version : "2.5.0");
    const subscriptionId = `fw-${this.nextSubscription++}`;
    this.installs.set(device.device_id, { subscriptionId, script: installScript(scenario, version), last: null, ended: false, version });
    return subscriptionId;
  }

  /** Plays the next step of a device's install; answers what happened. */
  advance(deviceId: string): Record<string, unknown> {
    const install = this.installs.get(deviceId);
    if (install === undefined || install.ended) throw new Error(`no install running on ${deviceId}`);
    const scenario = this.scenarios.get(deviceId) ?? defaultScenario();
    const item = install.script.shift();
    if (item === undefined) throw new Error(`the install of ${deviceId} has nothing left to do`);
    if ("detach" in item) return this.unplug(deviceId);
    if ("attach" in item) {
      const record = this.away.get(deviceId)!;
      this.away.delete(deviceId);
      this.roster.attach({
        ...record,
        firmware_version: install.version,
        ...(scenario.motor ? { motor_firmware_version: scenario.motor_version } : {}),
      });
      return { item: "attached", remaining: install.script.length };
    }
    const { event } = item;
    const mcu = event["mcu"] === "motor" ? "motor" : "main";
    const fail = scenario.fail_at;
    if (fail && fail.step === event.step && (fail.mcu === undefined || fail.mcu === mcu)) {
      return this.emit(deviceId, install, { step: "failed", ...(event["mcu"] ? { mcu: event["mcu"] } : {}), message: fail.message });
    }
    if (scenario.unplug && event.step === "writing" && mcu === "main" && event["progress_percent"] === 50) {
      this.unplug(deviceId);
      if (scenario.unplug.with_failed) {
        return this.emit(deviceId, install, { step: "failed", mcu: "main", message: "Tallowmere was disconnected while writing its firmware" });
      }
      // The service loses the keyboard without a word; the install is gone.
      this.installs.delete(deviceId);
      return { item: "unplugged", remaining: 0 };
    }
    return this.emit(deviceId, install, event);
  }

  private unplug(deviceId: string): Record<string, unknown> {
    const record = this.roster.list().find((d) => d.device_id === deviceId);
    if (record) {
      this.away.set(deviceId, record);
      this.roster.detach(deviceId);
    }
    return { item: "detached", remaining: this.installs.get(deviceId)?.script.length ?? 0 };
  }

  private emit(deviceId: string, install: Install, body: Omit<InstallEvent, "subscription_id" | "device_id">): Record<string, unknown> {
    const event = { subscription_id: install.subscriptionId, device_id: deviceId, ...body } as InstallEvent;
    install.last = event;
    if (ends(event.step)) {
      install.ended = true;
      install.script = [];
    }
    const delivered = this.service()?.broadcast("firmware.event", event) ?? 0;
    return { item: "event", event, delivered, remaining: install.script.length };
  }
}

function channelParam(params: unknown): FirmwareChannel {
  const channel = paramsObject(params)["channel"];
  if (!(FIRMWARE_CHANNELS as readonly unknown[]).includes(channel)) throw invalidParams(`channel must be one of ${FIRMWARE_CHANNELS.join(", ")}`);
  return channel as FirmwareChannel;
}

export function registerFirmware(table: MethodTable, roster: DeviceRoster, firmware: FirmwareState): void {
  table.set("firmware.channel.get", ({ params }) => ({ channel: firmware.channel(namedDevice(roster, params).device_id) }));
  table.set("firmware.channel.set", ({ params }) => {
    const device = namedDevice(roster, params);
    firmware.setChannel(device.device_id, channelParam(params));
    return { channel: firmware.channel(device.device_id) };
  });
  table.set("firmware.checkForUpdate", ({ params }) => firmware.checkForUpdate(namedDevice(roster, params)));
  table.set("firmware.preflightStatus", ({ params }) => firmware.preflight(namedDevice(roster, params).device_id));
  // A device that went away mid-install is still asked about, so an unknown one answers no event.
  table.set("firmware.activeInstall", ({ params }) => {
    const id = paramsObject(params)["device_id"];
    if (typeof id !== "string") throw invalidParams("device_id must be a string");
    return firmware.activeInstall(id);
  });
  table.set("firmware.update", ({ params }) => {
    const device = namedDevice(roster, params);
    const p = paramsObject(params);
    if (typeof p["bundle_base64"] !== "string") throw invalidParams("bundle_base64 must be a string");
    return { subscription_id: firmware.start(device) };
  });
}
