// A long draft filling in chunk by chunk while the device sends it: which chunks are taken (their
// sizes checked in UTF-8 bytes), how many lines the rest will take, the placeholder bars, the
// counter and the estimate of the time left.

export interface ProgressEvent {
  device_id?: unknown;
  slug?: unknown;
  title?: unknown;
  folder?: unknown;
  text?: unknown;
  bytes_received?: unknown;
  bytes_total?: unknown;
  chunk_index?: unknown;
  chunk_count?: unknown;
}

export interface FillState {
  title: string | null;
  folder: string | null;
  chunks: string[];
  bytesReceived: number;
  bytesTotal: number;
  chunkIndex: number;
  chunkCount: number | null;
  broken: boolean;
}

/** The UTF-8 length of a text, counted without encoding it. */
export function utf8Length(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x80) bytes += 1;
    else if (c < 0x800) bytes += 2;
    else if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      bytes += 4;
      i++;
    } else bytes += 3;
  }
  return bytes;
}

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : null);

/** The fill after one event: taken when its counts add up, else broken (and then it takes nothing more). */
export function appendChunk(fill: FillState | null, event: ProgressEvent): FillState {
  if (fill?.broken) return fill;
  const text = typeof event.text === 'string' ? event.text : null;
  const received = num(event.bytes_received);
  const total = num(event.bytes_total);
  const before = fill?.bytesReceived ?? 0;
  const consistent =
    text !== null && received !== null && total !== null && received === before + utf8Length(text) && (fill === null || total === fill.bytesTotal);
  if (!consistent) {
    return fill ? { ...fill, broken: true } : { title: null, folder: null, chunks: [], bytesReceived: 0, bytesTotal: total ?? 0, chunkIndex: 0, chunkCount: null, broken: true };
  }
  return {
    title: typeof event.title === 'string' ? event.title : (fill?.title ?? null),
    folder: typeof event.folder === 'string' ? event.folder : (fill?.folder ?? null),
    chunks: [...(fill?.chunks ?? []), text],
    bytesReceived: received,
    bytesTotal: total,
    chunkIndex: num(event.chunk_index) ?? (fill?.chunkIndex ?? 0) + 1,
    chunkCount: num(event.chunk_count),
    broken: false,
  };
}

export const LINE_HEIGHT = 24;
export const COLUMN_MAX = 720;
export const MAX_PLACEHOLDERS = 60;

export const charsPerLine = (columnWidth: number) => Math.max(8, Math.floor(columnWidth / 8.4));

export const expectedLines = (bytesTotal: number, perLine: number) => Math.max(1, Math.ceil(bytesTotal / perLine));

/** Lines counted chunk by chunk: the lines each chunk ends, and the length of the line still open. */
export interface LineCount {
  closed: number;
  open: number;
}

export function countChunkLines(before: LineCount, chunk: string, perLine: number): LineCount {
  let { closed, open } = before;
  let start = 0;
  for (;;) {
    const nl = chunk.indexOf('\n', start);
    if (nl < 0) {
      open += chunk.length - start;
      return { closed, open };
    }
    open += nl - start;
    closed += Math.max(1, Math.ceil(open / perLine));
    open = 0;
    start = nl + 1;
  }
}

export const totalLines = (count: LineCount, perLine: number) => count.closed + Math.max(1, Math.ceil(count.open / perLine));

/** A running line count over the chunks, extended only by the chunks added since the last call. */
export class ChunkLineCounter {
  private counted = 0;
  private count: LineCount = { closed: 0, open: 0 };
  private perLine = 0;

  lines(chunks: readonly string[], perLine: number): number {
    if (perLine !== this.perLine || chunks.length < this.counted) {
      this.perLine = perLine;
      this.counted = 0;
      this.count = { closed: 0, open: 0 };
    }
    for (; this.counted < chunks.length; this.counted++) this.count = countChunkLines(this.count, chunks[this.counted]!, perLine);
    return totalLines(this.count, perLine);
  }
}

export function remainingLines(done: boolean, bytesTotal: number, perLine: number, linesSoFar: number): number {
  return done ? 0 : Math.max(0, expectedLines(bytesTotal, perLine) - linesSoFar);
}

/** The width of placeholder bar i, in per cent. */
export function placeholderWidth(i: number): number {
  const x = Math.sin(i + 1) * 10000;
  return 55 + 45 * (x - Math.floor(x));
}

export function placeholderPlan(remaining: number): { bars: number; more: string | null } {
  const bars = Math.min(remaining, MAX_PLACEHOLDERS);
  const rest = remaining - bars;
  return { bars, more: rest > 0 ? `… and ${rest} more ${rest === 1 ? 'line' : 'lines'}` : null };
}

const UNITS = ['KB', 'MB', 'GB', 'TB', 'PB'];

export function formatBytes(bytes: number): string {
  if (bytes < 1000) return `${bytes} B`;
  let value = bytes / 1000;
  let unit = 0;
  while (value >= 1000 && unit < UNITS.length - 1) {
    value /= 1000;
    unit++;
  }
  const shown = value >= 100 ? String(Math.round(value)) : String(Number(value.toFixed(value >= 10 ? 1 : 2)));
  return `${shown} ${UNITS[unit]}`;
}

export function counterText(fill: FillState, secondsLeft: number | null): string {
  const where = fill.chunkCount !== null ? `chunk ${fill.chunkIndex} of ${fill.chunkCount}` : `${formatBytes(fill.bytesReceived)} of ${formatBytes(fill.bytesTotal)}`;
  return `Filling in… ${where}${secondsLeft !== null ? ` · about ${secondsLeft} s left` : ''}`;
}

export interface Sample {
  at: number;
  bytes: number;
}

export const SAMPLE_WINDOW_MS = 2000;
export const MIN_ESTIMATE_MS = 1000;

/** The samples after one more, the oldest dropped while more than two remain and it is over 2 s old. */
export function addSample(samples: readonly Sample[], sample: Sample): Sample[] {
  const next = [...samples, sample];
  while (next.length > 2 && sample.at - next[0]!.at > SAMPLE_WINDOW_MS) next.shift();
  return next;
}

export function secondsLeft(samples: readonly Sample[], now: number, received: number, total: number): number | null {
  const oldest = samples[0];
  if (!oldest) return null;
  const elapsed = now - oldest.at;
  if (elapsed < MIN_ESTIMATE_MS) return null;
  const gained = received - oldest.bytes;
  if (gained <= 0) return null;
  return Math.max(0, Math.round(((total - received) * elapsed) / (gained * 1000)));
}
