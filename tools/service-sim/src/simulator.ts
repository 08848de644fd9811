// One running stand-in: its listeners, the discovery record that names them, and the state the
// methods share. Restarting swaps listeners, port and token as a restarted service would.
import * as os from "node:os";
import * as path from "node:path";
import { mkdtempSync } from "node:fs";
import { VersionedDocument } from "./documents.js";
import { FaultTable, type RawKind } from "./faults.js";
import { discoveryText, removeFile, startupFailureText, writeFileAtomic, type StartupFailure } from "./files.js";
import { registerDevices, simulatedTallowmere, DeviceRoster, type KnownDevices } from "./methods/devices.js";
import { KeycapProfiles, registerKeycaps } from "./methods/keycaps.js";
import { DeviceLimits, registerLimits } from "./methods/limits.js";
import { RollbackStore, registerRollback } from "./methods/rollback.js";
import { KeymapStore, registerKeymap } from "./methods/keymap.js";
import { loadPreferences, persistPreferences, registerPreferences } from "./methods/preferences.js";
import { registerKeyswitch } from "./methods/keyswitch.js";
import { registerApps } from "./methods/apps.js";
import { Catalog, registerCatalog } from "./methods/catalog.js";
import { FocusStore, registerFocus } from "./methods/focus.js";
import { SlotBank, registerSlots } from "./methods/slots.js";
import { SendrelAccount, registerSendrel, type CloudOptions } from "./methods/sendrel.js";
import { AccountNotifications, registerNotifications } from "./methods/notifications.js";
import { AccountSync, registerAccountSync } from "./methods/account-sync.js";
import { WritingDevices, registerWritingDevices, type WritingProfile } from "./methods/writing-devices.js";
import { DraftsStore, registerDrafts } from "./methods/drafts.js";
import { TallowmereState, registerTallowmere } from "./methods/tallowmere.js";
import { DrumMotors, registerDrumMotor } from "./methods/drum-motor.js";
import { ActiveDocument, registerActiveDocument } from "./methods/active-document.js";
import { FrameState, registerFrameState } from "./methods/frame-state.js";
import { DiagnosticsState, registerDiagnostics } from "./methods/diagnostics.js";
import { DebugTaps, registerDebug } from "./methods/debug.js";
import { FactoryBench, registerFactory } from "./methods/factory.js";
import { FactoryRuns, registerFactoryRuns } from "./methods/factory-runs.js";
import { FirmwareState, registerFirmware } from "./methods/firmware.js";
import { OfflineUpdates, registerOfflineUpdates } from "./methods/offline-update.js";
import { PowerBench, registerPower } from "./methods/power.js";
import {
  defaultHandshake,
  defaultLifecycle,
  registerSystem,
  type HandshakeConfig,
  type InputActivity,
  type LifecycleConfig,
} from "./methods/system.js";
import type { ServiceFiles } from "./paths.js";
import type { Registry } from "./registry.js";
import type { TransportKind } from "./session.js";
import { Service, type MethodTable } from "./service.js";
import { issueToken } from "./token.js";
import { listenUds, type UdsListener } from "./transports/uds.js";
import { listenWs, type WsListener } from "./transports/ws.js";

export interface SimulatorOptions {
  registry: Registry;
  files: ServiceFiles;
  /** the socket path; a private temporary folder is used when absent */
  udsPath?: string;
  wsPort?: number;
  /** a fixed token, null for none; a fresh one per start when absent */
  token?: string | null;
  handshake?: Partial<HandshakeConfig>;
  lifecycle?: Partial<LifecycleConfig>;
  attachTallowmere?: boolean;
  /** the cloud the account methods reach; without it they answer as unreachable */
  cloud?: CloudOptions | null;
  /** writing devices attached at start, by profile */
  writingDevices?: readonly WritingProfile[];
  log?: (line: string) => void;
  /** called when the service ends itself (after an accepted lifecycle operation, or on request) */
  onExit?: (code: number) => void;
  /** called whenever the listeners have (re)started and the discovery record names them */
  onStarted?: (endpoints: Endpoints) => void;
  now?: () => number;
}

export interface Endpoints {
  ws_url: string;
  ws_port: number;
  token: string | null;
  uds_path: string;
  discovery: string;
  generation: number;
}

/** Unix socket paths are limited to 107 bytes. */
const MAX_SOCKET_PATH = 107;

