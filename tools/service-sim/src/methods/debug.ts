// The firmware-frame tools of Developer Mode: the endpoint list, an endpoint invocation (the
// request checked against its schema first), the raw passthrough, and the frame stream that taps
// both directions of every exchange ("debug.frames.event" to each "debug.frames.subscribe").
import { randomBytes } from "node:crypto";
import { RpcFault, invalidParams, paramsObject } from "../jsonrpc.js";
import type { MethodTable, Service } from "../service.js";
import { namedDevice } from "./device-params.js";
import type { DeviceRoster } from "./devices.js";
import type { DraftsStore } from "./drafts.js";
import { ENDPOINTS, checkValue, type Endpoint } from "./debug-schemas.js";

export const DEBUG_PASSTHROUGH_DEV_MODE_OFF = -32003;

export interface Frame {
  timestamp_ms: number;
  direction: "out" | "in";
  address: "host" | "primary" | "motor" | "passthrough";
  endpoint: string;
  trace?: string;
  payload_json: unknown;
  hex: string;
  tap_order?: number;
}

const hexOf = (bytes: Buffer) => bytes.toString("hex");

/** What the firmware answers each endpoint. */
function answerOf(endpoint: Endpoint, payload: unknown, now: number): unknown {
  if (endpoint.name === "ping") return { uptime_ms: now % 86_400_000 };
  if (endpoint.name === "status") return { busy: false, position: 0 };
  return { accepted: true, echo: payload };
}

export class DebugTaps {
  private nextTap = 1;

  constructor(
    private readonly service: () => Service | null,
    private readonly now: () => number = Date.now,
  ) {}

  /** Sends a frame to every subscriber as given; answers how many received it. */
  publish(frame: unknown): number {
    return this.service()?.publish("debug.frames.event", frame) ?? 0;
  }

  /** One exchange: the request frame, then the answer frame, under one new trace. */
  private exchange(address: Frame["address"], endpoint: string, out: [unknown, string], back: [unknown, string]): void {
    const trace = randomBytes(16).toString("hex");
    const at = this.now();
    this.publish({ timestamp_ms: at, direction: "out", address, endpoint, trace, payload_json: out[0], hex: out[1], tap_order: this.nextTap++ });
    this.publish({ timestamp_ms: this.now(), direction: "in", address, endpoint, trace, payload_json: back[0], hex: back[1], tap_order: this.nextTap++ });
  }

  invoke(params: unknown, roster: DeviceRoster): unknown {
    const device = namedDevice(roster, params);
    if (device.family !== "tallowmere") throw invalidParams(`${device.device_id} has no firmware endpoints`);
    const p = paramsObject(params);
    const endpoint = ENDPOINTS.find((e) => e.mcu === p["mcu"] && e.name === p["endpoint"]);
    if (endpoint === undefined) throw invalidParams(`no endpoint ${String(p["mcu"])}/${String(p["endpoint"])}`);
    if (typeof p["payload_json"] !== "string") throw invalidParams("payload_json must be a string");
    let payload: unknown;
    try {
      payload = JSON.parse(p["payload_json"]);
    } catch (e) {
      throw invalidParams(`payload_json is not JSON: ${(e as Error).message}`);
    }
    const failure = checkValue(endpoint.request_schema, payload);
    if (failure) throw invalidParams(failure);
    const started = this.now();
    const request = Buffer.concat([Buffer.from([endpoint.id]), Buffer.from(JSON.stringify(payload))]);
    const answer = answerOf(endpoint, payload, started);
    const response = Buffer.concat([Buffer.from([endpoint.id | 0x80]), Buffer.from(JSON.stringify(answer))]);
    this.exchange(endpoint.mcu, endpoint.name, [payload, hexOf(request)], [answer, hexOf(response)]);
    return { response_json: JSON.stringify(answer), duration_ms: this.now() - started, request_hex: hexOf(request), response_hex: hexOf(response) };
  }

  passthrough(params: unknown, roster: DeviceRoster, developerMode: boolean): unknown {
    if (!developerMode) throw new RpcFault(DEBUG_PASSTHROUGH_DEV_MODE_OFF, "passthrough needs Developer Mode");
    namedDevice(roster, params);
    const hex = paramsObject(params)["frame_hex"];
    if (typeof hex !== "string" || !/^([0-9a-fA-F]{2})*$/.test(hex)) throw invalidParams("frame_hex must be hexadecimal bytes");
    // The device echoes a raw frame back.
    const bytes = hex.toLowerCase();
    this.exchange("passthrough", "raw", [null, bytes], [null, bytes]);
    return { frame_hex: bytes };
  }
}

export function registerDebug(table: MethodTable, taps: DebugTaps, roster: DeviceRoster, drafts: DraftsStore): void {
  table.set("debug.endpoints.list", () => ({ endpoints: ENDPOINTS }));
  table.set("debug.endpoints.invoke", ({ params }) => taps.invoke(params, roster));
  table.set("debug.passthrough", ({ params }) => taps.passthrough(params, roster, drafts.developerMode));
}
