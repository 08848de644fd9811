// Bursts of typing on a device: key presses (each followed by its release) sent to the device's
// key-press or key-code subscriptions at a fixed spacing, as a person typing at a steady pace.
import type { Service } from "../service.js";

export const TYPING_STREAMS = ["device.keyPresses", "device.keycodes"] as const;
export type TypingStream = (typeof TYPING_STREAMS)[number];

export interface TypingBurst {
  deviceId: string;
  stream: TypingStream;
  presses: number;
  intervalMs: number;
  /** Key codes taken in turn, one per press (key-code stream; also sent on the key-press stream). */
  codes: readonly number[];
}

/** The letter "a", as the typed-text operation numbers keys. */
export const DEFAULT_TYPING_CODE = 30;
export const MAX_TYPING_PRESSES = 100_000;

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Sends the burst; answers how many press events reached a subscription. */
export async function typeBurst(service: () => Service | null, burst: TypingBurst): Promise<number> {
  const topic = `${burst.stream}.event`;
  const admit = (sub: { params: Record<string, unknown> }) => sub.params["device_id"] === burst.deviceId;
  let delivered = 0;
  for (let i = 0; i < burst.presses; i++) {
    if (i > 0 && burst.intervalMs > 0) await wait(burst.intervalMs);
    const code = burst.codes[i % burst.codes.length] ?? DEFAULT_TYPING_CODE;
    const target = service();
    if (!target) continue;
    const key = burst.stream === "device.keyPresses" ? { row: Math.floor(code / 16), col: code % 16, code } : { code };
    delivered += target.publish(topic, { device_id: burst.deviceId, ...key, pressed: true }, admit);
    target.publish(topic, { device_id: burst.deviceId, ...key, pressed: false }, admit);
  }
  return delivered;
}
