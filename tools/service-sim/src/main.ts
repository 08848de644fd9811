// quillmoor-corvaned stand-in: command line, start-up and shutdown.
import { readFileSync, rmSync } from "node:fs";
import * as os from "node:os";
import * as path from "node:path";
import { parseArgs } from "node:util";
import { listenControl, type ControlListener } from "./control.js";
import { LIFECYCLE_MODES, defaultHandshake, type HandshakeConfig, type LifecycleMode } from "./methods/system.js";
import { instanceName, rawEnvironmentValue, serviceFiles, serviceFolders } from "./paths.js";
import { DEFAULT_REGISTRY_PATH, loadRegistry } from "./registry.js";
import { Simulator, defaultSocketPath } from "./simulator.js";
import { followActiveWindow } from "./methods/active-document.js";
import { desktopEntries } from "./methods/apps.js";
import { startupFailureText, writeFileAtomic } from "./files.js";
import { isWritingProfile, WRITING_PROFILES, type WritingProfile } from "./methods/writing-devices.js";

const USAGE = `usage: quillmoor-corvaned [options]
  --control-port N          control channel on http://127.0.0.1:N (0 picks a free port)
  --control-socket PATH     control channel as HTTP on a Unix socket
  --registry PATH           method registry (default: the repository's data/method-registry.json)
  --ws-port N               WebSocket port (default 0: a free port)
  --uds-path PATH           Unix socket path (default: $XDG_RUNTIME_DIR or a private temporary folder)
  --token TEXT              fixed WebSocket token (default: a fresh one per start)
  --no-token                open the WebSocket without a token
  --daemon-version V        version the handshake reports (default 1.0.1)
  --supported-min V         lowest client version accepted (default 1.0.0)
  --supported-max V         highest client version accepted (default 1.0.1)
  --build-id ID             build id the handshake reports (default 1b5c7ab)
  --no-build-id             leave build_id out of the handshake answer
  --channel C               update channel the handshake reports (default release)
  --no-channel              leave channel out of the handshake answer
  --lifecycle MODE          answer to system.prepareForLifecycle: ${LIFECYCLE_MODES.join(", ")}
  --no-device               start without the simulated Tallowmere
  --writing-device PROFILE  attach a writing device: nimbo, marrowin or hearthdeck (repeatable)
  --start-delay-ms N        wait this long before listening (a slow start)
  --fail-start REASON       write the start-up failure record and exit with status 1
  --cloud-origin URL        the cloud's origin for the account methods (default https://api.sendrel.com)
  --cloud-connect HOST:PORT where that origin really listens (a test cloud stand-in)
  --cloud-ca FILE           the CA that signed the test cloud's certificate
  --dump-methods=json       print the method registry and exit
`;

function log(line: string): void {
  process.stderr.write(`quillmoor-corvaned: ${line}\n`);
}

function writingProfiles(names: string[]): WritingProfile[] {
  for (const n of names) if (!isWritingProfile(n)) throw new Error(`--writing-device must be one of ${WRITING_PROFILES.join(", ")}`);
  return names as WritingProfile[];
}

function count(text: string | undefined, name: string): number | undefined {
  if (text === undefined) return undefined;
  if (!/^[0-9]+$/.test(text)) throw new Error(`${name} needs a number, not ${JSON.stringify(text)}`);
  return Number(text);
}