export function defaultSocketPath(env: Readonly<Record<string, string | undefined>>, instance: string | null): string {
  const name = instance === null ? "quillmoor-corvaned.sock" : `quillmoor-corvaned-${instance}.sock`;
  const runtime = env["XDG_RUNTIME_DIR"];
  if (runtime && path.isAbsolute(runtime)) {
    const candidate = path.join(runtime, name);
    if (Buffer.byteLength(candidate) <= MAX_SOCKET_PATH) return candidate;
  }
  return path.join(mkdtempSync(path.join(os.tmpdir(), "quillmoor-corvaned-")), name);
}

export class Simulator {
  readonly service: Service;
  readonly faults = new FaultTable();
  readonly handshake: HandshakeConfig;
  readonly lifecycle: LifecycleConfig;
  readonly inputActivity: InputActivity = { activelyTyping: false };
  readonly preferences: VersionedDocument<unknown>;
  readonly devices: DeviceRoster;
  readonly slots: SlotBank;
  readonly keycaps: KeycapProfiles;
  readonly limits = new DeviceLimits();
  readonly rollback: RollbackStore;
  readonly keymaps: KeymapStore;
  readonly sendrel: SendrelAccount;
  readonly notifications: AccountNotifications;
  readonly accountSync: AccountSync;
  readonly writing: WritingDevices;
  readonly drafts: DraftsStore;
  readonly tallowmere: TallowmereState;
  readonly drumMotors: DrumMotors;
  readonly activeDocument: ActiveDocument;
  readonly catalog = new Catalog();
  readonly focus: FocusStore;
  readonly frame: FrameState;
  readonly diagnostics: DiagnosticsState;
  readonly debug: DebugTaps;
  readonly factory = new FactoryBench();
  readonly factoryRuns: FactoryRuns;
  readonly firmware: FirmwareState;
  readonly offlineUpdates: OfflineUpdates;
  readonly power: PowerBench;
  private uds: UdsListener | null = null;
  private ws: WsListener | null = null;
  private token: string | null = null;
  private generation = 0;
  private stopped = false;
  private readonly log: (line: string) => void;
  private readonly udsPath: string;

  constructor(private readonly options: SimulatorOptions) {
    this.log = options.log ?? (() => {});
    this.handshake = { ...defaultHandshake(), ...options.handshake };
    this.lifecycle = { ...defaultLifecycle(), ...options.lifecycle };
    this.udsPath = options.udsPath ?? defaultSocketPath(process.env, null);
    this.preferences = new VersionedDocument<unknown>(loadPreferences(options.files.preferences, this.log));
    persistPreferences(this.preferences, options.files.preferences, this.log);
    const known = new VersionedDocument<KnownDevices>({ tallowmere: false });
    this.devices = new DeviceRoster(() => this.service, known);
    this.slots = new SlotBank(() => this.service, options.now);
    this.keycaps = new KeycapProfiles(() => this.service);

    const table: MethodTable = new Map();
    registerSystem(table, {
      handshake: this.handshake,
      lifecycle: this.lifecycle,
      inputActivity: this.inputActivity,
      issueSessionToken: () => issueToken(),
      shutDown: (delayMs) => setTimeout(() => void this.exit(0), delayMs),
      activeUpdates: () => ({ firmware: this.firmware.runningInstalls(), offline: this.offlineUpdates.running() }),
    });
    registerPreferences(table, this.preferences);
    registerDevices(table, this.devices);
    registerSlots(table, this.devices, this.slots);
    registerKeyswitch(table, this.devices);
    registerKeycaps(table, this.devices, this.keycaps);
    registerLimits(table, this.devices, this.limits);
    this.rollback = new RollbackStore(options.now);
    registerRollback(table, this.devices, this.rollback);
    this.keymaps = new KeymapStore(() => this.service);
    registerKeymap(table, this.keymaps, this.devices);
    this.sendrel = new SendrelAccount(() => this.service, options.cloud ?? null);
    registerSendrel(table, this.sendrel);
    this.notifications = new AccountNotifications(() => this.service);
    registerNotifications(table, this.notifications);
    this.accountSync = new AccountSync(() => this.service, options.now);
    this.sendrel.replicaConflicts = () => this.accountSync.conflictsOf("device");
    registerAccountSync(table, this.accountSync, () => this.sendrel.replicaStatus());
    this.writing = new WritingDevices(this.devices, () => this.service);
    registerWritingDevices(table, this.writing);
    this.drafts = new DraftsStore(this.devices, () => this.service, options.now);
    registerDrafts(table, this.drafts);
    this.tallowmere = new TallowmereState(this.devices, () => this.service, options.now);
    registerTallowmere(table, this.devices, this.tallowmere);
    this.drumMotors = new DrumMotors(this.devices, this.tallowmere, options.now);
    registerDrumMotor(table, this.devices, this.drumMotors);
    this.activeDocument = new ActiveDocument(() => this.service);
    registerActiveDocument(table, this.activeDocument);
    registerCatalog(table, this.catalog);
    registerApps(table);
    this.focus = new FocusStore(() => this.service);
    registerFocus(table, this.focus);
    this.frame = new FrameState(() => this.service);
    registerFrameState(table, this.frame, this.devices);
    this.diagnostics = new DiagnosticsState(options.now);
    registerDiagnostics(table, this.devices, this.diagnostics);
    this.debug = new DebugTaps(() => this.service, options.now);
    registerDebug(table, this.debug, this.devices, this.drafts);
    registerFactory(table, this.factory);
    this.factoryRuns = new FactoryRuns(this.factory, this.devices, this.diagnostics, options.now);
    registerFactoryRuns(table, this.factory, this.factoryRuns);
    this.firmware = new FirmwareState(this.devices, () => this.service, (id) => this.frame.updateAvailable(id));
    registerFirmware(table, this.devices, this.firmware);
    this.offlineUpdates = new OfflineUpdates(this.devices, () => this.service);
    registerOfflineUpdates(table, this.devices, this.offlineUpdates);
    this.power = new PowerBench(() => this.service, this.devices, this.tallowmere, this.writing);
    registerPower(table, this.power);
    this.service = new Service({ registry: options.registry, handlers: table, faults: this.faults, log: this.log, ...(options.now ? { now: options.now } : {}) });
    if (options.attachTallowmere ?? true) this.devices.attach(simulatedTallowmere((options.now ?? Date.now)()));
    for (const profile of options.writingDevices ?? []) this.writing.attach(profile);
  }

