import { afterEach, describe, expect, it } from "vitest";
import { OPERATIONS } from "../control.js";
import { attachedSession, tempStandIn, type TempStandIn } from "../testing.js";

let standIn: TempStandIn | null = null;
afterEach(async () => {
  await standIn?.cleanup();
  standIn = null;
});

function setUp() {
  standIn = tempStandIn();
  const { sim } = standIn;
  const control = (body: Record<string, unknown>) => OPERATIONS["POST /sendrel/notifications"]!(sim, body) as Record<string, unknown>;
  return { ...attachedSession(sim), control };
}

describe("account notifications", () => {
  it("a subscriber hears the status after its answer, then status changes and events as JSON texts", async () => {
    const { session, call, control } = setUp();
    const [answer, first] = await call("sendrel.notifications.subscribe");
    const sub = (answer?.["result"] as { subscription_id: string }).subscription_id;
    expect(first).toEqual({ jsonrpc: "2.0", method: "sendrel.notifications.event", params: { kind: "status", status: { state: "live" } }, subscription: sub });

    expect(control({ status: { state: "reconnecting" }, event: { type: "stats.updated", at: 1 }, event_json: "not json" })).toMatchObject({ delivered: 3 });
    expect(session.take().map((m) => m["params"])).toEqual([
      { kind: "status", status: { state: "reconnecting" } },
      { kind: "event", event_json: '{"type":"stats.updated","at":1}' },
      { kind: "event", event_json: "not json" },
    ]);

    await call("sendrel.notifications.unsubscribe", { subscription_id: sub });
    expect(control({ event: { type: "stats.updated" } })).toMatchObject({ delivered: 0 });
  });

  it.each([
    [{ status: { state: 3 } }, "status must be an object with a text state"],
    [{ event: ["stats.updated"] }, "event must be an object"],
    [{ event_json: { type: "x" } }, "event_json must be a string"],
  ])("control refuses %j", (body, message) => {
    const { control } = setUp();
    expect(() => control(body)).toThrow(message);
  });
});
