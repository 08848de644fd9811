// Client versions compare as major.minor.patch; pre-release and build parts do not count.

export type Triple = [number, number, number];

export function readVersion(text: string): Triple | null {
  const core = text.split(/[-+]/, 1)[0]!;
  const parts = core.split(".");
  if (parts.length !== 3 || !parts.every((p) => /^[0-9]+$/.test(p))) return null;
  return parts.map(Number) as Triple;
}

export function compareVersions(a: Triple, b: Triple): number {
  for (let i = 0; i < 3; i++) if (a[i] !== b[i]) return a[i]! < b[i]! ? -1 : 1;
  return 0;
}

/** Whether the version lies in min..=max; anything unreadable lies outside. */
export function versionInRange(version: string, min: string, max: string): boolean {
  const v = readVersion(version);
  const lo = readVersion(min);
  const hi = readVersion(max);
  if (v === null || lo === null || hi === null) return false;
  return compareVersions(lo, v) <= 0 && compareVersions(v, hi) <= 0;
}
