// Feeds the application's boot and landing view (src/app/daemon-seam.ts) from the page's daemon
// layer: status, connection count, device list, the known-devices flag and outdated devices.
import type { BootDaemonView, DeviceSummary as BootDevice, PreferencesFeed } from '../app/daemon-seam';
import type { NotificationHandler } from './client';

import type { ApiLayer } from './apis';
import type { DaemonInstance } from './instance';
import { ListenerSet } from './listeners';

export type { PreferencesFeed };

/** The application's boot view without the two ways through to the client. */
export type BootView = Omit<BootDaemonView, 'call' | 'onNotification'>;

function isDevice(value: unknown): value is BootDevice {
  return (
    value !== null &&
    typeof value === 'object' &&
    typeof (value as BootDevice).device_id === 'string' &&
    typeof (value as BootDevice).family === 'string'
  );
}

function deviceList(answer: unknown): BootDevice[] {
  const list = Array.isArray(answer) ? answer : (answer as { devices?: unknown } | null)?.devices;
  return Array.isArray(list) ? list.filter(isDevice) : [];
}

function activeDevice(devices: readonly BootDevice[]): string | null {
  const tallowmere = devices.find((d) => d.family === 'tallowmere');
  if (tallowmere) return tallowmere.device_id;
  return devices.map((d) => d.device_id).sort()[0] ?? null;
}

function outdatedKinds(units: readonly unknown[]): string[] {
  return units.flatMap((u) => {
    if (typeof u === 'string') return [u];
    const kind = (u as { kind?: unknown; family?: unknown } | null)?.kind ?? (u as { family?: unknown } | null)?.family;
    return typeof kind === 'string' ? [kind] : [];
  });
}

export class DaemonBootLink {
  private state: BootView = {
    status: null,
    devices: [],
    devicesLoaded: false,
    connectEpoch: 0,
    activeDeviceId: null,
    tallowmereKnown: null,
    outdatedDevices: [],
  };
  private readonly listeners = new ListenerSet();
  private started = false;

  constructor(
    private readonly instance: DaemonInstance,
    private readonly layer: ApiLayer,
    private readonly isShell: () => boolean,
  ) {}

  view(): BootView {
    return this.state;
  }

  subscribe(listener: () => void): () => void {
    return this.listeners.add(listener);
  }

  start(): void {
    if (this.started) return;
    this.started = true;
    const { client } = this.instance;
    client.onReconnect(() => {
      this.update({ connectEpoch: this.state.connectEpoch + 1 });
      void this.loadDevices();
    });
    this.instance.onDaemonStatus((status) => this.update({ status }));
    void this.layer.apis.devices.subscribe((event: unknown) => this.applyDeviceEvent(event)).catch(() => {});
    const known = this.layer.knownDevicesFollower;
    known.subscribe((flag) => this.update({ tallowmereKnown: flag }));
    known.follow();
    const outdated = this.layer.outdatedDevicesApi.follower();
    outdated.subscribe(() => this.update({ outdatedDevices: outdatedKinds(outdated.getSnapshot()) }));
    outdated.acquire();
    // A browser preview has no host to say where the service is, nor tray and shortcut events.
    if (!this.isShell()) return;
    this.instance.startDaemonClient();
    this.instance.listenTrayActions();
    this.instance.listenHotkeyActions();
  }

  call = (method: string, params?: Record<string, unknown>): Promise<unknown> => this.instance.client.call(method, params);

  onNotification = (topic: string, handler: NotificationHandler): (() => void) =>
    this.instance.client.onNotification(topic, handler);

  preferences(): PreferencesFeed {
    const api = this.layer.preferencesApi;
    return {
      get: () => api.get(),
      set: (patch) => api.set(patch),
      follow: (onDocument) => api.watch(onDocument),
    };
  }

  private async loadDevices(): Promise<void> {
    try {
      const devices = deviceList(await this.layer.apis.devices.list());
      this.update({ devices, devicesLoaded: true, activeDeviceId: activeDevice(devices) });
    } catch {
      // asked again after the next connection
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
    }
    this.update({ devices, activeDeviceId: activeDevice(devices) });
  }

  private update(patch: Partial<BootView>): void {
    this.state = { ...this.state, ...patch };
    this.listeners.notify();
  }
}


