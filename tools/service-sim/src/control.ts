// The control channel: a small HTTP interface on loopback (or a Unix socket) through which tests
// script the stand-in. Every operation answers JSON: {"ok":true,...} or {"error":"..."}.
import { readKeystroke } from "./methods/catalog.js";
import { chmodSync } from "node:fs";
import * as http from "node:http";
import type { AddressInfo } from "node:net";
import { RAW_KINDS, type AnswerFault, type RawKind } from "./faults.js";
import { LIFECYCLE_MODES, type HandshakeConfig, type InputActivity, type LifecycleConfig } from "./methods/system.js";
import { simulatedTallowmere, type DeviceRecord } from "./methods/devices.js";
import type { TransportKind } from "./session.js";
import { isKeycapProfile, KEYCAP_PROFILES } from "./methods/keycaps.js";
import { PAIRING_ENDS, type BondedHost, type PairingEnd } from "./methods/slots.js";
import { HOST_COPY_STATES, type KeymapSwitches } from "./methods/keymap.js";
import { isWritingProfile, USB_OUTCOMES, WRITING_PROFILES, type LiveState, type WritingScript } from "./methods/writing-devices.js";
import { REFUSALS, type DraftsScript, type ScriptedRefusal, type StoredDraft } from "./methods/drafts.js";
import type { Simulator } from "./simulator.js";
import { AUX_KINDS, isDeviceColor, type AuxDetail, type AuxKind } from "./methods/tallowmere.js";
import { ALL_SWITCHES, pressSwitches, typingSuspended } from "./methods/keyswitch.js";
import type { Drum, MotorControl } from "./methods/drum-motor.js";
import { listen, removeStaleSocket } from "./transports/listen.js";
import { MAX_TYPING_PRESSES, TYPING_STREAMS, typeBurst, type TypingStream } from "./methods/typing.js";
import { defaultBenchScript } from "./methods/factory.js";
import { ACCESSIBILITY_STATUSES, type AccessibilityStatus } from "./methods/frame-state.js";
import { LOG_LEVELS, type DeviceReadings, type LogLevel, type ServiceLogEntry } from "./methods/diagnostics.js";
import {
  defaultScenario,
  FIRMWARE_CHANNELS,
  INSTALL_STEPS,
  type ChannelRelease,
  type FirmwareChannel,
  type InstallScenario,
  type PreflightCheck,
} from "./methods/firmware.js";
import { defaultOfflineScenario, type CheckAnswer, type OfflineScenario, type OfflineStatus } from "./methods/offline-update.js";

class BadRequest extends Error {}

type Body = Record<string, unknown>;
type Operation = (sim: Simulator, body: Body) => unknown | Promise<unknown>;

function str(body: Body, key: string): string {
  const v = body[key];
  if (typeof v !== "string") throw new BadRequest(`${key} must be a string`);
  return v;
}

function pick<T extends object>(body: Body, template: T, check: (key: string, value: unknown) => boolean): Partial<T> {
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(body)) {
    if (!Object.hasOwn(template, k)) throw new BadRequest(`unknown member ${k}`);
    if (!check(k, v)) throw new BadRequest(`bad value for ${k}`);
    out[k] = v;
  }
  return out as Partial<T>;
}

function transportOf(body: Body): TransportKind | undefined {
  const transport = body["transport"];
  if (transport !== undefined && transport !== "uds" && transport !== "ws") throw new BadRequest('transport must be "uds" or "ws"');
  return transport;
}

/** A writing-device operation; what it refuses is the request's fault. */
function writingOp<T>(op: () => T): T {
  try {
    return op();
  } catch (e) {
    if (e instanceof BadRequest) throw e;
    throw new BadRequest((e as Error).message);
  }
}

const isNullableString = (v: unknown) => v === null || typeof v === "string";
const isTextRecord = (v: unknown, nullable: boolean) =>
  typeof v === "object" && v !== null && !Array.isArray(v) && Object.values(v).every((x) => typeof x === "string" || (nullable && x === null));

function tallowmereOf(sim: Simulator, body: Body): string {
  const device = sim.devices.list().find((d) => d.device_id === body["device_id"]);
  if (device === undefined || device.family !== "tallowmere") throw new BadRequest("device_id must name an attached Tallowmere");
  return device.device_id;
}
const isCount = (v: unknown) => typeof v === "number" && Number.isInteger(v) && v >= 0;

function isScriptedRefusal(v: unknown): boolean {
  if (typeof v !== "object" || v === null) return false;
  const r = v as Body;
  return (
    typeof r["method"] === "string" &&
    isNullableString(r["slug"]) &&
    (REFUSALS as readonly unknown[]).includes(r["refusal"]) &&
    (r["times"] === undefined || (isCount(r["times"]) && (r["times"] as number) > 0))
  );
}

