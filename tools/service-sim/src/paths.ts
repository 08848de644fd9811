// Where the service keeps its files for the current user. The host computes the same folders on
// its side, so the rules here follow the host's exactly: XDG base folders stand for the local and
// roaming application-data folders, and an optional instance name suffixes the service's files.
import * as os from "node:os";
import * as path from "node:path";

export type Env = Readonly<Record<string, string | undefined>>;

const APP_FOLDER = ["Pembertal", "Quillmoor Corvane"] as const;
const INSTANCE_MAX = 32;

/**
 * The instance name from the raw value of QUILLMOOR_CORVANE_INSTANCE. The value may arrive as the
 * environment's bytes so that invalid UTF-8 means "no instance", as it does for the host.
 */
export function instanceName(raw: string | Uint8Array | undefined): string | null {
  if (raw === undefined) return null;
  let text: string;
  if (typeof raw === "string") {
    text = raw;
  } else {
    try {
      text = new TextDecoder("utf-8", { fatal: true }).decode(raw);
    } catch {
      return null;
    }
  }
  // Trimming and lower-casing only matter for what survives the filter below, which drops every
  // white-space character anyway and keeps ASCII only.
  let kept = "";
  for (const ch of text) {
    if (kept.length === INSTANCE_MAX) break;
    const lower = ch >= "A" && ch <= "Z" ? ch.toLowerCase() : ch;
    if ((lower >= "a" && lower <= "z") || (lower >= "0" && lower <= "9") || lower === "-") {
      kept += lower;
    }
  }
  if (kept === "" || kept === "default") return null;
  return kept;
}

export function instanceFileName(base: string, instance: string | null): string {
  return instance === null ? `${base}.json` : `${base}-${instance}.json`;
}

export interface ServiceFolders {
  /** local service-data folder: discovery record, start-up failure record */
  localData: string;
  /** roaming service-data folder: the fallback copy of the discovery record */
  roamingData: string;
  /** the host's settings folder, where the service keeps "preferences.json" */
  settings: string;
}

function xdgBase(env: Env, variable: string, home: string, fallback: string[]): string {
  const value = env[variable];
  // The XDG rules ignore an empty or relative value.
  if (value !== undefined && value !== "" && path.isAbsolute(value)) return value;
  return path.join(home, ...fallback);
}

function homeFolder(env: Env): string {
  const home = env["HOME"];
  if (home !== undefined && home !== "") return home;
  return os.userInfo().homedir;
}

export function serviceFolders(env: Env): ServiceFolders {
  const home = homeFolder(env);
  const local = path.join(xdgBase(env, "XDG_DATA_HOME", home, [".local", "share"]), ...APP_FOLDER);
  const roaming = path.join(xdgBase(env, "XDG_CONFIG_HOME", home, [".config"]), ...APP_FOLDER);
  return {
    localData: path.join(local, "data"),
    roamingData: path.join(roaming, "data"),
    settings: path.join(roaming, "config"),
  };
}

export interface ServiceFiles {
  discovery: string;
  startupFailure: string;
  preferences: string;
}

export function serviceFiles(folders: ServiceFolders, instance: string | null): ServiceFiles {
  return {
    discovery: path.join(folders.localData, instanceFileName("ipc-discovery", instance)),
    startupFailure: path.join(folders.localData, instanceFileName("corvaned-startup-failure", instance)),
    preferences: path.join(folders.settings, "preferences.json"),
  };
}

/** The raw bytes of one environment variable of this process, read from /proc when possible. */
export function rawEnvironmentValue(name: string, env: Env, environBytes?: Uint8Array): string | Uint8Array | undefined {
  if (environBytes === undefined) return env[name];
  const key = new TextEncoder().encode(`${name}=`);
  let start = 0;
  while (start < environBytes.length) {
    let end = environBytes.indexOf(0, start);
    if (end < 0) end = environBytes.length;
    const entry = environBytes.subarray(start, end);
    if (entry.length >= key.length && key.every((b, i) => entry[i] === b)) {
      return entry.subarray(key.length);
    }
    start = end + 1;
  }
  return undefined;
}
