// The frame stream's rules: ordering by tap order, the cap, the filter, the trace filter's
// normal form, the counts, the export text and its file name.

export type Direction = 'out' | 'in';
export type Address = 'host' | 'primary' | 'motor' | 'passthrough';

export interface Frame {
  timestamp_ms: number;
  direction: Direction;
  address: Address;
  endpoint: string;
  trace?: string | null;
  payload_json: unknown;
  hex: string;
  tap_order?: number | null;
}

export interface FrameFilter {
  direction: Direction | null;
  address: Address | null;
  endpoint_contains: string | null;
  trace: string | null;
}

export const EMPTY_FILTER: FrameFilter = { direction: null, address: null, endpoint_contains: null, trace: null };

export const DEFAULT_MAX_FRAMES = 1000;

const hasTap = (frame: Frame): frame is Frame & { tap_order: number } => typeof frame.tap_order === 'number';

/**
 * Inserts in place: a frame without a tap order goes last; one with tap order t goes after the
 * last frame (from the end) whose tap order is missing or below t. Then only the newest `max`
 * frames are kept.
 */
export function insertFrame(frames: Frame[], frame: Frame, max: number): void {
  if (!hasTap(frame)) {
    frames.push(frame);
  } else {
    let at = frames.length;
    while (at > 0) {
      const before = frames[at - 1]!;
      if (!hasTap(before) || before.tap_order < frame.tap_order) break;
      at--;
    }
    frames.splice(at, 0, frame);
  }
  if (frames.length > max) frames.splice(0, frames.length - max);
}

const TRACE_FIELD = /^["']?(?:trace_id|trace)["']?\s*[:\s]\s*["']?([0-9a-f-]+)["']?,?$/;

/** The trace filter's text as it is compared: the id a pasted field or traceparent names. */
export function normaliseTraceFilter(text: string): string {
  let value = text.trim().toLowerCase();
  const field = TRACE_FIELD.exec(value);
  if (field) value = field[1]!;
  const parts = value.split('-');
  if (parts.length === 4 && parts[1]!.length === 32) value = parts[1]!;
  return value;
}

export function frameMatches(frame: Frame, filter: FrameFilter): boolean {
  if (filter.direction !== null && frame.direction !== filter.direction) return false;
  if (filter.address !== null && frame.address !== filter.address) return false;
  if (filter.endpoint_contains && !frame.endpoint.includes(filter.endpoint_contains)) return false;
  if (filter.trace !== null) {
    const wanted = normaliseTraceFilter(filter.trace);
    if (wanted !== '' && !(frame.trace ?? '').toLowerCase().startsWith(wanted)) return false;
  }
  return true;
}

export function visibleFrames(frames: readonly Frame[], filter: FrameFilter): Frame[] {
  return frames.filter((f) => frameMatches(f, filter));
}

export function frameCountText(visible: number, total: number): string {
  return `${visible} of ${total} frame${total === 1 ? '' : 's'}`;
}

/** Each frame as compact JSON on its own line, each line ended; nothing for no frames. */
export function framesToNdjson(frames: readonly Frame[]): string {
  return frames.map((f) => `${JSON.stringify(f)}\n`).join('');
}

export function exportFileName(now: Date): string {
  return `quillmoor-debug-frames-${now.toISOString().replace(/[:.]/g, '-').slice(0, 19)}.ndjson`;
}

/** "14:03:07.042": the UTC time of day. */
export function frameTime(ms: number): string {
  const d = new Date(ms);
  const two = (n: number) => String(n).padStart(2, '0');
  return `${two(d.getUTCHours())}:${two(d.getUTCMinutes())}:${two(d.getUTCSeconds())}.${String(d.getUTCMilliseconds()).padStart(3, '0')}`;
}

/** A notification's frame, or null for anything that is not one. */
export function asFrame(value: unknown): Frame | null {
  if (typeof value !== 'object' || value === null) return null;
  const f = value as Record<string, unknown>;
  if (f['direction'] !== 'out' && f['direction'] !== 'in') return null;
  if (typeof f['endpoint'] !== 'string' || typeof f['address'] !== 'string') return null;
  return value as Frame;
}
