// Helpers shared by the tests: a session that records what the service sends, and a stand-in in
// throw-away folders.
import { mkdtempSync, rmSync } from "node:fs";
import * as os from "node:os";
import * as path from "node:path";
import type { RawKind } from "./faults.js";
import { serviceFiles, serviceFolders } from "./paths.js";
import { loadRegistry } from "./registry.js";
import type { Session, Subscription } from "./session.js";
import { Simulator, type SimulatorOptions } from "./simulator.js";

export class RecordingSession implements Session {
  static next = 1000;
  readonly id = RecordingSession.next++;
  readonly transport = "uds" as const;
  readonly subscriptions = new Map<string, Subscription>();
  readonly sent: Array<Record<string, unknown>> = [];
  readonly raw: RawKind[] = [];
  closed = false;

  send(text: string): void {
    this.sent.push(JSON.parse(text) as Record<string, unknown>);
  }
  sendRaw(kind: RawKind): void {
    this.raw.push(kind);
  }
  close(): void {
    this.closed = true;
  }
  take(): Array<Record<string, unknown>> {
    return this.sent.splice(0);
  }
}

export interface TempStandIn {
  sim: Simulator;
  root: string;
  files: ReturnType<typeof serviceFiles>;
  exits: number[];
  /** settles with the first exit code */
  exited: Promise<number>;
  cleanup(): Promise<void>;
}

export function tempStandIn(options: Partial<SimulatorOptions> = {}, instance: string | null = null): TempStandIn {
  const root = mkdtempSync(path.join(os.tmpdir(), "service-sim-test-"));
  const files = serviceFiles(
    serviceFolders({ HOME: root, XDG_DATA_HOME: path.join(root, "data"), XDG_CONFIG_HOME: path.join(root, "config") }),
    instance,
  );
  const exits: number[] = [];
  let settle: (code: number) => void = () => {};
  const exited = new Promise<number>((r) => (settle = r));
  const sim = new Simulator({
    registry: loadRegistry(),
    files,
    udsPath: path.join(root, "s.sock"),
    onExit: (code) => {
      exits.push(code);
      settle(code);
    },
    ...options,
  });
  return {
    sim,
    root,
    files,
    exits,
    exited,
    cleanup: async () => {
      await sim.stop();
      rmSync(root, { recursive: true, force: true });
    },
  };
}

/** A recording session attached to the stand-in, and a call that answers everything the service sent for it. */
export function attachedSession(sim: Simulator) {
  const session = new RecordingSession();
  sim.service.attach(session);
  let nextId = 1;
  const call = async (method: string, params: unknown = null) => {
    await sim.service.receive(session, JSON.stringify({ jsonrpc: "2.0", id: nextId++, method, params }));
    return session.take();
  };
  return { session, call };
}
