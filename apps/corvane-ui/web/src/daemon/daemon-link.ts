// The window's side of the service connection behind `DaemonProvider`: the device list and its
// events, the known-devices flag, outdated devices, the active-keyboard choice and the set of
// devices being updated, kept from the page's daemon layer.
import type { DaemonRole, DeviceRecord } from '../app/daemon-seam';
import type { NotificationHandler } from './client';

import type { ApiLayer } from './apis';
import type { DaemonInstance } from './instance';
import { ListenerSet } from './listeners';
import type { DaemonStatus } from './status';

export interface KeyboardChoice {
  chosen: string | null;
  active: string | null;
}

export interface LinkView {
  devices: readonly DeviceRecord[];
  devicesLoaded: boolean;
  tallowmereKnown: boolean | null;
  outdatedDevices: readonly string[];
  keyboard: KeyboardChoice;
  updatingDeviceIds: ReadonlySet<string>;
}

function isDevice(value: unknown): value is DeviceRecord {
  return (
    value !== null &&
    typeof value === 'object' &&
    typeof (value as DeviceRecord).device_id === 'string' &&
    typeof (value as DeviceRecord).family === 'string'
  );
}

function deviceList(answer: unknown): DeviceRecord[] {
  const list = Array.isArray(answer) ? answer : (answer as { devices?: unknown } | null)?.devices;
  return Array.isArray(list) ? list.filter(isDevice) : [];
}

const byId = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/** The chosen device, else the service's active Tallowmere, else any Tallowmere, else the smallest id. */
export function activeDeviceOf(devices: readonly DeviceRecord[], keyboard: KeyboardChoice): string | null {
  const present = (id: string | null) => id !== null && devices.some((d) => d.device_id === id);
  if (present(keyboard.chosen)) return keyboard.chosen;
  if (present(keyboard.active)) return keyboard.active;
  const tallowmeres = devices.filter((d) => d.family === 'tallowmere').map((d) => d.device_id);
  const ids = tallowmeres.length > 0 ? tallowmeres : devices.map((d) => d.device_id);
  return ids.sort(byId)[0] ?? null;
}

function outdatedKinds(units: readonly unknown[]): string[] {
  return units.flatMap((u) => {
    if (typeof u === 'string') return [u];
    const kind = (u as { kind?: unknown; family?: unknown } | null)?.kind ?? (u as { family?: unknown } | null)?.family;
    return typeof kind === 'string' ? [kind] : [];
  });
}

const idOrNull = (value: unknown) => (typeof value === 'string' ? value : null);

const endsInstall = (step: unknown) => step === 'done' || step === 'failed';

function field(value: unknown, name: string): unknown {
  return value !== null && typeof value === 'object' ? (value as Record<string, unknown>)[name] : undefined;
}

/** The last install event of a device, as "firmware.activeInstall" answers it; undefined when the ask failed. */
export type ActiveInstallAnswer = { event?: unknown } | null | undefined;

/**
 * The devices in flight after a connection came up: those whose last install event has not ended
 * it; a device whose answer failed keeps its current membership.
 */
export function inFlightAfterConnect(current: ReadonlySet<string>, answers: ReadonlyMap<string, ActiveInstallAnswer>): Set<string> {
  const next = new Set<string>();
  for (const [id, answer] of answers) {
    if (answer === undefined) {
      if (current.has(id)) next.add(id);
      continue;
    }
    const event = field(answer, 'event');
    if (event !== null && event !== undefined && !endsInstall(field(event, 'step'))) next.add(id);
  }
  return next;
}

export class DaemonLink {
  private state: LinkView = {
    devices: [],
    devicesLoaded: false,
    tallowmereKnown: null,
    outdatedDevices: [],
    keyboard: { chosen: null, active: null },
    updatingDeviceIds: new Set(),
  };
  private readonly listeners = new ListenerSet();
  private started = false;

  constructor(
    private readonly instance: DaemonInstance,
    private readonly layer: ApiLayer,
    private readonly isShell: () => boolean,
  ) {}

  get apis(): ApiLayer['apis'] {
    return this.layer.apis;
  }

  view = (): LinkView => this.state;

  subscribe = (listener: () => void): (() => void) => this.listeners.add(listener);

