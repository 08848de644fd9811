// "keymap." methods and "macros.run": one keymap document per device, written whole with a
// version check, and the switch tests use to stage what this computer's copy answers.
import { RpcFault, invalidParams, paramsObject } from "../jsonrpc.js";
import type { MethodTable, Service } from "../service.js";
import { namedDevice } from "./device-params.js";
import type { DeviceRoster } from "./devices.js";
import { reviewImport } from "./keymap-review.js";

export const KEYMAP_VERSION_CONFLICT = -32002;

export type HostCopy = "saved" | "pending" | "lost";
export const HOST_COPY_STATES: readonly HostCopy[] = ["saved", "pending", "lost"];

export interface KeymapSwitches {
  /** what the next writes answer about this computer's copy */
  host_copy: HostCopy;
}

export interface MacroRun {
  device_id: string;
  macro_id: string;
}

type Doc = Record<string, unknown> & { version: number };

export function defaultKeymap(deviceId: string): Doc {
  return {
    version: 1,
    device_id: deviceId,
    schema_version: 1,
    layers: [
      { index: 0, name: "base", bindings: [] },
      { index: 1, name: "function", bindings: [] },
    ],
    macros: [],
  };
}

export class KeymapStore {
  readonly switches: KeymapSwitches = { host_copy: "saved" };
  readonly runs: MacroRun[] = [];
  private readonly docs = new Map<string, Doc>();

  constructor(private readonly service: () => Service | null) {}

  get(deviceId: string): Doc {
    let doc = this.docs.get(deviceId);
    if (doc === undefined) {
      doc = defaultKeymap(deviceId);
      this.docs.set(deviceId, doc);
    }
    return structuredClone(doc);
  }

  /** Stores a document at the next version, bound to its device, and answers it. */
  store(deviceId: string, value: Record<string, unknown>): Doc {
    const doc: Doc = { ...structuredClone(value), version: this.get(deviceId).version + 1, device_id: deviceId };
    this.docs.set(deviceId, doc);
    return structuredClone(doc);
  }

  /** Tells every subscriber of the device about its current document; answers how many heard. */
  publish(deviceId: string): number {
    return (
      this.service()?.publish("keymap.event", { device_id: deviceId, keymap: this.get(deviceId) }, (sub) => sub.params["device_id"] === deviceId) ?? 0
    );
  }

  all(): Record<string, Doc> {
    return Object.fromEntries([...this.docs.keys()].map((id) => [id, this.get(id)]));
  }
}

export function registerKeymap(table: MethodTable, store: KeymapStore, roster: DeviceRoster): void {
  const deviceIdOf = (params: unknown) => namedDevice(roster, params).device_id;

  table.set("keymap.get", ({ params }) => ({ keymap: store.get(deviceIdOf(params)) }));

  table.set("keymap.set", ({ params, afterAnswer }) => {
    const deviceId = deviceIdOf(params);
    const p = paramsObject(params);
    const keymap = p["keymap"];
    if (typeof keymap !== "object" || keymap === null || Array.isArray(keymap)) throw invalidParams("keymap must be an object");
    const expected = p["expected_version"];
    if (expected !== undefined && expected !== null && typeof expected !== "number") {
      throw invalidParams("expected_version must be a number or null");
    }
    const current = store.get(deviceId);
    if (typeof expected === "number" && expected !== current.version) {
      throw new RpcFault(KEYMAP_VERSION_CONFLICT, `keymap version conflict (current: ${current.version})`, current);
    }
    const stored = store.store(deviceId, keymap as Record<string, unknown>);
    afterAnswer(() => store.publish(deviceId));
    const hostCopy = store.switches.host_copy;
    return { keymap: stored, host_copy_saved: hostCopy === "saved", host_copy_pending: hostCopy === "pending" };
  });

  table.set("keymap.reviewImport", ({ params }) => reviewImport(params));

  table.set("macros.run", ({ params }) => {
    const deviceId = deviceIdOf(params);
    const macroId = paramsObject(params)["macro_id"];
    if (typeof macroId !== "string") throw invalidParams("macro_id must be a string");
    const macros = store.get(deviceId)["macros"];
    const known = Array.isArray(macros) && macros.some((m) => (m as { id?: unknown } | null)?.id === macroId);
    if (!known) throw invalidParams(`no macro ${macroId} on device ${deviceId}`);
    store.runs.push({ device_id: deviceId, macro_id: macroId });
    return null;
  });
}
