// Versions as the service's accepted client range names them. A pre-release or build suffix is
// cut off and never counts; anything but three numeric parts cannot be read.

export function parseVersion(text: unknown): [number, number, number] | null {
  if (typeof text !== 'string') return null;
  const core = text.split(/[-+]/, 1)[0] ?? '';
  const parts = core.split('.');
  if (parts.length !== 3 || !parts.every((p) => /^[0-9]+$/.test(p))) return null;
  return parts.map(Number) as [number, number, number];
}

function compare(a: readonly number[], b: readonly number[]): number {
  for (let i = 0; i < 3; i++) {
    const d = (a[i] ?? 0) - (b[i] ?? 0);
    if (d !== 0) return d;
  }
  return 0;
}

/** min <= version <= max; a version or bound that cannot be read is out of range. */
export function versionInRange(version: unknown, min: unknown, max: unknown): boolean {
  const v = parseVersion(version);
  const lo = parseVersion(min);
  const hi = parseVersion(max);
  if (!v || !lo || !hi) return false;
  return compare(lo, v) <= 0 && compare(v, hi) <= 0;
}
