// The background service's account-sync (replica) status, shared by everyone who shows it: one
// subscription while anyone listens, cleared whenever the service connection is lost.
import { isRecord } from '../../cloud/errors';

export interface ReplicaDevice {
  udid: string;
  name: string;
  label: string;
  applied: boolean;
  presence: string;
  last_connected_ago: string;
}

export interface ReplicaJob {
  udid: string;
  key: string;
  status: string;
  job_type: string;
  device_name: string;
  error: string | null;
  updated_at: number;
}

export interface ReplicaStatus {
  enabled: boolean;
  signed_in: boolean;
  availability: string;
  state: string;
  label: string;
  detail: string;
  transport: string;
  head_age_ms: number | null;
  pending_count: number;
  last_error: string | null;
  devices: ReplicaDevice[];
  never_connected: { udid: string; name: string }[];
  jobs: ReplicaJob[];
  conflicts: unknown[];
}

const text = (v: unknown) => (typeof v === 'string' ? v : '');
const textOrNull = (v: unknown) => (typeof v === 'string' && v !== '' ? v : null);
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const list = (v: unknown) => (Array.isArray(v) ? v.filter(isRecord) : []);

/** The status of an answer or an event (with or without a `status` wrapper); null when it has none. */
export function replicaStatusOf(value: unknown): ReplicaStatus | null {
  const source = isRecord(value) && isRecord(value['status']) ? value['status'] : value;
  if (!isRecord(source) || typeof source['enabled'] !== 'boolean') return null;
  return {
    enabled: source['enabled'],
    signed_in: source['signed_in'] === true,
    availability: text(source['availability']),
    state: text(source['state']),
    label: text(source['label']),
    detail: text(source['detail']),
    transport: text(source['transport']),
    head_age_ms: typeof source['head_age_ms'] === 'number' ? source['head_age_ms'] : null,
    pending_count: num(source['pending_count']),
    last_error: textOrNull(source['last_error']),
    devices: list(source['devices']).map((d) => ({
      udid: text(d['udid']),
      name: text(d['name']),
      label: text(d['label']),
      applied: d['applied'] === true,
      presence: text(d['presence']),
      last_connected_ago: text(d['last_connected_ago']),
    })),
    never_connected: list(source['never_connected']).map((d) => ({ udid: text(d['udid']), name: text(d['name']) })),
    jobs: list(source['jobs']).map((j) => ({
      udid: text(j['udid']),
      key: text(j['key']),
      status: text(j['status']),
      job_type: text(j['job_type']),
      device_name: text(j['device_name']),
      error: textOrNull(j['error']),
      updated_at: num(j['updated_at']),
    })),
    conflicts: Array.isArray(source['conflicts']) ? source['conflicts'] : [],
  };
}

const VISIBLE_AVAILABILITY = ['active', 'probing', 'unavailable'];

export function replicaVisible(status: ReplicaStatus | null): status is ReplicaStatus {
  return status !== null && status.enabled && status.signed_in && VISIBLE_AVAILABILITY.includes(status.availability);
}

export interface ReplicaApi {
  status(): Promise<unknown>;
  subscribeReplicaEvents(handler: (event: unknown) => void): Promise<() => unknown>;
  watchConnection(callback: (status: unknown) => void): () => void;
}

/** A service status followed by its events: read at start and at each refresh, cleared when the connection is lost. */
export interface FollowedStatusApi {
  status(): Promise<unknown>;
  follow(handler: (event: unknown) => void): Promise<() => unknown>;
  watchConnection(callback: (status: unknown) => void): () => void;
}

export function createFollowedStatus<T>(api: FollowedStatusApi, parse: (value: unknown) => T | null) {
  let status: T | null = null;
  let stop: (() => void) | null = null;
  let reads = 0;
  const listeners = new Set<() => void>();
  const set = (next: T | null) => {
    status = next;
    for (const listener of [...listeners]) listener();
  };

  function refresh(): void {
    const read = ++reads;
    api.status().then(
      (answer) => {
        if (read === reads && stop) set(parse(answer));
      },
      () => {},
    );
  }

  function start(): void {
    let live = true;
    let unsubscribe: (() => unknown) | null = null;
    const unwatch = api.watchConnection(() => {
      reads++;
      set(null);
    });
    api
      .follow((event) => {
        if (!live) return;
        reads++;
        const next = parse(event);
        if (next) set(next);
      })
      .then(
        (off) => {
          if (live) unsubscribe = off;
          else void Promise.resolve(off()).catch(() => {});
        },
        () => {},
      );
    stop = () => {
      live = false;
      unwatch();
      if (unsubscribe) void Promise.resolve(unsubscribe()).catch(() => {});
    };
    refresh();
  }

  return {
    snapshot: () => status,
    refresh,
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      if (listeners.size === 1) start();
      return () => {
        listeners.delete(listener);
        if (listeners.size === 0 && stop) {
          stop();
          stop = null;
          status = null;
        }
      };
    },
  };
}

export function createReplicaStore(api: ReplicaApi) {
  return createFollowedStatus({ status: () => api.status(), follow: (h) => api.subscribeReplicaEvents(h), watchConnection: (cb) => api.watchConnection(cb) }, replicaStatusOf);
}

export type ReplicaStore = ReturnType<typeof createReplicaStore>;

const stores = new WeakMap<ReplicaApi, ReplicaStore>();

/** The one store of a service connection's replica API. */
export function replicaStoreFor(api: ReplicaApi): ReplicaStore {
  let store = stores.get(api);
  if (!store) {
    store = createReplicaStore(api);
    stores.set(api, store);
  }
  return store;
}
