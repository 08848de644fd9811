// "system." methods: the version handshake, the keepalive and the safe-shutdown handshake.
import { ErrorCode, RpcFault, invalidParams, paramsObject } from "../jsonrpc.js";
import { NO_ANSWER, type MethodTable } from "../service.js";
import { versionInRange } from "../version.js";

export interface HandshakeConfig {
  daemon_version: string;
  supported_min: string;
  supported_max: string;
  build_id: string | null;
  channel: string | null;
  /** refuse every client with -32001 */
  refuse: boolean;
  /** refuse clients outside the supported range with -32001; off lets the client judge the range */
  enforce_range: boolean;
}

export const LIFECYCLE_MODES = ["accept", "refuse", "method-not-found", "no-answer", "accept-keep-running", "close"] as const;
export type LifecycleMode = (typeof LIFECYCLE_MODES)[number];

export interface LifecycleConfig {
  mode: LifecycleMode;
  active_firmware_installs: number;
  /** left out of the answer when null */
  active_offline_updates: number | null;
  /** how long the service lingers after accepting before it exits */
  exit_delay_ms: number;
}

/** Whether someone is typing on a device now, as "system.inputActivity.get" answers it. */
export interface InputActivity {
  activelyTyping: boolean;
}

export interface SystemArea {
  handshake: HandshakeConfig;
  lifecycle: LifecycleConfig;
  inputActivity: InputActivity;
  issueSessionToken(): string;
  /** ends the service as a real one does once it has accepted a lifecycle operation */
  shutDown(delayMs: number): void;
  /** firmware installs and offline updates running now, which no lifecycle operation may cut short */
  activeUpdates?(): { firmware: number; offline: number };
}

export function defaultHandshake(): HandshakeConfig {
  return {
    daemon_version: "1.0.1",
    supported_min: "1.0.0",
    supported_max: "1.0.1",
    build_id: "1b5c7ab",
    channel: "release",
    refuse: false,
    enforce_range: true,
  };
}

export function defaultLifecycle(): LifecycleConfig {
  return { mode: "accept", active_firmware_installs: 0, active_offline_updates: 0, exit_delay_ms: 100 };
}

const CLIENT_KINDS = ["corvane-ui", "corvanectl", "tessarin", "plugin"];
const OPERATIONS = ["update", "restart", "repair"];

export function registerSystem(table: MethodTable, area: SystemArea): void {
  table.set("system.handshake", ({ params }) => {
    const p = paramsObject(params);
    const clientVersion = p["client_version"];
    if (typeof clientVersion !== "string") throw invalidParams("client_version must be a string");
    if (typeof p["client_kind"] !== "string" || !CLIENT_KINDS.includes(p["client_kind"])) {
      throw invalidParams(`client_kind must be one of ${CLIENT_KINDS.join(", ")}`);
    }
    if (p["build_id"] !== undefined && p["build_id"] !== null && typeof p["build_id"] !== "string") {
      throw invalidParams("build_id must be a string or null");
    }
    const h = area.handshake;
    const range = { min: h.supported_min, max: h.supported_max };
    if (h.refuse || (h.enforce_range && !versionInRange(clientVersion, range.min, range.max))) {
      throw new RpcFault(
        ErrorCode.incompatibleClient,
        `client version ${clientVersion} is not supported (supports ${range.min}..=${range.max})`,
        { client_version: clientVersion, supported_client_range: range },
      );
    }
    const answer: Record<string, unknown> = {
      daemon_version: h.daemon_version,
      supported_client_range: range,
      session_token: area.issueSessionToken(),
    };
    if (h.build_id !== null) answer["build_id"] = h.build_id;
    if (h.channel !== null) answer["channel"] = h.channel;
    return answer;
  });

  table.set("system.version", () => ({
    daemon_version: area.handshake.daemon_version,
    build_id: area.handshake.build_id,
    channel: area.handshake.channel,
  }));

  table.set("system.inputActivity.get", () => ({ activelyTyping: area.inputActivity.activelyTyping }));

  table.set("system.prepareForLifecycle", ({ params, session, afterAnswer }) => {
    const operation = paramsObject(params)["operation"];
    if (typeof operation !== "string" || !OPERATIONS.includes(operation)) {
      throw invalidParams(`operation must be one of ${OPERATIONS.join(", ")}`);
    }
    const l = area.lifecycle;
    const running = area.activeUpdates?.() ?? { firmware: 0, offline: 0 };
    if ((l.mode === "accept" || l.mode === "accept-keep-running") && running.firmware + running.offline > 0) {
      return { accepted: false, activeFirmwareInstalls: running.firmware, activeOfflineUpdates: running.offline };
    }
    switch (l.mode) {
      case "method-not-found":
        throw new RpcFault(ErrorCode.methodNotFound, "Method not found: system.prepareForLifecycle");
      case "no-answer":
        return NO_ANSWER;
      case "close":
        session.close();
        return NO_ANSWER;
      case "refuse": {
        const answer: Record<string, unknown> = { accepted: false, activeFirmwareInstalls: l.active_firmware_installs };
        if (l.active_offline_updates !== null) answer["activeOfflineUpdates"] = l.active_offline_updates;
        return answer;
      }
      case "accept":
        afterAnswer(() => area.shutDown(l.exit_delay_ms));
        return { accepted: true, activeFirmwareInstalls: 0, activeOfflineUpdates: 0 };
      case "accept-keep-running":
        return { accepted: true, activeFirmwareInstalls: 0, activeOfflineUpdates: 0 };
    }
  });
}
