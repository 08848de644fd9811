// The bodies of one device's drafts, read one at a time: reads the user asked for (copying) go
// first, in order; then, while reading is on, the drafts of the shown list in list order in the
// background. A failed background read tries again after 1, then 2 seconds and is given up after
// the third try for that version of the draft; a draft that changed while read is tried again
// after a second without counting.
import { errorCodeName } from '../../../daemon/errors';
import type { ListedDraft } from './draft-list-loader';

export const READ_RETRY_MS = 1000;
export const READ_TRIES = 3;

export const DEVICE_CHANGED_TEXT = 'The device changed before its draft was read.';
export const PAGE_CLOSED_TEXT = 'The drafts page closed before its draft was read.';

export type BodyFetch = (slug: string, background: boolean) => Promise<string>;

interface Cached {
  body: string;
  bodyUpdatedAt: string | null;
  generation: number | null;
  /** the newest edit time of the list it was read with */
  listNewest: number | null;
}

interface Waiting {
  draft: ListedDraft;
  resolve(body: string): void;
  reject(error: unknown): void;
}

export interface BodyReaderState {
  bodies: ReadonlyMap<string, string>;
  unreadable: ReadonlySet<string>;
  /** background reads still to do for the current list */
  reading: boolean;
}

function sameState(a: BodyReaderState, b: BodyReaderState): boolean {
  if (a.reading !== b.reading || a.bodies.size !== b.bodies.size || a.unreadable.size !== b.unreadable.size) return false;
  for (const [slug, body] of b.bodies) if (a.bodies.get(slug) !== body) return false;
  for (const slug of b.unreadable) if (!a.unreadable.has(slug)) return false;
  return true;
}

const versionOf = (draft: ListedDraft, generation: number | null) => draft.body_updated_at ?? `generation ${generation}`;

export class DraftBodyReader {
  private readonly cache = new Map<string, Cached>();
  private readonly explicit: Waiting[] = [];
  private readonly tries = new Map<string, { version: string; count: number; notBefore: number }>();
  private readonly givenUp = new Map<string, string>();
  private background: readonly ListedDraft[] = [];
  private enabled = false;
  private listGeneration: number | null = null;
  private deviceGeneration: number | null = null;
  private listNewest: number | null = null;
  private busy = false;
  private closed: string | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private readonly listeners = new Set<() => void>();
  private state: BodyReaderState = { bodies: new Map(), unreadable: new Set(), reading: false };

  constructor(
    private readonly fetchBody: BodyFetch,
    private readonly now: () => number = Date.now,
  ) {}

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  snapshot(): BodyReaderState {
    return this.state;
  }

  /** The list the bodies belong to (its generation and all its drafts) and the device's generation now. */
  setList(all: readonly ListedDraft[], listGeneration: number | null, deviceGeneration: number | null): void {
    this.listGeneration = listGeneration;
    this.deviceGeneration = deviceGeneration;
    let newest: number | null = null;
    for (const d of all) if (d.edited !== null && (newest === null || d.edited > newest)) newest = d.edited;
    this.listNewest = newest;
  }

  /** The drafts to read in the background, in order, and whether reading is on. */
  setBackground(drafts: readonly ListedDraft[], enabled: boolean): void {
    this.background = drafts;
    this.enabled = enabled;
    this.refresh();
    this.pump();
  }

  private valid(draft: ListedDraft): Cached | null {
    const entry = this.cache.get(draft.slug);
    if (!entry || entry.bodyUpdatedAt !== (draft.body_updated_at ?? null)) return null;
    if (entry.generation === this.listGeneration) return entry;
    if (draft.edited !== null && entry.listNewest !== null && draft.edited < entry.listNewest) return entry;
    return null;
  }

  private isGivenUp(draft: ListedDraft): boolean {
    return this.givenUp.get(draft.slug) === versionOf(draft, this.listGeneration);
  }

