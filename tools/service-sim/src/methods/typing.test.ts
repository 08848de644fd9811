import { afterEach, describe, expect, it, vi } from "vitest";
import { OPERATIONS } from "../control.js";
import { RecordingSession, tempStandIn, type TempStandIn } from "../testing.js";

const T = "tallowmere-sim-1";
const M = "marrowin-sim-1";
let standIn: TempStandIn | null = null;
afterEach(async () => {
  vi.useRealTimers();
  await standIn?.cleanup();
  standIn = null;
});

async function setUp() {
  standIn = tempStandIn({ writingDevices: ["marrowin"] });
  const sim = standIn.sim;
  const session = new RecordingSession();
  sim.service.attach(session);
  let nextId = 1;
  const subscribe = (method: string, device_id = T) => sim.service.receive(session, JSON.stringify({ jsonrpc: "2.0", id: nextId++, method, params: { device_id } }));
  const control = (body: Record<string, unknown>) => OPERATIONS["POST /devices/typing"]!(sim, body) as Promise<{ delivered: number }>;
  return { session, subscribe, control };
}

describe("POST /devices/typing", () => {
  it("sends each press and its release at the given spacing to the stream's subscriptions", async () => {
    const { session, subscribe, control } = await setUp();
    await subscribe("device.keycodes.subscribe", M);
    session.take();
    vi.useFakeTimers();
    const done = control({ device_id: M, stream: "device.keycodes", presses: 3, interval_ms: 100, codes: [30, 259] });
    expect(session.take().map((m) => m["params"])).toEqual([
      { device_id: M, code: 30, pressed: true },
      { device_id: M, code: 30, pressed: false },
    ]);
    await vi.advanceTimersByTimeAsync(99);
    expect(session.take()).toEqual([]);
    await vi.advanceTimersByTimeAsync(101);
    expect(session.take().map((m) => (m["params"] as { code: number; pressed: boolean }).code)).toEqual([259, 259, 30, 30]);
    expect(await done).toEqual({ delivered: 3 });
  });

  it("reaches key-press subscriptions only on that stream", async () => {
    const { session, subscribe, control } = await setUp();
    await subscribe("device.keyPresses.subscribe");
    session.take();
    expect(await control({ device_id: T, stream: "device.keycodes", presses: 2, interval_ms: 0 })).toEqual({ delivered: 0 });
    expect(await control({ device_id: T, stream: "device.keyPresses", presses: 2, interval_ms: 0 })).toEqual({ delivered: 2 });
    expect(session.take().map((m) => [m["method"], (m["params"] as { pressed: boolean }).pressed])).toEqual([
      ["device.keyPresses.event", true],
      ["device.keyPresses.event", false],
      ["device.keyPresses.event", true],
      ["device.keyPresses.event", false],
    ]);
  });

  it.each([
    [{ device_id: "nope", stream: "device.keycodes", presses: 1, interval_ms: 0 }, "device_id must name an attached device"],
    [{ device_id: T, stream: "keys", presses: 1, interval_ms: 0 }, "stream must be one of device.keyPresses, device.keycodes"],
    [{ device_id: T, stream: "device.keycodes", presses: 0, interval_ms: 0 }, "presses must be a count from 1 to 100000"],
    [{ device_id: T, stream: "device.keycodes", presses: 1, interval_ms: -1 }, "interval_ms must be a count of at most 60000"],
    [{ device_id: T, stream: "device.keycodes", presses: 1, interval_ms: 0, codes: ["a"] }, "codes must be a list of counts"],
  ])("refuses %j", async (body, error) => {
    const { control } = await setUp();
    await expect(control(body)).rejects.toThrow(error);
  });
});
