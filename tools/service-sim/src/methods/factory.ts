// The bench programming operations of a factory build: SWD probes, target identification,
// firmware verification, ship state, burning an image, and reading the station settings. Every
// answer is what the control channel last set (POST /factory); a burn answers the image file's size.
import { statSync } from "node:fs";
import { RpcFault, invalidParams, paramsObject } from "../jsonrpc.js";
import type { MethodTable } from "../service.js";

/** The code of a refused bench operation. */
export const FACTORY_REFUSED = -32010;

export const CHIPS = ["primary", "motor"] as const;

export interface BenchScript {
  probes: unknown[];
  identify: Record<string, unknown>;
  verify: unknown;
  ship_state: unknown;
  settings: unknown;
  /** what "factory.wizard.ship" answers; null: acknowledged over USB, asking to confirm over Bluetooth */
  ship: { acked: boolean; detail: string | null } | null;
  /** the upload to the records service; `pending` null counts the records not uploaded */
  sync: { configured: boolean; lastError: string | null; pending?: number | null };
  /** method → the message it fails with */
  refuse: Record<string, string>;
}

export function defaultBenchScript(): BenchScript {
  return {
    probes: [
      { identifier: "J-Link EDU", vendorId: 4966, productId: 4117, serialNumber: "000801234567" },
      { identifier: "ST-Link V3", vendorId: 1155, productId: 14162, serialNumber: "003A00293133510B37363734" },
    ],
    identify: {
      primary: { chip: "nRF52840_xxAA", coreCount: 1, cores: ["cortex-m4f"] },
      motor: { chip: "STM32C071CBTx", coreCount: 1, cores: ["cortex-m0+"] },
    },
    verify: {
      present: true,
      firmwareVersion: "2.4.1",
      buildInfo: { major: 2, minor: 4, patch: 1, channel: "release", git_short_hash: "9f2c41d", signed: true },
      expected: { version: "2.4.1", channel: "release", gitSha: "9f2c41d0b7e15a3c" },
      matches: true,
      mismatches: [],
      pdGate: { status: "pass", detail: "USB-PD contract 9 V" },
    },
    ship_state: {
      socPercent: 42,
      socInWindow: true,
      actions: [
        { name: "battery window", status: "pass", detail: "42 % is inside 30–50 %" },
        { name: "ship mode", status: "pass", detail: "armed; wakes on USB" },
        { name: "radio", status: "skip", detail: "off in ship mode" },
      ],
    },
    settings: {
      expectedFirmware: "2.4.1",
      expectedGitSha: "9f2c41d0b7e15a3c",
      pdRequiredMv: 9000,
      batteryMinPercent: 30,
      rssiMinDbm: -75,
      wordometerTestJogs: [],
      timerTestJogs: [],
      exportDir: null,
      benchWaivePd: false,
      stationId: "bench-1",
    },
    ship: null,
    sync: { configured: false, lastError: null, pending: null },
    refuse: {},
  };
}

/** The USB-PD gate of a station that waives the check: recorded as skipped, never as a pass. */
export const WAIVED_PD_GATE = { status: "skip", detail: "waived (bench)" } as const;

export class FactoryBench {
  script: BenchScript = defaultBenchScript();

  /** Replaces the named parts of the script. */
  set(change: Partial<BenchScript>): BenchScript {
    this.script = { ...this.script, ...change };
    return this.script;
  }

  /** The verify answer, with the USB-PD gate waived when the settings say so. */
  verify(): unknown {
    const waived = (this.script.settings as { benchWaivePd?: unknown } | null)?.benchWaivePd === true;
    const verify = this.script.verify;
    if (!waived || typeof verify !== "object" || verify === null) return verify;
    return { ...verify, pdGate: { ...WAIVED_PD_GATE } };
  }

  answer(method: string, compute: () => unknown): unknown {
    const refusal = this.script.refuse[method];
    if (refusal !== undefined) throw new RpcFault(FACTORY_REFUSED, refusal);
    return compute();
  }
}

function text(params: unknown, name: string): string {
  const v = paramsObject(params)[name];
  if (typeof v !== "string" || v === "") throw invalidParams(`${name} must be a text`);
  return v;
}

function chipOf(params: unknown): (typeof CHIPS)[number] {
  const chip = paramsObject(params)["chip"];
  if (!CHIPS.includes(chip as never)) throw invalidParams('chip must be "primary" or "motor"');
  return chip as (typeof CHIPS)[number];
}

function burn(params: unknown): unknown {
  const chip = chipOf(params);
  const p = paramsObject(params);
  const path = text(params, "imagePath");
  if (p["format"] !== "hex" && p["format"] !== "elf") throw invalidParams('format must be "hex" or "elf"');
  if (typeof p["allowErase"] !== "boolean") throw invalidParams("allowErase must be a boolean");
  let bytes: number;
  try {
    bytes = statSync(path).size;
  } catch (e) {
    throw new RpcFault(FACTORY_REFUSED, `cannot read the image ${path}: ${(e as Error).message}`);
  }
  return { bytes, chip };
}

export function registerFactory(table: MethodTable, bench: FactoryBench): void {
  const s = () => bench.script;
  table.set("factory.probe.list", ({ method }) => bench.answer(method, () => ({ probes: s().probes })));
  table.set("factory.target.identify", ({ method, params }) => bench.answer(method, () => s().identify[chipOf(params)]));
  table.set("factory.verify", ({ method, params }) => bench.answer(method, () => (text(params, "serial"), bench.verify())));
  table.set("factory.shipState", ({ method, params }) => bench.answer(method, () => (text(params, "serial"), s().ship_state)));
  table.set("factory.burn", ({ method, params }) => bench.answer(method, () => burn(params)));
  table.set("factory.settings.get", ({ method }) => bench.answer(method, () => ({ settings: s().settings })));
}
