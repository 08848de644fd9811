// Reads the shared tables of data/ into typed records. A table of the wrong shape fails at once
// with the file, the entry and what was expected, so a bad edit of a data file is found by the
// first test that loads it rather than by a blank key on a drawing.

export class TableShapeError extends Error {
  override name = 'TableShapeError';
}

export class TableReader {
  constructor(readonly file: string) {}

  fail(where: string, expected: string): never {
    throw new TableShapeError(`${this.file}: ${where}: expected ${expected}`);
  }

  object(value: unknown, where: string): Record<string, unknown> {
    if (value === null || typeof value !== 'object' || Array.isArray(value)) this.fail(where, 'an object');
    return value as Record<string, unknown>;
  }

  array(value: unknown, where: string): unknown[] {
    if (!Array.isArray(value)) this.fail(where, 'a list');
    return value;
  }

  text(value: unknown, where: string): string {
    if (typeof value !== 'string' || value === '') this.fail(where, 'a non-empty text');
    return value;
  }

  optionalText(value: unknown, where: string): string | undefined {
    return value === undefined ? undefined : this.text(value, where);
  }

  integer(value: unknown, where: string, min: number, max: number): number {
    if (typeof value !== 'number' || !Number.isInteger(value) || value < min || value > max) {
      this.fail(where, `a whole number from ${min} to ${max}`);
    }
    return value;
  }

  positive(value: unknown, where: string): number {
    if (typeof value !== 'number' || !Number.isFinite(value) || value <= 0) this.fail(where, 'a positive number');
    return value;
  }

  boolean(value: unknown, where: string): boolean {
    if (typeof value !== 'boolean') this.fail(where, 'true or false');
    return value;
  }

  oneOf<T extends string>(value: unknown, where: string, options: readonly T[]): T {
    if (!options.includes(value as T)) this.fail(where, `one of ${options.map((o) => JSON.stringify(o)).join(', ')}`);
    return value as T;
  }

  /** Refuses a second entry with the same key; `where` names the entry that repeats it. */
  unique<K>(seen: Set<K>, key: K, where: string): void {
    if (seen.has(key)) this.fail(where, `an id not used before (${String(key)} repeats)`);
    seen.add(key);
  }
}

/** "rows[2][5]", with the entry's id when it has one, so the message points at one line. */
export function entryName(base: string, entry: unknown): string {
  const id = entry !== null && typeof entry === 'object' ? (entry as { id?: unknown; code?: unknown }).id ?? (entry as { code?: unknown }).code : undefined;
  return typeof id === 'string' || typeof id === 'number' ? `${base} (${JSON.stringify(id)})` : base;
}
