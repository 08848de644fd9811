// The optimistic store pages use over one settings source: a change shows at once, is written in
// the background one write after another, and stays visible over documents the service publishes
// while its write is on its way.

export interface SettingsSource<T> {
  get(): Promise<T>;
  set(value: T): Promise<unknown>;
  patch?(change: Partial<T>): Promise<unknown>;
  subscribe?(listener: (value: T) => void): () => void;
}

export type SettingsStatus = 'loading' | 'ready' | 'failed';

export interface SettingsSnapshot<T> {
  value: T | null;
  status: SettingsStatus;
}

type Warn = (message: string, error?: unknown) => void;

export class SettingsStore<T extends object> {
  private snapshot: SettingsSnapshot<T> = { value: null, status: 'loading' };
  private loading: Promise<void> | null = null;
  private early: Partial<T>[] = [];
  private pending: Partial<T>[] = [];
  private writes: Promise<void> = Promise.resolve();
  private readonly listeners = new Set<() => void>();
  private listening = false;

  constructor(
    private readonly source: SettingsSource<T>,
    private readonly fallback: T,
    private readonly normalise: (raw: unknown) => T,
    private readonly warn: Warn = (message, error) => console.warn(message, error),
  ) {}

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  get(): T | null {
    return this.snapshot.value;
  }

  status(): SettingsStatus {
    return this.snapshot.status;
  }

  /** The value and status together, the same object until either changes. */
  view(): SettingsSnapshot<T> {
    return this.snapshot;
  }

  load(): Promise<void> {
    if (this.source.subscribe && !this.listening) {
      this.listening = true;
      this.source.subscribe((value) => this.apply(value));
    }
    // A failed store reads again only through retry, so a page can show its failure notice.
    if (this.loading === null && this.snapshot.status === 'loading') this.startRead();
    return this.loading ?? Promise.resolve();
  }

  retry(): Promise<void> {
    if (this.snapshot.status === 'loading' && this.loading === null) return this.load();
    if (this.snapshot.status !== 'failed') return this.loading ?? Promise.resolve();
    this.publish(this.snapshot.value, 'loading');
    return this.startRead();
  }

  /** A value published by the service. */
  apply(value: T): void {
    if (this.snapshot.status !== 'ready') {
      this.settle(value, false);
      return;
    }
    this.publish(this.merge(value), 'ready');
  }

  async update(change: Partial<T>): Promise<void> {
    this.publish(this.normalise({ ...(this.snapshot.value ?? this.fallback), ...change }), this.snapshot.status);
    this.pending.push(change);
    if (this.snapshot.status !== 'ready') this.early.push(change);
    if (this.snapshot.status === 'loading') await this.load();
    const current = (this.snapshot.value ?? this.fallback) as Record<string, unknown>;
    const sent = Object.fromEntries(Object.keys(change).map((name) => [name, current[name]])) as Partial<T>;
    const patch = this.source.patch?.bind(this.source);
    await this.queue(async () => {
      try {
        if (patch) await patch(sent);
        else await this.writeWhole();
      } catch (error) {
        this.warn('settings: could not persist change', error);
      }
    });
    this.pending = this.pending.filter((c) => c !== change);
    if (patch) this.early = this.early.filter((c) => c !== change);
  }

  reset(): void {
    this.loading = null;
    this.early = [];
    this.pending = [];
    this.writes = Promise.resolve();
    this.publish(null, 'loading');
  }

  private startRead(): Promise<void> {
    const read: Promise<void> = this.source.get().then(
      (value) => {
        if (this.loading === read && this.snapshot.status === 'loading') this.settle(value, true);
      },
      () => {
        if (this.loading === read && this.snapshot.status === 'loading') this.publish(this.merge(this.fallback), 'failed');
      },
    );
    this.loading = read;
    void read.then(() => {
      if (this.loading === read) this.loading = null;
    });
    return read;
  }

  private settle(value: T, persist: boolean): void {
    // Changes made in the preview before the first read whose write has already finished
    // were written over nothing; the whole value is written again once it is known.
    const rewrite = persist && !this.source.patch && this.early.some((c) => !this.pending.includes(c));
    const merged = this.merge(value);
    this.early = [];
    this.publish(merged, 'ready');
    if (rewrite) void this.queue(() => this.writeWhole());
  }

  /** The read value with the local changes laid over it, each once, in the order made. */
  private merge(read: T): T {
    let value = this.normalise(read) as Record<string, unknown>;
    const changes = [...this.early, ...this.pending.filter((c) => !this.early.includes(c))];
    for (const change of changes) value = { ...value, ...change };
    return this.normalise(value);
  }

  private async writeWhole(): Promise<void> {
    if (this.snapshot.status !== 'ready') {
      try {
        this.settle(await this.source.get(), false);
      } catch {
        this.warn('settings: file unreadable; change kept for this session only');
        return;
      }
    }
    try {
      await this.source.set(this.snapshot.value ?? this.fallback);
    } catch (error) {
      this.warn('settings: could not persist change', error);
    }
  }

  private queue(write: () => Promise<void>): Promise<void> {
    const run = this.writes.then(write, write);
    this.writes = run.catch(() => {});
    return run;
  }

  private publish(value: T | null, status: SettingsStatus): void {
    this.snapshot = { value, status };
    for (const listener of [...this.listeners]) listener();
  }
}

const stores = new WeakMap<object, SettingsStore<object>>();

/** The one store of a source, made on first use and kept for the life of the page. */
export function storeFor<T extends object>(source: SettingsSource<T>, fallback: T, normalise: (raw: unknown) => T): SettingsStore<T> {
  let store = stores.get(source) as SettingsStore<T> | undefined;
  if (!store) {
    store = new SettingsStore(source, fallback, normalise);
    stores.set(source, store as unknown as SettingsStore<object>);
  }
  return store;
}