/** The drum motor's control body: each member optional, each checked. */
function readMotorControl(body: Body): MotorControl {
  const control: MotorControl = {};
  const { rehome_ms, busy, ms_per_tick, stall, lost_ticks, health_fails, settle } = body;
  if (rehome_ms !== undefined) {
    if (rehome_ms !== null && !isCount(rehome_ms)) throw new BadRequest("rehome_ms must be a count of milliseconds or null");
    control.rehome_ms = rehome_ms as number | null;
  }
  if (busy !== undefined) {
    if (busy !== false) throw new BadRequest("busy can only be set to false");
    control.busy = false;
  }
  const perDrum = (value: unknown, name: string, ok: (v: unknown) => boolean): Partial<Record<Drum, number>> => {
    if (typeof value !== "object" || value === null || !Object.entries(value).every(([drum, v]) => (drum === "timer" || drum === "wordometer") && ok(v))) {
      throw new BadRequest(`${name} must be {timer?, wordometer?} with ${name === "ms_per_tick" ? "positive numbers" : "counts"}`);
    }
    return value as Partial<Record<Drum, number>>;
  };
  if (ms_per_tick !== undefined) control.ms_per_tick = perDrum(ms_per_tick, "ms_per_tick", (v) => typeof v === "number" && Number.isFinite(v) && v > 0);
  if (lost_ticks !== undefined) control.lost_ticks = perDrum(lost_ticks, "lost_ticks", isCount);
  if (stall !== undefined) {
    const s = stall as Body | null;
    if (typeof s !== "object" || s === null || (s["drum"] !== "timer" && s["drum"] !== "wordometer") || !Number.isInteger(s["achieved"])) {
      throw new BadRequest('stall must be {drum ("timer"/"wordometer"), achieved (whole ticks)}');
    }
    control.stall = { drum: s["drum"] as Drum, achieved: s["achieved"] as number };
  }
  if (health_fails !== undefined) {
    if (typeof health_fails !== "boolean") throw new BadRequest("health_fails must be a boolean");
    control.health_fails = health_fails;
  }
  if (settle !== undefined) {
    if (settle !== true) throw new BadRequest("settle can only be true");
    control.settle = true;
  }
  return control;
}

