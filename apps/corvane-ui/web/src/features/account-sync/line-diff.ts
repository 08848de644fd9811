// The two columns of a conflict item's diff: each side's lines, marked where the other side has
// no such line (counted, so a line repeated more often on one side marks the extra copies).

export interface DiffLine {
  text: string;
  /** the other side does not have this line */
  only: boolean;
}

export const splitLines = (value: string | undefined): string[] => (value === undefined ? [] : value.split(/\r?\n/));

function counts(lines: readonly string[]): Map<string, number> {
  const map = new Map<string, number>();
  for (const line of lines) map.set(line, (map.get(line) ?? 0) + 1);
  return map;
}

function mark(lines: readonly string[], other: Map<string, number>): DiffLine[] {
  const left = new Map(other);
  return lines.map((text) => {
    const n = left.get(text) ?? 0;
    if (n > 0) left.set(text, n - 1);
    return { text, only: n === 0 };
  });
}

export function lineDiff(local: string | undefined, remote: string | undefined): { local: DiffLine[]; remote: DiffLine[] } {
  const l = splitLines(local);
  const r = splitLines(remote);
  return { local: mark(l, counts(r)), remote: mark(r, counts(l)) };
}
