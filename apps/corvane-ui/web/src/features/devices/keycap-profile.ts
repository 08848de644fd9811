// The keycap set fitted on each Tallowmere (PC, Mac or custom caps), shared by every page that
// draws the board. The store follows the device's profile once per device while any page uses
// it; a local choice shows at once, before the service has it.
import { useEffect, useMemo, useSyncExternalStore } from 'react';
import { useDaemon } from '../../app/daemon-seam';
import { ListenerSet } from '../../daemon/listeners';

export type KeycapProfile = 'pc' | 'mac' | 'custom';

export interface KeycapProfileInfo {
  id: KeycapProfile;
  label: string;
  /** What the caps' modifier legends look like; none for a custom set. */
  sample: string | null;
  blurb: string;
}

export const KEYCAP_PROFILES: readonly KeycapProfileInfo[] = [
  { id: 'pc', label: 'PC', sample: '⊞ Alt', blurb: 'Windows, Alt and Alt Gr — as it ships' },
  { id: 'mac', label: 'Mac', sample: '⌥ ⌘', blurb: 'Option and Command — the caps in the box' },
  { id: 'custom', label: 'Custom', sample: null, blurb: 'Your own mix of the two' },
];

export function isKeycapProfile(value: unknown): value is KeycapProfile {
  return value === 'pc' || value === 'mac' || value === 'custom';
}

export interface KeycapApis {
  get(deviceId: string): Promise<unknown>;
  set(deviceId: string, profile: string): Promise<unknown>;
  subscribe(deviceId: string, onEvent: (event: unknown) => void): Promise<() => unknown>;
}

export const FOLLOW_FAILED_WARNING = 'keycaps: could not follow the profile';

const member = (value: unknown, name: string): unknown =>
  value !== null && typeof value === 'object' ? (value as Record<string, unknown>)[name] : undefined;

/** A profile text, or null for "none yet"; anything else is not an answer. */
function profileOf(value: unknown): KeycapProfile | null | undefined {
  if (value === null || isKeycapProfile(value)) return value;
  return undefined;
}

export class KeycapProfileStore {
  private readonly values = new Map<string, KeycapProfile | null>();
  private readonly follows = new Map<string, { holders: number; stop: (() => unknown) | null; stopped: boolean }>();
  private readonly listeners = new ListenerSet();

  constructor(
    private readonly api: KeycapApis,
    private readonly warn: (message: string) => void = (m) => console.warn(m),
  ) {}

  get(deviceId: string): KeycapProfile | null {
    return this.values.get(deviceId) ?? null;
  }

  subscribe = (listener: () => void): (() => void) => this.listeners.add(listener);

  /** Shows the profile at once; sending it to the device is the caller's. */
  set(deviceId: string, profile: KeycapProfile | null): void {
    if (this.values.has(deviceId) && this.values.get(deviceId) === profile) return;
    this.values.set(deviceId, profile);
    this.listeners.notify();
  }

  /** Follows the device's profile while held; the last release stops following. */
  follow(deviceId: string): () => void {
    const existing = this.follows.get(deviceId);
    if (existing) {
      existing.holders++;
    } else {
      const follow = { holders: 1, stop: null as (() => unknown) | null, stopped: false };
      this.follows.set(deviceId, follow);
      this.api
        .subscribe(deviceId, (event) => {
          const value = member(event, 'value');
          if (member(value, 'device_id') !== deviceId) return;
          const profile = profileOf(member(value, 'profile'));
          if (profile !== undefined) this.set(deviceId, profile);
        })
        .then(
          (stop) => {
            if (follow.stopped) void Promise.resolve(stop()).catch(() => {});
            else follow.stop = stop;
          },
          () => {
            this.warn(FOLLOW_FAILED_WARNING);
            if (this.values.has(deviceId)) return;
            this.api.get(deviceId).then(
              (answer) => {
                const profile = profileOf(member(answer, 'profile'));
                if (profile !== undefined && !this.values.has(deviceId)) this.set(deviceId, profile);
              },
              () => {},
            );
          },
        );
    }
    let released = false;
    return () => {
      if (released) return;
      released = true;
      const follow = this.follows.get(deviceId);
      if (!follow || --follow.holders > 0) return;
      this.follows.delete(deviceId);
      follow.stopped = true;
      if (follow.stop) void Promise.resolve(follow.stop()).catch(() => {});
    };
  }
}

// One store per API layer, so every page of the window shares it.
const stores = new WeakMap<object, KeycapProfileStore>();

export function keycapProfileStore(apis: { keycaps: KeycapApis }): KeycapProfileStore {
  let store = stores.get(apis);
  if (!store) {
    store = new KeycapProfileStore({
      get: (deviceId) => apis.keycaps.get(deviceId),
      set: (deviceId, profile) => apis.keycaps.set(deviceId, profile),
      subscribe: (deviceId, onEvent) => apis.keycaps.subscribe(deviceId, onEvent),
    });
    stores.set(apis, store);
  }
  return store;
}

export function useKeycapProfileStore(): KeycapProfileStore {
  const { apis } = useDaemon();
  return useMemo(() => keycapProfileStore(apis as unknown as { keycaps: KeycapApis }), [apis]);
}

/** The device's keycap profile, or none; follows it while the calling view is shown. */
export function useKeycapProfile(deviceId: string | null | undefined): KeycapProfile | null {
  const store = useKeycapProfileStore();
  useEffect(() => (deviceId ? store.follow(deviceId) : undefined), [store, deviceId]);
  return useSyncExternalStore(store.subscribe, () => (deviceId ? store.get(deviceId) : null));
}

/** Sets a device's profile locally at once. */
export function useSetKeycapProfile(): (deviceId: string, profile: KeycapProfile) => void {
  const store = useKeycapProfileStore();
  return (deviceId, profile) => store.set(deviceId, profile);
}
