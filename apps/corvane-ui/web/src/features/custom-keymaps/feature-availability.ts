// Whether the cloud lets a device family use a feature (custom keymaps, firmware fields), from the
// last capabilities answer and the refusals saves met. One store serves every page for the life of
// the process; a signed-out session clears it. Each request takes a ticket: only an answer newer
// than the one held replaces it, and a refusal holds until an answer asked after it arrives.
import type { Features, FeatureRecord } from '../../cloud/operations';

export type Availability = 'open' | 'closed' | 'checking' | 'unreadable';
export type CloudFeature = 'keymaps' | 'firmwareFields';

const FLAG_OF: Readonly<Record<CloudFeature, keyof FeatureRecord>> = { keymaps: 'keymaps', firmwareFields: 'device_settings_firmware' };
const CLOUD_FAMILIES = ['quillmoor', 'marrowin', 'nimbo'] as const;

export const FRESH_FOR_MS = 5 * 60_000;
export const POLL_EVERY_MS = 60_000;
export const AFTER_VISIBLE_MS = 250;

export interface CapabilitiesAnswer {
  epoch: number | null;
  ticket: number;
  at: number;
  flags: Features;
}

export interface SessionState {
  signedIn: boolean;
  /** the session's epoch; null when signed out */
  epoch: number | null;
  passwordNeeded: boolean;
}

export interface AvailabilityDeps {
  fetchFeatures(): Promise<Features>;
  now(): number;
}

const ALL_FALSE: FeatureRecord = { device_settings_firmware: false, keymaps: false };

function completeRecord(r: FeatureRecord | undefined): boolean {
  return r !== undefined && r.keymaps !== null && r.device_settings_firmware !== null;
}

function isComplete(flags: Features): boolean {
  if (flags === null || flags === 'invalid') return false;
  return completeRecord(flags) && flags.by_family !== undefined && CLOUD_FAMILIES.every((f) => completeRecord(flags.by_family![f]));
}

export class FeatureAvailabilityStore {
  private answer: CapabilitiesAnswer | null = null;
  private readonly refusals = new Map<string, number>();
  private tickets = 0;
  private changes = 0;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly deps: AvailabilityDeps) {}

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private changed(): void {
    this.changes += 1;
    for (const l of [...this.listeners]) l();
  }

  /** Grows with every change, for views that follow the store. */
  revision(): number {
    return this.changes;
  }

  /** The last answer. */
  current(): CapabilitiesAnswer | null {
    return this.answer;
  }

  availability(feature: CloudFeature, family: string | null, session: SessionState): Availability {
    if (!session.signedIn || session.passwordNeeded || family === null) return 'closed';
    const refused = this.refusals.get(`${feature} ${family}`);
    const answer = this.answer;
    if (refused !== undefined && !(answer !== null && answer.ticket > refused)) return 'closed';
    if (answer === null || answer.epoch !== session.epoch) return 'checking';
    const flags = answer.flags;
    if (flags === null || flags === 'invalid') return 'unreadable';
    const record = flags.by_family !== undefined && Object.hasOwn(flags.by_family, family) ? flags.by_family[family as 'nimbo'] : flags;
    const flag = record[FLAG_OF[feature]];
    if (flag === null || typeof flag !== 'boolean') return 'unreadable';
    return flag ? 'open' : 'closed';
  }

  private skips(session: SessionState): boolean {
    const a = this.answer;
    if (a === null || a.epoch !== session.epoch || this.deps.now() - a.at >= FRESH_FOR_MS || !isComplete(a.flags)) return false;
    return [...this.refusals.values()].every((t) => a.ticket > t);
  }

  private take(answer: CapabilitiesAnswer): void {
    if (this.answer !== null && this.answer.ticket > answer.ticket) return;
    this.answer = answer;
    this.changed();
  }

  /** Asks for the capabilities unless a fresh, complete answer for this session is held (or `force`). */
  async refresh(session: SessionState, force = false): Promise<void> {
    const ticket = ++this.tickets;
    if (!session.signedIn) {
      this.take({ epoch: null, ticket, at: this.deps.now(), flags: { ...ALL_FALSE, by_family: { quillmoor: ALL_FALSE, marrowin: ALL_FALSE, nimbo: ALL_FALSE } } });
      return;
    }
    if (!force && this.skips(session)) return;
    let flags: Features;
    try {
      flags = await this.deps.fetchFeatures();
    } catch {
      flags = null;
    }
    this.take({ epoch: session.epoch, ticket, at: this.deps.now(), flags });
  }

  /** A save the cloud refused as not found: closed for the family until a newer answer, which is asked for now. */
  refuse(feature: CloudFeature, family: string, session: SessionState): Promise<void> {
    this.refusals.set(`${feature} ${family}`, this.tickets);
    this.changed();
    return this.refresh(session, true);
  }

  /** The session ended: nothing held is for the next one. */
  clear(): void {
    this.answer = null;
    this.refusals.clear();
    this.changed();
  }
}

export interface VisibilitySource {
  readonly visibilityState: DocumentVisibilityState;
  addEventListener(type: 'visibilitychange', listener: () => void): void;
  removeEventListener(type: 'visibilitychange', listener: () => void): void;
}

/**
 * Keeps the store current for one session while a page uses it: a fetch now, every 60 s while the
 * page is visible, and 250 ms after it becomes visible again. Answers the function that stops it.
 */
export function followAvailability(store: FeatureAvailabilityStore, session: SessionState, page: VisibilitySource): () => void {
  if (!session.signedIn) store.clear();
  void store.refresh(session);
  let again: ReturnType<typeof setTimeout> | null = null;
  const poll = setInterval(() => {
    if (page.visibilityState === 'visible') void store.refresh(session);
  }, POLL_EVERY_MS);
  const onVisibility = () => {
    if (page.visibilityState !== 'visible') return;
    if (again !== null) clearTimeout(again);
    again = setTimeout(() => void store.refresh(session), AFTER_VISIBLE_MS);
  };
  page.addEventListener('visibilitychange', onVisibility);
  return () => {
    clearInterval(poll);
    if (again !== null) clearTimeout(again);
    page.removeEventListener('visibilitychange', onVisibility);
  };
}
