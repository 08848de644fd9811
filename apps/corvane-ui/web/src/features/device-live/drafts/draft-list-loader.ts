// The drafts list of one device, loaded page by page. One loader per device serves the drafts
// page and the writing mirror: a load runs when the device's drafts generation moves (or on
// retry), resumes an unfinished load of the same generation where it stopped, skips slugs it
// already has, and loads again when the generation moved on while it ran.
import { parseDraftTime } from './draft-dates';

export interface DraftEntry {
  slug: string;
  title?: string | null;
  folder?: string | null;
  body_updated_at?: string | null;
  sync_state?: string | null;
  last_synced_at?: string | null;
  revision?: string | null;
}

export interface ListedDraft extends DraftEntry {
  edited: number | null;
  synced: number | null;
}

export interface ListPage {
  drafts: DraftEntry[];
  next_offset: number | null;
  total: number | null;
}

export interface DraftListState {
  /** the complete list, else the drafts so far while no complete list exists, else null */
  drafts: readonly ListedDraft[] | null;
  /** the generation of the complete list */
  generation: number | null;
  error: string | null;
  /** while the list is incomplete */
  partial: { received: number; total: number | null } | null;
  loading: boolean;
}

export const PARTIAL_EVERY_MS = 500;

export type PageReader = (offset: number | undefined, background: boolean) => Promise<ListPage>;

export function listedDraft(entry: DraftEntry, now: number): ListedDraft {
  return { ...entry, edited: parseDraftTime(entry.body_updated_at, now), synced: parseDraftTime(entry.last_synced_at, now) };
}

/** The parts of a list answer the loader relies on; anything else is a malformed page. */
export function readListPage(answer: unknown): ListPage {
  const a = (answer ?? {}) as Record<string, unknown>;
  if (!Array.isArray(a['drafts'])) throw new Error('The device answered a drafts list without drafts.');
  const drafts = a['drafts'].filter((d): d is DraftEntry => typeof (d as DraftEntry | null)?.slug === 'string');
  const next = a['next_offset'];
  return { drafts, next_offset: typeof next === 'number' ? next : null, total: typeof a['total'] === 'number' ? a['total'] : null };
}

interface Resume {
  generation: number | null;
  offset: number;
  drafts: ListedDraft[];
  total: number | null;
}

export class DraftListLoader {
  private state: DraftListState = { drafts: null, generation: null, error: null, partial: null, loading: false };
  private readonly listeners = new Set<(state: DraftListState) => void>();
  private complete: ListedDraft[] | null = null;
  private resume: Resume | null = null;
  private running = false;
  /** the newest generation asked for, and whether any caller still asks in the foreground */
  private wanted: number | null = null;
  private wantedSeen = false;
  private again = false;
  private lastPartial = -Infinity;

  constructor(
    private readonly readPage: PageReader,
    private readonly describe: (error: unknown) => string,
    private readonly now: () => number = Date.now,
  ) {}

  snapshot(): DraftListState {
    return this.state;
  }

  subscribe(listener: (state: DraftListState) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private publish(changes: Partial<DraftListState>): void {
    this.state = { ...this.state, ...changes };
    for (const l of [...this.listeners]) l(this.state);
  }

  /** The device's generation as its record now says; a change starts a load unless one runs. */
  follow(generation: number | null, background = false): void {
    if (this.wantedSeen && generation === this.wanted) return;
    this.wanted = generation;
    this.wantedSeen = true;
    this.start(background);
  }

  retry(background = false): void {
    this.start(background);
  }

  private start(background: boolean): void {
    if (this.running) {
      this.again = true;
      return;
    }
    void this.load(this.wanted, background);
  }

  private async load(generation: number | null, background: boolean): Promise<void> {
    this.running = true;
    this.again = false;
    const resumed = this.resume !== null && this.resume.generation === generation ? this.resume : null;
    this.lastPartial = -Infinity;
    const drafts = resumed ? [...resumed.drafts] : [];
    const seen = new Set(drafts.map((d) => d.slug));
    let offset: number | undefined = resumed ? resumed.offset : undefined;
    let total = resumed?.total ?? null;
    this.publish({ loading: true, ...(this.complete === null ? { partial: { received: drafts.length, total } } : {}) });
    try {
      for (;;) {
        const page = await this.readPage(offset, background);
        const now = this.now();
        for (const entry of page.drafts) {
          if (seen.has(entry.slug)) continue;
          seen.add(entry.slug);
          drafts.push(listedDraft(entry, now));
        }
        total = page.total;
        if (page.next_offset === null) break;
        offset = page.next_offset;
        this.resume = { generation, offset, drafts, total };
        // Pages can arrive faster than a list of thousands is worth drawing: the drafts so far
        // are shown at most every PARTIAL_EVERY_MS.
        if (this.complete === null && this.now() - this.lastPartial >= PARTIAL_EVERY_MS) {
          this.lastPartial = this.now();
          this.publish({ drafts: [...drafts], partial: { received: drafts.length, total } });
        }
      }
      this.resume = null;
      if (this.state.generation === null || generation === null || generation >= this.state.generation) {
        this.complete = drafts;
        this.publish({ drafts, generation, error: null, partial: null, loading: false });
      } else {
        this.publish({ loading: false });
      }
    } catch (error) {
      const sofar = this.complete === null ? { drafts: [...drafts], partial: { received: drafts.length, total } } : {};
      this.publish({ error: this.describe(error), loading: false, ...sofar });
    } finally {
      this.running = false;
    }
    // A generation that moved on while this load ran (or a retry asked meanwhile) loads again.
    if (this.again || this.wanted !== generation) void this.load(this.wanted, background);
  }
}
