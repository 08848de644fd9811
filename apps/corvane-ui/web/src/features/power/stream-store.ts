// Live readings gathered outside React: one capped buffer per meter with its latest statistics.
// The view takes a copy on its own beat, so a burst of notifications costs no renders.
import { appendCapped } from './power-stats';
import type { ChannelStats, StreamPoint } from './power-types';

export interface ChannelView {
  points: StreamPoint[];
  stats: ChannelStats | null;
}

export interface StreamMessage {
  serial: string;
  points: StreamPoint[];
  stats: ChannelStats | null;
}

export function readStreamMessage(value: unknown): StreamMessage | null {
  const v = value as Partial<StreamMessage> | null;
  if (!v || typeof v.serial !== 'string' || !Array.isArray(v.points)) return null;
  return { serial: v.serial, points: v.points, stats: v.stats ?? null };
}

export class StreamStore {
  private readonly channels = new Map<string, ChannelView>();
  private version = 0;
  firstSerial: string | null = null;

  add(message: StreamMessage): void {
    let channel = this.channels.get(message.serial);
    if (!channel) {
      channel = { points: [], stats: null };
      this.channels.set(message.serial, channel);
      this.firstSerial ??= message.serial;
    }
    appendCapped(channel.points, message.points);
    if (message.stats) channel.stats = message.stats;
    this.version++;
  }

  get changes(): number {
    return this.version;
  }

  /** A copy the view may keep while the buffers go on filling. */
  snapshot(): Map<string, ChannelView> {
    const out = new Map<string, ChannelView>();
    for (const [serial, c] of this.channels) out.set(serial, { points: c.points.slice(), stats: c.stats });
    return out;
  }
}
