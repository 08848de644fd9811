// Listeners of one value. The same function may be added more than once; each removal takes away
// only the entry it was returned with.
export class ListenerSet<T = void> {
  private readonly entries = new Set<{ fn: (value: T) => void }>();

  add(fn: (value: T) => void): () => void {
    const entry = { fn };
    this.entries.add(entry);
    return () => {
      this.entries.delete(entry);
    };
  }

  /** Tells each listener present when the call begins, even if one of them removes another. */
  notify(value: T): void {
    for (const entry of [...this.entries]) entry.fn(value);
  }
}