export const OPERATIONS: Record<string, Operation> = {
  "GET /state": (sim) => ({
    endpoints: sim.endpoints(),
    sessions: sim.service.openSessions().map((s) => ({
      id: s.id,
      transport: s.transport,
      subscriptions: [...s.subscriptions.values()].map((x) => ({ id: x.id, topic: x.topic })),
    })),
    handshake: sim.handshake,
    lifecycle: sim.lifecycle,
    faults: sim.faults.list(),
    preferences: sim.preferences.get(),
    catalog: sim.catalog.list(),
    focus: { ...sim.focus.list(), session_on: sim.focus.sessionOn },
    known_devices: sim.devices.known.get(),
    devices: sim.devices.list(),
    keymaps: sim.keymaps.all(),
    keymap_switches: sim.keymaps.switches,
    macro_runs: sim.keymaps.runs,
    sendrel: sim.sendrel.state(),
    account_sync: sim.accountSync.state(),
    tallowmere: sim.tallowmere.all(),
    typing_suspended: typingSuspended(sim.service),
    drum_motors: sim.drumMotors.all(),
    factory_runs: sim.factoryRuns.state(),
    focused_app: sim.activeDocument.answer().focused_app,
    frame: sim.frame.state(),
  }),
  "POST /accessibility": (sim, body) => {
    const change = pick<Omit<AccessibilityStatus, "repair_url"> & { repair_url: string | null }>(
      body,
      { status: "unknown", needed: false, repair_url: null },
      (k, v) =>
        k === "status"
          ? (ACCESSIBILITY_STATUSES as readonly unknown[]).includes(v)
          : k === "needed"
            ? typeof v === "boolean"
            : isNullableString(v),
    );
    return { delivered: sim.frame.setAccessibility(change), accessibility: sim.frame.accessibilityAnswer() };
  },
  "POST /documents/outdated": (sim, body) => {
    const units = (body["value"] as Body | undefined)?.["units"];
    if (!Array.isArray(units)) throw new BadRequest("value must be {units: [...]}");
    return sim.frame.replace(sim.frame.outdated, "devices.outdated.event", { units });
  },
  "POST /documents/usb-access": (sim, body) => {
    const value = body["value"] as Body | undefined;
    const refused = value?.["refused"];
    if (!Array.isArray(refused)) throw new BadRequest("value must be {refused: [...], setup_command?}");
    const command = value?.["setup_command"] ?? sim.frame.usbAccess.get().value.setup_command;
    if (typeof command !== "string") throw new BadRequest("setup_command must be a string");
    return sim.frame.replace(sim.frame.usbAccess, "devices.usbAccess.event", { refused, setup_command: command });
  },
  "POST /documents/active-keyboard": (sim, body) => {
    const value = body["value"] as Body | undefined;
    if (!value || !isNullableString(value["chosen"] ?? null) || !isNullableString(value["active"] ?? null)) {
      throw new BadRequest("value must be {chosen, active}: texts or null");
    }
    return sim.frame.replace(sim.frame.activeKeyboard, "devices.activeKeyboard.event", {
      chosen: (value["chosen"] as string | null | undefined) ?? null,
      active: (value["active"] as string | null | undefined) ?? null,
    });
  },
  "POST /firmware/update-available": (sim, body) => {
    const deviceId = str(body, "device_id");
    if (typeof body["update_available"] !== "boolean") throw new BadRequest("update_available must be a boolean");
    sim.frame.setUpdateAvailable(deviceId, body["update_available"]);
    return { updates_available: sim.frame.state().updates_available };
  },
  "POST /firmware/release": (sim, body) => {
    const channel = body["channel"];
    if (!(FIRMWARE_CHANNELS as readonly unknown[]).includes(channel)) throw new BadRequest(`channel must be one of ${FIRMWARE_CHANNELS.join(", ")}`);
    const release = body["release"];
    const valid =
      release === null ||
      (typeof release === "object" &&
        ((release as Body)["kind"] === "nothing_published" ||
          ((release as Body)["kind"] === "error" && typeof (release as Body)["message"] === "string") ||
          ((release as Body)["kind"] === "release" &&
            typeof (release as Body)["latest_version"] === "string" &&
            typeof (release as Body)["release_notes"] === "string")));
    if (!valid) throw new BadRequest('release must be null, {kind:"release",latest_version,release_notes}, {kind:"nothing_published"} or {kind:"error",message}');
    sim.firmware.setRelease(channel as FirmwareChannel, release as ChannelRelease | null);
    return {};
  },
  "POST /firmware/preflight": (sim, body) => {
    const checks = body["checks"];
    const valid = (c: unknown) =>
      typeof c === "object" && c !== null && typeof (c as Body)["name"] === "string" && ["ok", "failed"].includes(String(((c as Body)["status"] as Body | undefined)?.["kind"]));
    if (!Array.isArray(checks) || !checks.every(valid)) throw new BadRequest("checks must be a list of {name, status: {kind: ok|failed, reason?}}");
    sim.firmware.setChecks(tallowmereOf(sim, body), checks as PreflightCheck[]);
    return {};
  },
  "POST /firmware/scenario": (sim, body) => {
    const deviceId = tallowmereOf(sim, body);
    const { device_id: _, ...rest } = body;
    const scenario = { ...defaultScenario(), ...pick(rest, defaultScenario(), (k, v) => (k === "motor" ? typeof v === "boolean" : k === "motor_version" ? typeof v === "string" : k === "version" ? isNullableString(v) : true)) };
    if (scenario.fail_at !== null && (typeof scenario.fail_at !== "object" || !(INSTALL_STEPS as readonly unknown[]).includes(scenario.fail_at.step) || typeof scenario.fail_at.message !== "string")) {
      throw new BadRequest("fail_at must be null or {step, mcu?, message}");
    }
    if (scenario.unplug !== null && typeof scenario.unplug?.with_failed !== "boolean") throw new BadRequest("unplug must be null or {with_failed}");
    sim.firmware.setScenario(deviceId, scenario as InstallScenario);
    return { scenario };
  },
  "POST /firmware/advance": (sim, body) => writingOp(() => sim.firmware.advance(str(body, "device_id"))),
  "POST /offline-update/status": (sim, body) => {
    const patch = body["status"];
    if (typeof patch !== "object" || patch === null || Array.isArray(patch)) throw new BadRequest("status must be an object");
    return { status: writingOp(() => sim.offlineUpdates.setStatus(str(body, "device_id"), patch as Partial<OfflineStatus>)) };
  },
  "POST /offline-update/check": (sim, body) => {
    const answer = body["answer"] ?? (typeof body["error"] === "string" ? { error: body["error"] } : undefined);
    if (typeof answer !== "object" || answer === null) throw new BadRequest("give answer {upgrade_available, to_version, from_version, reason} or error");
    writingOp(() => sim.offlineUpdates.setCheck(str(body, "device_id"), answer as CheckAnswer));
    return {};
  },
  "POST /offline-update/scenario": (sim, body) => {
    const { device_id: _, ...rest } = body;
    const scenario = { ...defaultOfflineScenario(), ...pick(rest, defaultOfflineScenario(), () => true) };
    if (![null, "accept", "decline"].includes(scenario.confirm)) throw new BadRequest('confirm must be null, "accept" or "decline"');
    writingOp(() => sim.offlineUpdates.setScenario(str(body, "device_id"), scenario as OfflineScenario));
    return { scenario };
  },
  "POST /offline-update/advance": (sim, body) => writingOp(() => sim.offlineUpdates.advance(str(body, "device_id"))),
  "POST /sendrel": (sim, body) => {
    const patch = pick(body, sim.sendrel.settings, (k, v) => (k === "session_kept" ? typeof v === "string" : typeof v === "boolean"));
    Object.assign(sim.sendrel.settings, patch);
    return { settings: sim.sendrel.settings };
  },
  "POST /sendrel/replica": (sim, body) => ({ replica: sim.sendrel.setReplica(body) }),
  // The account relay: `status` {state, ...} replaces its status; `event` (an object) or
  // `event_json` (a text, sent as it stands) goes to every subscriber.
  "POST /sendrel/notifications": (sim, body) => {
    const status = body["status"];
    const event = body["event"];
    const text = body["event_json"];
    if (status !== undefined && (typeof status !== "object" || status === null || typeof (status as Body)["state"] !== "string")) {
      throw new BadRequest("status must be an object with a text state");
    }
    if (event !== undefined && (typeof event !== "object" || event === null || Array.isArray(event))) throw new BadRequest("event must be an object");
    if (text !== undefined && typeof text !== "string") throw new BadRequest("event_json must be a string");
    let delivered = 0;
    if (status !== undefined) delivered += sim.notifications.setStatus(status as { state: string });
    if (event !== undefined) delivered += sim.notifications.pushText(JSON.stringify(event));
    if (text !== undefined) delivered += sim.notifications.pushText(text as string);
    return { status: sim.notifications.status, delivered };
  },
  "POST /sendrel/sync": (sim, body) => {
    const patch = pick(body, { other_online: true, cut_syncs: 0, labels: {} }, (k, v) =>
      k === "other_online" ? typeof v === "boolean" : k === "cut_syncs" ? isCount(v) : isTextRecord(v, false),
    );
    if (patch.other_online !== undefined) sim.accountSync.otherOnline = patch.other_online;
    if (patch.cut_syncs !== undefined) sim.accountSync.cutSyncs = patch.cut_syncs;
    for (const [key, label] of Object.entries(patch.labels ?? {})) sim.accountSync.labels.set(key, label as string);
    return { account_sync: sim.accountSync.state() };
  },
  "POST /sendrel/sync/now": (sim) => {
    sim.accountSync.syncNow(() => sim.sendrel.replicaStatus());
    return { account_sync: sim.accountSync.state() };
  },
  "POST /sendrel/sync/values": (sim, body) => {
    const side = body["side"];
    if (side !== "local" && side !== "remote" && side !== "base") throw new BadRequest('side must be "local", "remote" or "base"');
    if (!isTextRecord(body["values"], true)) throw new BadRequest("values must map keys to JSON texts or null");
    writingOp(() => sim.accountSync.edit(body["scope"], side, body["values"] as Record<string, string | null>));
    return { account_sync: sim.accountSync.state() };
  },
  "POST /sendrel/sign-out": async (sim) => {
    await sim.sendrel.signOut();
    return { sendrel: sim.sendrel.state() };
  },
  "POST /faults": (sim, body) => {
    const rule = body as unknown as AnswerFault;
    if (typeof rule.method !== "string") throw new BadRequest("method must be a string");
    if (rule.delay_ms !== undefined && !isCount(rule.delay_ms)) throw new BadRequest("delay_ms must be a count");
    if (rule.params !== undefined && (typeof rule.params !== "object" || rule.params === null || Array.isArray(rule.params))) {
      throw new BadRequest("params must be an object");
    }
    if (rule.times !== undefined && !(isCount(rule.times) && rule.times > 0)) throw new BadRequest("times must be positive");
    if (rule.error !== undefined && (typeof rule.error?.code !== "number" || typeof rule.error.message !== "string")) {
      throw new BadRequest("error needs a numeric code and a message");
    }
    sim.faults.add(rule);
    return { faults: sim.faults.list() };
  },
  "DELETE /faults": (sim) => {
    sim.faults.clear();
    return {};
  },
  "POST /handshake": (sim, body) => {
    const patch = pick<HandshakeConfig>(body, sim.handshake, (k, v) =>
      ["refuse", "enforce_range"].includes(k) ? typeof v === "boolean" : ["build_id", "channel"].includes(k) ? isNullableString(v) : typeof v === "string",
    );
    Object.assign(sim.handshake, patch);
    return { handshake: sim.handshake };
  },
  "POST /lifecycle": (sim, body) => {
    const patch = pick<LifecycleConfig>(body, sim.lifecycle, (k, v) =>
      k === "mode"
        ? (LIFECYCLE_MODES as readonly unknown[]).includes(v)
        : k === "active_offline_updates"
          ? v === null || isCount(v)
          : isCount(v),
    );
    Object.assign(sim.lifecycle, patch);
    return { lifecycle: sim.lifecycle };
  },
  "POST /input-activity": (sim, body) => {
    const patch = pick<InputActivity>(body, sim.inputActivity, (_k, v) => typeof v === "boolean");
    Object.assign(sim.inputActivity, patch);
    return { inputActivity: sim.inputActivity };
  },
  "POST /raw": (sim, body) => {
    const kind = str(body, "kind");
    if (!(RAW_KINDS as readonly string[]).includes(kind)) throw new BadRequest(`kind must be one of ${RAW_KINDS.join(", ")}`);
    return { sessions: sim.sendRaw(kind as RawKind, transportOf(body)) };
  },
  "POST /documents/preferences": (sim, body) => {
    if (!Object.hasOwn(body, "value")) throw new BadRequest("value is required");
    const doc = sim.preferences.replace(body["value"]);
    return { document: doc, delivered: sim.service.publish("preferences.event", doc) };
  },
  "POST /documents/known-devices": (sim, body) => {
    if (!Object.hasOwn(body, "value")) throw new BadRequest("value is required");
    const doc = sim.devices.known.replace(body["value"] as { tallowmere: boolean });
    return { document: doc, delivered: sim.service.publish("devices.known.event", doc) };
  },
  "POST /documents/keymap": (sim, body) => {
    const deviceId = str(body, "device_id");
    const value = body["value"];
    if (typeof value !== "object" || value === null || Array.isArray(value)) throw new BadRequest("value must be an object");
    const doc = sim.keymaps.store(deviceId, value as Record<string, unknown>);
    return { document: doc, delivered: sim.keymaps.publish(deviceId) };
  },
  "POST /keymap": (sim, body) => {
    const patch = pick<KeymapSwitches>(body, sim.keymaps.switches, (_, v) => (HOST_COPY_STATES as readonly unknown[]).includes(v));
    Object.assign(sim.keymaps.switches, patch);
    return { switches: sim.keymaps.switches };
  },
  "POST /devices/attach": (sim, body) => {
    const overrides = body["device"] as Record<string, unknown> | undefined;
    if (body["profile"] !== undefined) {
      if (!isWritingProfile(body["profile"])) throw new BadRequest(`profile must be one of ${WRITING_PROFILES.join(", ")}`);
      sim.writing.attach(body["profile"], overrides ?? {});
      return { devices: sim.devices.list() };
    }
    const device = { ...simulatedTallowmere(Date.now()), ...(body["device"] as object | undefined) } as DeviceRecord;
    if (typeof device.device_id !== "string" || typeof device.family !== "string") {
      throw new BadRequest("device_id and family must be strings");
    }
    sim.devices.attach(device);
    return { devices: sim.devices.list() };
  },
  "POST /devices/update": (sim, body) => {
    const changes = body["changes"];
    if (typeof changes !== "object" || changes === null) throw new BadRequest("changes must be an object");
    try {
      sim.devices.update(str(body, "device_id"), changes as Record<string, unknown>);
    } catch (e) {
      throw new BadRequest((e as Error).message);
    }
    return { devices: sim.devices.list() };
  },
  "POST /devices/detach": (sim, body) => {
    try {
      sim.devices.detach(str(body, "device_id"));
    } catch (e) {
      throw new BadRequest((e as Error).message);
    }
    return { devices: sim.devices.list() };
  },
  "POST /devices/live": (sim, body) => {
    const changes = body["changes"];
    if (typeof changes !== "object" || changes === null || Array.isArray(changes)) throw new BadRequest("changes must be an object");
    const known = ["locked", "wire_unlocked", "signed_in", "awake", "word_count", "session_seconds"];
    for (const [k, v] of Object.entries(changes)) {
      if (!known.includes(k)) throw new BadRequest(`unknown member ${k}`);
      const fits = k === "word_count" || k === "session_seconds" ? v === null || isCount(v) : v === null || typeof v === "boolean";
      if (!fits) throw new BadRequest(`bad value for ${k}`);
    }
    return { state: writingOp(() => sim.writing.setLive(str(body, "device_id"), changes as Partial<LiveState>)) };
  },
  "POST /devices/script": (sim, body) => {
    const { device_id: _id, ...rest } = body;
    const script: Partial<WritingScript> = {};
    for (const [k, v] of Object.entries(rest)) {
      if (k === "usb_outcome" && (USB_OUTCOMES as readonly unknown[]).includes(v)) script.usb_outcome = v as WritingScript["usb_outcome"];
      else if (k === "pair_status" && typeof v === "string") script.pair_status = v;
      else if (k === "config_refusal" && (v === null || (typeof v === "object" && typeof (v as Body)["field"] === "string" && isNullableString((v as Body)["reason"])))) {
        script.config_refusal = v as WritingScript["config_refusal"];
      } else if (k === "brightness_limit" && isCount(v)) writingOp(() => sim.writing.setLimits(str(body, "device_id"), { backlight: v as number }));
      else throw new BadRequest(`bad value for ${k}`);
    }
    return { script: writingOp(() => sim.writing.setScript(str(body, "device_id"), script)) };
  },
  "POST /devices/pairing/end": (sim, body) => {
    const result = body["result"] ?? "paired";
    if (typeof result !== "string") throw new BadRequest("result must be a string");
    writingOp(() => sim.writing.endPairing(str(body, "device_id"), result));
    return { devices: sim.devices.list() };
  },
  "POST /devices/type": (sim, body) => ({ delivered: writingOp(() => sim.writing.type(str(body, "device_id"), str(body, "text"))) }),
  "POST /devices/typing": async (sim, body) => {
    const deviceId = str(body, "device_id");
    if (!sim.devices.list().some((d) => d.device_id === deviceId)) throw new BadRequest("device_id must name an attached device");
    const stream = body["stream"];
    if (!(TYPING_STREAMS as readonly unknown[]).includes(stream)) throw new BadRequest(`stream must be one of ${TYPING_STREAMS.join(", ")}`);
    const presses = body["presses"];
    if (!isCount(presses) || (presses as number) < 1 || (presses as number) > MAX_TYPING_PRESSES) throw new BadRequest(`presses must be a count from 1 to ${MAX_TYPING_PRESSES}`);
    const interval = body["interval_ms"];
    if (!isCount(interval) || (interval as number) > 60_000) throw new BadRequest("interval_ms must be a count of at most 60000");
    const codes = body["codes"] ?? [];
    if (!Array.isArray(codes) || !codes.every(isCount)) throw new BadRequest("codes must be a list of counts");
    const delivered = await typeBurst(() => sim.service, { deviceId, stream: stream as TypingStream, presses: presses as number, intervalMs: interval as number, codes });
    return { delivered };
  },
  "POST /devices/keycode": (sim, body) => {
    if (!isCount(body["code"]) || typeof body["pressed"] !== "boolean") throw new BadRequest("code must be a count and pressed a boolean");
    return { delivered: writingOp(() => sim.writing.keycode(str(body, "device_id"), body["code"] as number, body["pressed"] as boolean)) };
  },
  "POST /drafts/stored": (sim, body) => ({ drafts: writingOp(() => sim.drafts.drafts(str(body, "device_id"))) }),
  "POST /drafts/script": (sim, body) => {
    const { device_id: _id, ...rest } = body;
    const script: Partial<DraftsScript> = {};
    for (const [k, v] of Object.entries(rest)) {
      if (["page_size", "chunk_bytes"].includes(k) && isCount(v) && (v as number) > 0) script[k as "page_size"] = v as number;
      else if (["stream_threshold", "pace_ms"].includes(k) && isCount(v)) script[k as "pace_ms"] = v as number;
      else if (["include_total", "break_next_chunk"].includes(k) && typeof v === "boolean") script[k as "include_total"] = v;
      else if (k === "edit_during_read" && isNullableString(v)) script.edit_during_read = v as string | null;
      else if (k === "refusals" && Array.isArray(v) && v.every(isScriptedRefusal)) script.refusals = v.map((r) => ({ ...r })) as ScriptedRefusal[];
      else throw new BadRequest(`bad value for ${k}`);
    }
    return { script: writingOp(() => sim.drafts.script(str(body, "device_id"), script)) };
  },
  "POST /drafts/seed": (sim, body) => {
    if (!isCount(body["count"]) || !isCount(body["size"])) throw new BadRequest("count and size must be counts");
    const text = body["text"];
    if (text !== undefined && (typeof text !== "string" || text === "")) throw new BadRequest("text must be a non-empty string");
    return { count: writingOp(() => sim.drafts.seed(str(body, "device_id"), body["count"] as number, body["size"] as number, text as string | undefined)) };
  },
  "POST /drafts/edit": (sim, body) => {
    const changes: { body?: string; title?: string } = {};
    for (const k of ["body", "title"] as const) {
      if (body[k] !== undefined) {
        if (typeof body[k] !== "string") throw new BadRequest(`${k} must be a string`);
        changes[k] = body[k] as string;
      }
    }
    return { draft: writingOp(() => sim.drafts.edit(str(body, "device_id"), str(body, "slug"), changes)) };
  },
  "POST /drafts/add": (sim, body) => {
    const draft = body["draft"];
    if (typeof draft !== "object" || draft === null || typeof (draft as Body)["body"] !== "string") throw new BadRequest("draft needs a body");
    return { draft: writingOp(() => sim.drafts.add(str(body, "device_id"), draft as Partial<StoredDraft> & { body: string })) };
  },
  "POST /developer-mode": (sim, body) => {
    if (typeof body["enabled"] !== "boolean") throw new BadRequest("enabled must be a boolean");
    sim.drafts.developerMode = body["enabled"];
    return { enabled: sim.drafts.developerMode };
  },
  "POST /debug/frames": (sim, body) => {
    const frames = body["frames"];
    if (!Array.isArray(frames)) throw new BadRequest("frames must be a list");
    return { delivered: frames.map((frame) => sim.debug.publish(frame)) };
  },
  "POST /factory": (sim, body) => ({
    script: sim.factory.set(
      pick(body, defaultBenchScript(), (k, v) => {
        if (k === "probes") return Array.isArray(v);
        if (k === "identify" || k === "refuse" || k === "sync") return typeof v === "object" && v !== null && !Array.isArray(v);
        if (k === "ship") return v === null || (typeof v === "object" && !Array.isArray(v));
        return v !== undefined;
      }),
    ),
  }),
  "DELETE /factory": (sim) => ({ script: sim.factory.set(defaultBenchScript()) }),
  "POST /slots": (sim, body) => {
    const device = sim.devices.list().find((d) => d.device_id === body["device_id"]);
    if (device === undefined) throw new BadRequest("device_id must name an attached device");
    const changes = body["changes"];
    if (typeof changes !== "object" || changes === null || Array.isArray(changes)) throw new BadRequest("changes must be an object");
    if (!isCount(body["slot_index"])) throw new BadRequest("slot_index must be a count");
    try {
      return { slots: sim.slots.change(device.device_id, device.family, body["slot_index"] as number, changes) };
    } catch (e) {
      throw new BadRequest((e as Error).message);
    }
  },
  "POST /slots/pairing/end": (sim, body) => {
    const device = sim.devices.list().find((d) => d.device_id === body["device_id"]);
    if (device === undefined) throw new BadRequest("device_id must name an attached device");
    if (!isCount(body["slot_index"])) throw new BadRequest("slot_index must be a count");
    const end = body["end"];
    if (!(PAIRING_ENDS as readonly unknown[]).includes(end)) throw new BadRequest(`end must be one of ${PAIRING_ENDS.join(", ")}`);
    const host = body["host"] ?? {};
    if (typeof host !== "object" || host === null || Array.isArray(host)) throw new BadRequest("host must be an object");
    try {
      return { slots: sim.slots.endPairing(device.device_id, device.family, body["slot_index"] as number, end as PairingEnd, host as BondedHost) };
    } catch (e) {
      throw new BadRequest((e as Error).message);
    }
  },
  "POST /slots/pairing-window": (sim, body) => {
    if (!isCount(body["ms"]) || (body["ms"] as number) < 1) throw new BadRequest("ms must be a positive count");
    sim.slots.pairingWindowMs = body["ms"] as number;
    return { ms: sim.slots.pairingWindowMs };
  },
  "POST /keycaps": (sim, body) => {
    const device = sim.devices.list().find((d) => d.device_id === body["device_id"]);
    if (device === undefined) throw new BadRequest("device_id must name an attached device");
    if (!isKeycapProfile(body["profile"])) throw new BadRequest(`profile must be one of ${KEYCAP_PROFILES.join(", ")}`);
    return { delivered: sim.keycaps.set(device.device_id, body["profile"]) };
  },
  "POST /wordometer/words": (sim, body) => {
    const count = body["count"];
    if (!(isCount(count) && (count as number) > 0)) throw new BadRequest("count must be a positive count");
    return { snapshot: sim.tallowmere.addWords(tallowmereOf(sim, body), count as number) };
  },
  "POST /wordometer/restart": (sim, body) => ({ snapshot: sim.tallowmere.restartCounter(tallowmereOf(sim, body)) }),
  "POST /wordometer/clear": (sim, body) => ({ delivered: sim.tallowmere.clearWordometer(tallowmereOf(sim, body)) }),
  "POST /aux": (sim, body) => {
    const deviceId = tallowmereOf(sim, body);
    const kind = body["kind"];
    if (!(AUX_KINDS as readonly unknown[]).includes(kind)) throw new BadRequest(`kind must be one of ${AUX_KINDS.join(", ")}`);
    const detail: AuxDetail = {};
    const { direction, dir, pressed } = body;
    if (direction !== undefined) {
      if (!["up", "down", "left", "right"].includes(direction as string)) throw new BadRequest("direction must be up, down, left or right");
      detail.direction = direction as AuxDetail["direction"];
    }
    if (dir !== undefined) {
      if (!Number.isInteger(dir) || dir === 0) throw new BadRequest("dir must be a whole number other than 0");
      detail.dir = dir as number;
    }
    if (pressed !== undefined) {
      if (typeof pressed !== "boolean") throw new BadRequest("pressed must be a boolean");
      detail.pressed = pressed;
    }
    return { delivered: sim.tallowmere.pressAux(deviceId, kind as AuxKind, detail) };
  },
  "POST /keyswitch": (sim, body) => {
    const deviceId = tallowmereOf(sim, body);
    const switches = body["switches"];
    if (switches === "all") return { delivered: pressSwitches(sim.service, deviceId, ALL_SWITCHES) };
    const isPosition = (p: unknown) => typeof p === "object" && p !== null && isCount((p as Body)["row"]) && isCount((p as Body)["col"]);
    if (!Array.isArray(switches) || !switches.every(isPosition)) throw new BadRequest('switches must be "all" or a list of {row, col}');
    return { delivered: pressSwitches(sim.service, deviceId, switches as { row: number; col: number }[]) };
  },
  "POST /drum-motor": (sim, body) => {
    const deviceId = tallowmereOf(sim, body);
    return { motor: sim.drumMotors.configure(deviceId, readMotorControl(body)) };
  },
  "POST /backlight": (sim, body) => {
    const deviceId = tallowmereOf(sim, body);
    if (!isDeviceColor(body["backlight"])) throw new BadRequest("backlight must be {h 0..1535, s 0..255, v 0..255}");
    const { h, s, v } = body["backlight"];
    sim.tallowmere.setBacklight(deviceId, { h, s, v });
    return { devices: sim.devices.list() };
  },
  "POST /focused-app": (sim, body) => {
    const app = body["focused_app"];
    if (app !== null && !(typeof app === "object" && typeof (app as Body)["bundle_id"] === "string" && typeof (app as Body)["name"] === "string")) {
      throw new BadRequest("focused_app must be null or {bundle_id, name} texts");
    }
    const given = app as { bundle_id: string; name: string } | null;
    return { delivered: sim.activeDocument.set(given === null ? null : { bundle_id: given.bundle_id, name: given.name }) };
  },
  "POST /catalog": (sim, body) => {
    const overrides = body["overrides"] ?? {};
    const unbound = body["unbound"] ?? [];
    if (typeof overrides !== "object" || overrides === null || Array.isArray(overrides)) throw new BadRequest("overrides must be an object");
    if (!Array.isArray(unbound) || !unbound.every((id) => typeof id === "string")) throw new BadRequest("unbound must be a list of texts");
    const keystrokes = Object.fromEntries(Object.entries(overrides).map(([id, k]) => [id, readKeystroke(k, id)]));
    return { entry: sim.catalog.set(str(body, "bundle_id"), keystrokes, unbound, undefined) };
  },
  "POST /rollback": (sim, body) => ({ snapshots: sim.rollback.list(str(body, "device_id")) }),
  "POST /limits": (sim, body) => {
    const steps = body["macro_max_steps"];
    if (steps !== null && !(isCount(steps) && (steps as number) > 0)) throw new BadRequest("macro_max_steps must be a positive count or null");
    sim.limits.macroMaxSteps = steps as number | null;
    return sim.limits.answer();
  },
  "POST /diagnostics/logs": (sim, body) => {
    if (body["clear"] === true) sim.diagnostics.clearLogs();
    const given = body["entries"] ?? [];
    if (!Array.isArray(given)) throw new BadRequest("entries must be a list");
    const now = Date.now();
    const entries = (given as Body[]).map((e, i): ServiceLogEntry => {
      if (e === null || typeof e !== "object") throw new BadRequest(`entries[${i}] must be an object`);
      const level = e["level"] ?? "info";
      if (!(LOG_LEVELS as readonly unknown[]).includes(level)) throw new BadRequest(`entries[${i}].level must be one of ${LOG_LEVELS.join(", ")}`);
      // A time as text (any text: a bad one is how a damaged line looks), else an age in ms.
      const age = e["age_ms"];
      const timestamp = typeof e["timestamp"] === "string" ? e["timestamp"] : new Date(now - (isCount(age) ? (age as number) : 0)).toISOString();
      const target = typeof e["target"] === "string" ? e["target"] : "quillmoor_corvaned";
      const message = typeof e["message"] === "string" ? e["message"] : "";
      const raw = typeof e["raw"] === "string" ? e["raw"] : `${timestamp} ${(level as string).toUpperCase()} ${target}: ${message}`;
      return { timestamp, level: level as LogLevel, target, message, raw };
    });
    return { held: sim.diagnostics.addLogs(entries) };
  },
  "POST /diagnostics/readings": (sim, body) => {
    const { device_id: _id, ...change } = body;
    for (const [key, value] of Object.entries(change)) {
      if (!["power", "storage_stats", "ble_radio", "diag"].includes(key)) throw new BadRequest(`unknown member ${key}`);
      const nullable = key === "ble_radio" && value === null;
      if (!nullable && (value === null || typeof value !== "object" || Array.isArray(value))) throw new BadRequest(`${key} must be an object`);
    }
    return { readings: sim.diagnostics.setReadings(tallowmereOf(sim, body), change as Partial<DeviceReadings>) };
  },
  "POST /notify": (sim, body) => {
    const topic = str(body, "topic");
    const deviceId = body["device_id"];
    const delivered = sim.service.publish(topic, body["params"] ?? null, (sub) =>
      typeof deviceId === "string" ? sub.params["device_id"] === deviceId : true,
    );
    return { delivered };
  },
  "POST /restart": async (sim, body) => {
    const token = body["token"];
    if (token !== undefined && !isNullableString(token)) throw new BadRequest("token must be a string or null");
    if (body["keep_port"] !== undefined && typeof body["keep_port"] !== "boolean") throw new BadRequest("keep_port must be a boolean");
    return { endpoints: await sim.restart(token as string | null | undefined, body["keep_port"] === true) };
  },
  "POST /disconnect": (sim, body) => {
    sim.dropConnections(transportOf(body));
    return {};
  },
  "POST /power/clock": (sim, body) => {
    const scale = body["scale"];
    if (typeof scale !== "number" || !(scale > 0) || scale > 10_000) throw new BadRequest("scale must be a number in (0, 10000]");
    sim.power.setClockScale(scale);
    return { scale };
  },
  "POST /power/burst": (sim, body) => {
    const count = body["count"];
    if (typeof count !== "number" || !Number.isInteger(count) || count < 1 || count > 100_000) throw new BadRequest("count must be a whole number 1..100000");
    return { sent: writingOp(() => sim.power.burst(str(body, "serial"), count)) };
  },
  "POST /power/capture-error": (sim, body) => {
    const error = body["error"];
    if (!isNullableString(error)) throw new BadRequest("error must be a string or null");
    sim.power.failNextCapture(error as string | null);
    return {};
  },
  "GET /calls": (sim) => ({ calls: sim.service.journal.list() }),
  "DELETE /calls": (sim) => {
    sim.service.journal.clear();
    return {};
  },
  "POST /startup-failure": (sim, body) => {
    sim.writeStartupFailure({
      reason: str(body, "reason"),
      at: typeof body["at"] === "string" ? body["at"] : new Date().toISOString(),
      daemon_version: typeof body["daemon_version"] === "string" ? body["daemon_version"] : sim.handshake.daemon_version,
    });
    return {};
  },
  "DELETE /startup-failure": (sim) => {
    sim.removeStartupFailure();
    return {};
  },
  "POST /discovery": (sim, body) => {
    if (body["restore"] === true) sim.writeDiscovery();
    else sim.writeDiscoveryText(str(body, "text"));
    return {};
  },
  "DELETE /discovery": (sim) => {
    sim.removeDiscovery();
    return {};
  },
  "POST /exit": (sim, body) => {
    const code = body["code"] ?? 0;
    if (!isCount(code)) throw new BadRequest("code must be a count");
    // Answer first; the process ends right after.
    setImmediate(() => void sim.exit(code as number));
    return {};
  },
};

