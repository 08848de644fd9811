// Keeps one shown draft current while the device's drafts generation moves: after a short wait
// (longer for long bodies, plus a back-off after failures) it reads the draft's head, and the
// whole draft only when the revision moved or it has none to compare.
import { errorCodeName } from '../../../daemon/errors';
import { isRefusal } from './draft-texts';

export const REFRESH_DELAY_MS = 1500;
export const LONG_REFRESH_DELAY_MS = 5000;
export const LONG_BODY_CHARS = 32768;
export const MAX_BACKOFF_MS = 30000;

export interface RefreshedDraft {
  slug: string;
  title?: string | null;
  folder?: string | null;
  body: string;
  revision?: string | null;
  [field: string]: unknown;
}

export interface DraftHead {
  title?: string | null;
  folder?: string | null;
  revision?: string | null;
}

export interface RefreshPorts {
  getDraft(background: boolean): Promise<RefreshedDraft>;
  getHead(background: boolean): Promise<DraftHead>;
  show(draft: RefreshedDraft): void;
  now(): number;
}

export interface RefreshInput {
  generation: number | null;
  draft: RefreshedDraft | null;
  active: boolean;
}

export const nextBackoff = (backoff: number) => Math.min(Math.max(2 * backoff, REFRESH_DELAY_MS), MAX_BACKOFF_MS);

const differs = (a: RefreshedDraft, b: RefreshedDraft) =>
  a.body !== b.body || (a.title ?? null) !== (b.title ?? null) || (a.folder ?? null) !== (b.folder ?? null) || (a.revision ?? null) !== (b.revision ?? null);

export class LiveDraftRefresher {
  private lastSeen: number | null;
  private lastFetch: number;
  private backoff = 0;
  private changedAt: number;
  private afterChanged = false;
  private readWhole = false;
  private inFlight = false;
  private stopped = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private input: RefreshInput;

  constructor(
    private readonly ports: RefreshPorts,
    initial: RefreshInput,
    private readonly background: boolean,
  ) {
    this.input = initial;
    this.lastSeen = initial.generation;
    this.lastFetch = ports.now();
    this.changedAt = this.lastFetch;
  }

  update(input: RefreshInput): void {
    if (input.generation !== this.input.generation) this.changedAt = this.ports.now();
    this.input = input;
    this.schedule();
  }

  stop(): void {
    this.stopped = true;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private due(): boolean {
    const { active, draft, generation } = this.input;
    return !this.stopped && active && draft !== null && generation !== null && generation !== this.lastSeen && !this.inFlight;
  }

  private schedule(): void {
    if (this.timer !== null) {
      clearTimeout(this.timer);
      this.timer = null;
    }
    if (!this.due()) return;
    const delay = (this.input.draft?.body.length ?? 0) >= LONG_BODY_CHARS ? LONG_REFRESH_DELAY_MS : REFRESH_DELAY_MS;
    const at = Math.max(this.lastFetch + delay, this.afterChanged ? this.changedAt + delay : 0) + this.backoff;
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.refresh();
    }, Math.max(0, at - this.ports.now()));
  }

  private async refresh(): Promise<void> {
    if (!this.due()) return;
    const trigger = this.input.generation;
    const shown = this.input.draft!;
    this.inFlight = true;
    this.lastFetch = this.ports.now();
    try {
      let next: RefreshedDraft;
      if (this.readWhole || shown.revision === null || shown.revision === undefined) {
        next = await this.ports.getDraft(this.background);
      } else {
        const head = await this.ports.getHead(this.background);
        next = head.revision === shown.revision ? { ...shown, title: head.title ?? shown.title, folder: head.folder ?? null } : await this.ports.getDraft(this.background);
      }
      if (this.stopped) return;
      this.backoff = 0;
      this.afterChanged = false;
      this.lastSeen = trigger;
      this.readWhole = (next.revision ?? null) !== (shown.revision ?? null);
      const current = this.input.draft;
      if (current && differs(current, next)) this.ports.show(next);
    } catch (error) {
      if (this.stopped) return;
      if (isRefusal(error, 'not_found')) {
        this.lastSeen = trigger;
      } else if (errorCodeName(error) === 'DRAFT_CHANGED') {
        this.afterChanged = true;
        this.backoff = 0;
      } else {
        this.backoff = nextBackoff(this.backoff);
      }
    } finally {
      this.inFlight = false;
    }
    this.schedule();
  }
}