  /** Opens both listeners and writes the discovery record that names them. */
  async start(token: string | null | undefined = this.options.token, wsPort = this.options.wsPort ?? 0): Promise<Endpoints> {
    this.token = token === undefined ? issueToken() : token;
    this.uds = await listenUds(this.service, this.udsPath, this.log);
    this.ws = await listenWs(this.service, wsPort, this.token, this.log);
    this.generation++;
    this.writeDiscovery();
    const endpoints = this.endpoints();
    this.options.onStarted?.(endpoints);
    return endpoints;
  }

  endpoints(): Endpoints {
    return {
      ws_url: this.ws!.url,
      ws_port: this.ws!.port,
      token: this.token,
      uds_path: this.uds!.path,
      discovery: this.options.files.discovery,
      generation: this.generation,
    };
  }

  writeDiscovery(): void {
    writeFileAtomic(
      this.options.files.discovery,
      discoveryText({ ws_url: this.ws!.url, token: this.token, pipe_name: null, uds_path: this.uds!.path }),
    );
  }

  /** Writes any text as the discovery record, for clients that must cope with a damaged one. */
  writeDiscoveryText(text: string): void {
    writeFileAtomic(this.options.files.discovery, text);
  }

  removeDiscovery(): void {
    removeFile(this.options.files.discovery);
  }

  /** Drops every connection and comes back on a new port (unless kept) with a new token (unless one is given). */
  async restart(token?: string | null, keepPort = false): Promise<Endpoints> {
    const port = keepPort ? (this.ws?.port ?? 0) : 0;
    await this.closeListeners();
    return this.start(token, port);
  }

  /** Drops every connection, or only those of one transport. */
  dropConnections(transport?: TransportKind): void {
    if (transport !== "ws") this.uds?.dropAll();
    if (transport !== "uds") this.ws?.dropAll();
  }

  sendRaw(kind: RawKind, transport?: "uds" | "ws"): number {
    let count = 0;
    for (const s of this.service.openSessions()) {
      if (transport !== undefined && s.transport !== transport) continue;
      s.sendRaw(kind);
      count++;
    }
    return count;
  }

  writeStartupFailure(record: StartupFailure): void {
    writeFileAtomic(this.options.files.startupFailure, startupFailureText(record));
  }

  removeStartupFailure(): void {
    removeFile(this.options.files.startupFailure);
  }

  /** Ends the service: connections closed, its socket and discovery record removed. */
  async stop(): Promise<void> {
    if (this.stopped) return;
    this.stopped = true;
    this.slots.stop();
    this.drumMotors.stop();
    this.power.stopAll();
    await this.closeListeners();
    this.removeDiscovery();
  }

  async exit(code: number): Promise<void> {
    await this.stop();
    this.options.onExit?.(code);
  }

  private async closeListeners(): Promise<void> {
    await Promise.all([this.uds?.close(), this.ws?.close()]);
    this.uds = null;
    this.ws = null;
  }
}