async function readBody(req: http.IncomingMessage): Promise<Body> {
  const chunks: Buffer[] = [];
  for await (const c of req) chunks.push(c as Buffer);
  const text = Buffer.concat(chunks).toString("utf8").trim();
  if (text === "") return {};
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (e) {
    throw new BadRequest(`body is not JSON: ${(e as Error).message}`);
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) throw new BadRequest("body must be a JSON object");
  return value as Body;
}

export interface ControlListener {
  /** the port, or the socket path */
  address: string | number;
  close(): Promise<void>;
}

const LOOPBACK_HOSTS = ["127.0.0.1", "localhost", "[::1]"];

/**
 * Whether a request comes through a web browser: any page the user has open can send simple
 * requests to a loopback port (with an Origin header), or reach it under its own host name after
 * rebinding that name to 127.0.0.1. Test programs send neither.
 */
function fromBrowser(req: http.IncomingMessage): boolean {
  if (req.headers.origin !== undefined) return true;
  const host = (req.headers.host ?? "").toLowerCase().replace(/:[0-9]*$/, "");
  return !LOOPBACK_HOSTS.includes(host);
}

export async function listenControl(sim: Simulator, where: { port: number } | { socket: string }): Promise<ControlListener> {
  const server = http.createServer((req, res) => {
    const route = `${req.method} ${(req.url ?? "/").split("?")[0]}`;
    const reply = (status: number, value: unknown) =>
      res.writeHead(status, { "Content-Type": "application/json" }).end(JSON.stringify(value) + "\n");
    if (fromBrowser(req)) {
      req.resume();
      reply(403, { error: "the control channel takes no requests from web pages" });
      return;
    }
    const op = OPERATIONS[route];
    if (op === undefined) {
      reply(404, { error: `no control operation ${route}` });
      return;
    }
    readBody(req)
      .then((body) => op(sim, body))
      .then((value) => reply(200, { ok: true, ...(value as object) }))
      .catch((e: Error) => reply(e instanceof BadRequest ? 400 : 500, { error: e.message }));
  });
  if ("socket" in where) removeStaleSocket(where.socket);
  await listen(server, "port" in where ? { port: where.port, host: "127.0.0.1" } : { path: where.socket });
  if ("socket" in where) chmodSync(where.socket, 0o600);
  const address = "port" in where ? (server.address() as AddressInfo).port : where.socket;
  return {
    address,
    close: () =>
      new Promise<void>((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}
