// The call journal: every connection's opening and closing and every request it made, in the order
// the service saw them, so tests can check exactly what a client sent and over which connection.
import type { Session, TransportKind } from "./session.js";

export type JournalEntry =
  | { seq: number; connection: number; transport: TransportKind; event: "open" | "close" }
  | { seq: number; connection: number; transport: TransportKind; event: "call"; method: string; params: unknown };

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

  called(session: Session, method: string, params: unknown): void {
    this.push({ seq: 0, connection: session.id, transport: session.transport, event: "call", method, params });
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