async function main(): Promise<number> {
  const { values } = parseArgs({
    options: {
      "control-port": { type: "string" },
      "control-socket": { type: "string" },
      registry: { type: "string" },
      "ws-port": { type: "string" },
      "uds-path": { type: "string" },
      token: { type: "string" },
      "no-token": { type: "boolean" },
      "daemon-version": { type: "string" },
      "supported-min": { type: "string" },
      "supported-max": { type: "string" },
      "build-id": { type: "string" },
      "no-build-id": { type: "boolean" },
      channel: { type: "string" },
      "no-channel": { type: "boolean" },
      lifecycle: { type: "string" },
      "no-device": { type: "boolean" },
      "writing-device": { type: "string", multiple: true },
      "start-delay-ms": { type: "string" },
      "fail-start": { type: "string" },
      "dump-methods": { type: "string" },
      "cloud-origin": { type: "string" },
      "cloud-connect": { type: "string" },
      "cloud-ca": { type: "string" },
      help: { type: "boolean" },
    },
    strict: true,
  });
  if (values.help) {
    process.stdout.write(USAGE);
    return 0;
  }
  const registryPath = values.registry ?? DEFAULT_REGISTRY_PATH;
  if (values["dump-methods"] !== undefined) {
    if (values["dump-methods"] !== "json") throw new Error("--dump-methods supports only json");
    loadRegistry(registryPath);
    process.stdout.write(readFileSync(registryPath, "utf8"));
    return 0;
  }
  const registry = loadRegistry(registryPath);

  let environ: Uint8Array | undefined;
  try {
    environ = readFileSync("/proc/self/environ");
  } catch {
    environ = undefined;
  }
  const instance = instanceName(rawEnvironmentValue("QUILLMOOR_CORVANE_INSTANCE", process.env, environ));
  const files = serviceFiles(serviceFolders(process.env), instance);

  const handshake: Partial<HandshakeConfig> = {};
  if (values["daemon-version"] !== undefined) handshake.daemon_version = values["daemon-version"];
  if (values["supported-min"] !== undefined) handshake.supported_min = values["supported-min"];
  if (values["supported-max"] !== undefined) handshake.supported_max = values["supported-max"];
  if (values["build-id"] !== undefined) handshake.build_id = values["build-id"];
  if (values["no-build-id"]) handshake.build_id = null;
  if (values.channel !== undefined) handshake.channel = values.channel;
  if (values["no-channel"]) handshake.channel = null;
  const mode = values.lifecycle;
  if (mode !== undefined && !(LIFECYCLE_MODES as readonly string[]).includes(mode)) {
    throw new Error(`--lifecycle must be one of ${LIFECYCLE_MODES.join(", ")}`);
  }

  if (values["fail-start"] !== undefined) {
    writeFileAtomic(
      files.startupFailure,
      startupFailureText({
        reason: values["fail-start"],
        at: new Date().toISOString(),
        daemon_version: handshake.daemon_version ?? defaultHandshake().daemon_version,
      }),
    );
    log(`start-up failed: ${values["fail-start"]}`);
    return 1;
  }

  const startDelay = count(values["start-delay-ms"], "--start-delay-ms");
  if (startDelay) await new Promise((r) => setTimeout(r, startDelay));

  const udsPath = values["uds-path"] ?? defaultSocketPath(process.env, instance);
  // A socket folder made for this run goes when the run ends.
  const ownSocketDir =
    values["uds-path"] === undefined && path.dirname(path.dirname(udsPath)) === os.tmpdir() ? path.dirname(udsPath) : null;
  let control: ControlListener | null = null;
  let finishing = false;
  const finish = (code: number) => {
    if (finishing) return;
    finishing = true;
    void (control?.close() ?? Promise.resolve()).then(() => {
      if (ownSocketDir !== null) rmSync(ownSocketDir, { recursive: true, force: true });
      process.exit(code);
    });
  };
  const sim = new Simulator({
    registry,
    files,
    udsPath,
    wsPort: count(values["ws-port"], "--ws-port") ?? 0,
    token: values["no-token"] ? null : values.token,
    handshake,
    lifecycle: mode === undefined ? {} : { mode: mode as LifecycleMode },
    attachTallowmere: !values["no-device"],
    cloud: {
      origin: values["cloud-origin"] ?? "https://api.sendrel.com",
      ...(values["cloud-connect"] !== undefined ? { connect: values["cloud-connect"] } : {}),
      ...(values["cloud-ca"] !== undefined ? { ca: readFileSync(values["cloud-ca"]) } : {}),
    },
    writingDevices: writingProfiles(values["writing-device"] ?? []),
    log,
    onExit: finish,
    onStarted: (e) => {
      // One machine-readable line per (re)start; the token stays in the discovery record only.
      const { token: _t, ...shown } = e;
      process.stdout.write(
        JSON.stringify({
          event: "ready",
          pid: process.pid,
          ...shown,
          control_port: typeof control?.address === "number" ? control.address : null,
          control_socket: typeof control?.address === "string" ? control.address : null,
        }) + "\n",
      );
    },
  });

  const controlPort = count(values["control-port"], "--control-port");
  if (controlPort !== undefined) control = await listenControl(sim, { port: controlPort });
  else if (values["control-socket"] !== undefined) control = await listenControl(sim, { socket: values["control-socket"] });

  for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"] as const) {
    process.on(signal, () => void sim.exit(0));
  }
  await sim.start();
  const watcher = process.env["CORVANE_FOCUS_WATCHER"];
  if (process.env["DISPLAY"] && watcher) {
    const stop = followActiveWindow(sim.activeDocument, watcher, () => desktopEntries(process.env), log);
    if (stop) process.on("exit", stop);
  }
  return -1; // keeps running
}

main().then(
  (code) => {
    if (code >= 0) process.exit(code);
  },
  (e: Error) => {
    log(e.message);
    process.exit(2);
  },
);
