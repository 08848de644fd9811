// One client connection, whatever carries it.
import type { RawKind } from "./faults.js";

export type TransportKind = "uds" | "ws";

export interface Subscription {
  id: string;
  /** the notification method it receives, "<area>.event" */
  topic: string;
  /** the parameters it was opened with (a device id, for device feeds) */
  params: Record<string, unknown>;
}

export interface Session {
  readonly id: number;
  readonly transport: TransportKind;
  readonly closed: boolean;
  readonly subscriptions: Map<string, Subscription>;
  /** sends one JSON-RPC message text */
  send(text: string): void;
  /** sends deliberately broken output */
  sendRaw(kind: RawKind): void;
  close(): void;
}

let lastSessionId = 0;

/** Session ids are unique across both transports, so the control channel can name one. */
export function newSessionId(): number {
  return ++lastSessionId;
}
