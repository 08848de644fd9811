// The account's push relay as the service offers it to clients: every subscriber first hears the
// relay's status, then each event as a message {kind: "event", event_json} carrying the event's
// JSON text. The control channel sets the status (sent to every subscriber) and pushes events.
import type { MethodTable, Service } from "../service.js";

export const NOTIFICATION_TOPIC = "sendrel.notifications.event";

export interface RelayStatus {
  state: string;
  [field: string]: unknown;
}

export class AccountNotifications {
  status: RelayStatus = { state: "live" };

  constructor(private readonly service: () => Service) {}

  /** Replaces the relay's status and tells every subscriber; answers how many heard it. */
  setStatus(status: RelayStatus): number {
    this.status = { ...status };
    return this.service().publish(NOTIFICATION_TOPIC, this.statusMessage());
  }

  /** Sends an event's JSON text as it stands (tests send malformed texts too). */
  pushText(eventJson: string): number {
    return this.service().publish(NOTIFICATION_TOPIC, { kind: "event", event_json: eventJson });
  }

  statusMessage() {
    return { kind: "status", status: this.status };
  }
}

export function registerNotifications(table: MethodTable, relay: AccountNotifications): void {
  table.set("sendrel.notifications.subscribe", ({ service, session, method, params, afterAnswer }) => {
    const sub = service.subscribe(session, method, params);
    // The status follows the answer, so the client already knows the subscription it belongs to.
    afterAnswer(() => service.notify(session, sub, relay.statusMessage()));
    return { subscription_id: sub.id };
  });
}