  /** A body the user asked for: read ahead of the background, from the cache while it is current. */
  read(draft: ListedDraft): Promise<string> {
    if (this.closed !== null) return Promise.reject(new Error(this.closed));
    const stale = this.listGeneration !== this.deviceGeneration;
    const cached = stale ? null : this.valid(draft);
    if (cached) return Promise.resolve(cached.body);
    return new Promise((resolve, reject) => {
      this.explicit.push({ draft, resolve, reject });
      this.pump();
    });
  }

  /** Forgets the drafts given up, so they are tried again. */
  retry(): void {
    this.givenUp.clear();
    this.tries.clear();
    this.refresh();
    this.pump();
  }

  /** Ends the reader: waiting reads fail with `reason` (the device changed, the page closed). */
  close(reason: string): void {
    this.closed = reason;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    for (const w of this.explicit.splice(0)) w.reject(new Error(reason));
    this.cache.clear();
    this.listeners.clear();
  }

  private nextBackground(): { draft: ListedDraft | null; wait: number | null } {
    if (!this.enabled) return { draft: null, wait: null };
    const now = this.now();
    let wait: number | null = null;
    for (const draft of this.background) {
      if (this.valid(draft) || this.isGivenUp(draft)) continue;
      const t = this.tries.get(draft.slug);
      if (t && t.notBefore > now) {
        wait = wait === null ? t.notBefore - now : Math.min(wait, t.notBefore - now);
        continue;
      }
      return { draft, wait: null };
    }
    return { draft: null, wait };
  }

  private pump(): void {
    if (this.busy || this.closed !== null) return;
    const waiting = this.explicit.shift();
    if (waiting) {
      void this.run(waiting.draft, false).then(waiting.resolve, waiting.reject);
      return;
    }
    const { draft, wait } = this.nextBackground();
    if (draft) {
      void this.run(draft, true).catch(() => {});
    } else if (wait !== null && this.timer === null) {
      this.timer = setTimeout(() => {
        this.timer = null;
        this.pump();
      }, wait);
    }
  }

  private async run(draft: ListedDraft, background: boolean): Promise<string> {
    this.busy = true;
    const generation = this.listGeneration;
    const listNewest = this.listNewest;
    try {
      const body = await this.fetchBody(draft.slug, background);
      if (this.closed === null) {
        this.cache.set(draft.slug, { body, bodyUpdatedAt: draft.body_updated_at ?? null, generation, listNewest });
        this.tries.delete(draft.slug);
      }
      return body;
    } catch (error) {
      if (background) this.failedInBackground(draft, error);
      throw error;
    } finally {
      this.busy = false;
      if (this.closed === null) {
        this.refresh();
        void Promise.resolve().then(() => this.pump());
      }
    }
  }

  private failedInBackground(draft: ListedDraft, error: unknown): void {
    if (this.closed !== null) return;
    const version = versionOf(draft, this.listGeneration);
    const previous = this.tries.get(draft.slug);
    const count = previous && previous.version === version ? previous.count : 0;
    if (errorCodeName(error) === 'DRAFT_CHANGED') {
      this.tries.set(draft.slug, { version, count, notBefore: this.now() + READ_RETRY_MS });
    } else if (count + 1 >= READ_TRIES) {
      this.tries.delete(draft.slug);
      this.givenUp.set(draft.slug, version);
    } else {
      this.tries.set(draft.slug, { version, count: count + 1, notBefore: this.now() + READ_RETRY_MS * 2 ** count });
    }
  }

  private refresh(): void {
    const bodies = new Map<string, string>();
    const unreadable = new Set<string>();
    let reading = false;
    for (const draft of this.background) {
      const entry = this.valid(draft);
      if (entry) bodies.set(draft.slug, entry.body);
      else if (this.isGivenUp(draft)) unreadable.add(draft.slug);
      else reading = true;
    }
    const next = { bodies, unreadable, reading: reading && this.enabled };
    if (sameState(this.state, next)) return;
    this.state = next;
    for (const l of [...this.listeners]) l();
  }
}
