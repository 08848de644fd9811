// A document the service publishes with a version number that grows with every change.

export interface Versioned<T> {
  version: number;
  value: T;
}

export class VersionedDocument<T> {
  private current: Versioned<T>;
  private readonly listeners: Array<(doc: Versioned<T>) => void> = [];

  constructor(value: T, version = 1) {
    this.current = { version, value };
  }

  get(): Versioned<T> {
    return structuredClone(this.current);
  }

  /** Replaces the value, bumps the version and tells every listener (publishing is the caller's). */
  replace(value: T): Versioned<T> {
    this.current = { version: this.current.version + 1, value: structuredClone(value) };
    const doc = this.get();
    for (const l of this.listeners) l(doc);
    return doc;
  }

  onChange(listener: (doc: Versioned<T>) => void): void {
    this.listeners.push(listener);
  }
}
