// The call journal: every connection's opening and closing and every request it made, in the order
// the service saw them, so tests can check exactly what a client sent and over which connection.
import type { Session, TransportKind } from "./session.js";

export type JournalEntry =
  | { seq: number; connection: number; transport: TransportKind; event: "open" | "close" }
  | CallEntry;

/** A request: when it arrived and, once the service answered it, when (null while it waits or when it had no answer). */
export interface CallEntry {
  seq: number;
  connection: number;
  transport: TransportKind;
  event: "call";
  method: string;
  params: unknown;
  started_ms: number;
  answered_ms: number | null;
}

/** Entries kept at most; the oldest go first, so a long demo run cannot grow without bound. */
export const JOURNAL_LIMIT = 10_000;

export class CallJournal {
  private entries: JournalEntry[] = [];
  private nextSeq = 1;

  opened(session: Session): void {
    this.push({ seq: 0, connection: session.id, transport: session.transport, event: "open" });
  }

  closed(session: Session): void {
    this.push({ seq: 0, connection: session.id, transport: session.transport, event: "close" });
  }

  /** Records a request; the entry's answered_ms is set when the answer goes out. */
  called(session: Session, method: string, params: unknown, startedMs: number): CallEntry {
    const entry: CallEntry = { seq: 0, connection: session.id, transport: session.transport, event: "call", method, params, started_ms: startedMs, answered_ms: null };
    this.push(entry);
    return entry;
  }

  list(): JournalEntry[] {
    return [...this.entries];
  }

  clear(): void {
    this.entries = [];
  }

  private push(entry: JournalEntry): void {
    entry.seq = this.nextSeq++;
    this.entries.push(entry);
    if (this.entries.length > JOURNAL_LIMIT) this.entries.shift();
  }
}