  /** Starts following the service, once per page; only the main window takes tray and shortcut events. */
  start(role: DaemonRole): void {
    if (this.started) return;
    this.started = true;
    const { client } = this.instance;
    client.onReconnect(() => void this.loadDevices().then((listed) => this.resyncInFlight(listed)));
    void this.layer.apis.devices.subscribe((event: unknown) => this.applyDeviceEvent(event)).catch(() => {});
    void this.layer.apis.firmware.subscribeEvents((event: unknown) => this.applyFirmwareEvent(event)).catch(() => {});
    const known = this.layer.knownDevicesFollower;
    known.subscribe((flag) => this.update({ tallowmereKnown: flag }));
    known.follow();
    const outdated = this.layer.outdatedDevicesApi.follower();
    outdated.subscribe(() => this.update({ outdatedDevices: outdatedKinds(outdated.getSnapshot()) }));
    outdated.acquire();
    const keyboard = this.layer.activeKeyboardFollower;
    keyboard.subscribe(() => {
      const { chosen, active } = keyboard.getSnapshot();
      this.update({ keyboard: { chosen: idOrNull(chosen), active: idOrNull(active) } });
    });
    keyboard.follow();
    // A browser preview has no host to say where the service is, nor tray and shortcut events.
    if (!this.isShell()) return;
    this.instance.startDaemonClient();
    if (role !== 'main') return;
    this.instance.listenTrayActions();
    this.instance.listenHotkeyActions();
  }

  onStatus = (listener: (status: DaemonStatus) => void): (() => void) => this.instance.onDaemonStatus(listener);

  call = (method: string, params?: Record<string, unknown>): Promise<unknown> => this.instance.client.call(method, params);

  onNotification = (topic: string, handler: NotificationHandler): (() => void) =>
    this.instance.client.onNotification(topic, handler);

  chooseActiveDevice = (deviceId: string): void => {
    void this.layer.activeKeyboardFollower.choose(deviceId);
  };

  declareTallowmere = (): Promise<unknown> => this.layer.knownDevicesFollower.declareTallowmere();

  /** The set of devices with a firmware update in flight; restarts and repairs are told of it. */
  setUpdatingDeviceIds(ids: ReadonlySet<string>): void {
    const next = new Set(ids);
    this.instance.setFirmwareUpdatesInFlight(next);
    this.update({ updatingDeviceIds: next });
  }

  firmwareUpdateInFlight = (): boolean => this.state.updatingDeviceIds.size > 0;

  repair = (): Promise<unknown> => this.instance.repairService();

  /** Answers the listed devices, or null when the list could not be read. */
  private async loadDevices(): Promise<DeviceRecord[] | null> {
    try {
      const devices = deviceList(await this.layer.apis.devices.list());
      this.update({ devices, devicesLoaded: true });
      return devices;
    } catch {
      // asked again after the next connection
      return null;
    }
  }

  /** Asks every listed device and every device in flight whether its install still runs. */
  private async resyncInFlight(listed: readonly DeviceRecord[] | null): Promise<void> {
    const ids = new Set([...(listed ?? []).map((d) => d.device_id), ...this.state.updatingDeviceIds]);
    const answers = new Map<string, ActiveInstallAnswer>();
    await Promise.all(
      [...ids].map(async (id) => {
        try {
          answers.set(id, ((await this.layer.apis.firmware.activeInstall(id)) ?? null) as ActiveInstallAnswer);
        } catch {
          answers.set(id, undefined);
        }
      }),
    );
    const next = inFlightAfterConnect(this.state.updatingDeviceIds, answers);
    // Devices the ask did not reach keep their membership too.
    for (const id of this.state.updatingDeviceIds) if (!answers.has(id)) next.add(id);
    this.setUpdatingDeviceIds(next);
  }

  private applyFirmwareEvent(event: unknown): void {
    const id = field(event, 'device_id');
    if (typeof id !== 'string') return;
    const inFlight = this.state.updatingDeviceIds.has(id);
    const ends = endsInstall(field(event, 'step'));
    if (!inFlight && !ends) this.setUpdatingDeviceIds(new Set([...this.state.updatingDeviceIds, id]));
    if (inFlight && ends) {
      const next = new Set(this.state.updatingDeviceIds);
      next.delete(id);
      this.setUpdatingDeviceIds(next);
      void this.loadDevices();
    }
  }

  private applyDeviceEvent(event: unknown): void {
    if (event === null || typeof event !== 'object') return;
    const { kind, device_id: id, device } = event as { kind?: unknown; device_id?: unknown; device?: unknown };
    if (typeof id !== 'string') return;
    let devices = this.state.devices.filter((d) => d.device_id !== id);
    if ((kind === 'attached' || kind === 'updated') && isDevice(device)) {
      const index = this.state.devices.findIndex((d) => d.device_id === id);
      devices = [...this.state.devices];
      if (index >= 0) devices[index] = device;
      else devices.push(device);
    } else if (kind !== 'detached') {
      return;
    } else if (this.state.updatingDeviceIds.has(id)) {
      // A keyboard rebooting onto new firmware stays listed until its install ends.
      return;
    }
    this.update({ devices });
  }

  private update(patch: Partial<LinkView>): void {
    this.state = { ...this.state, ...patch };
    this.listeners.notify();
  }
}
