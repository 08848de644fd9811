// "apps.list": the installed applications, read from the desktop entries under $XDG_DATA_HOME and
// $XDG_DATA_DIRS the way a desktop finds them. The first entry of a desktop file id wins, so a
// user's own entry hides (or, with Hidden, removes) the system's one.
import { readdirSync, readFileSync, statSync } from "node:fs";
import * as path from "node:path";
import type { MethodTable } from "../service.js";

export interface InstalledApp {
  /** the desktop file id: what a launch opens */
  id: string;
  /** the identity the catalog knows the app's windows by */
  app_id: string;
  name: string;
}

type Env = Readonly<Record<string, string | undefined>>;

/** The folders holding "applications", most important first. */
export function applicationDirs(env: Env): string[] {
  const home = env["HOME"] ?? "";
  const dataHome = env["XDG_DATA_HOME"] && path.isAbsolute(env["XDG_DATA_HOME"]) ? env["XDG_DATA_HOME"] : path.join(home, ".local/share");
  const dataDirs = (env["XDG_DATA_DIRS"] || "/usr/local/share:/usr/share").split(":").filter((d) => path.isAbsolute(d));
  return [dataHome, ...dataDirs].map((d) => path.join(d, "applications"));
}

/** The keys of the [Desktop Entry] group; other groups (actions) are skipped. */
export function desktopEntryKeys(text: string): Map<string, string> {
  const keys = new Map<string, string>();
  let inEntry = false;
  for (const raw of text.split("\n")) {
    const line = raw.trim();
    if (line === "" || line.startsWith("#")) continue;
    if (line.startsWith("[")) {
      inEntry = line === "[Desktop Entry]";
      continue;
    }
    const eq = line.indexOf("=");
    if (!inEntry || eq < 0) continue;
    const key = line.slice(0, eq).trim();
    if (!keys.has(key)) keys.set(key, line.slice(eq + 1).trim());
  }
  return keys;
}

function desktopFiles(dir: string, prefix = ""): [string, string][] {
  let names: string[];
  try {
    names = readdirSync(dir).sort();
  } catch {
    return [];
  }
  const found: [string, string][] = [];
  for (const name of names) {
    const full = path.join(dir, name);
    let isDir = false;
    try {
      isDir = statSync(full).isDirectory();
    } catch {
      continue;
    }
    // A file in a subfolder has the folder in its id: applications/kde/foo.desktop is kde-foo.desktop.
    if (isDir) found.push(...desktopFiles(full, `${prefix}${name}-`));
    else if (name.endsWith(".desktop")) found.push([`${prefix}${name}`, full]);
  }
  return found;
}

export interface DesktopEntry {
  id: string;
  name: string;
  wmClass: string | null;
}

/** The shown applications' desktop entries, the first of each desktop file id. */
export function desktopEntries(env: Env): DesktopEntry[] {
  const seen = new Set<string>();
  const apps: DesktopEntry[] = [];
  for (const dir of applicationDirs(env)) {
    for (const [id, file] of desktopFiles(dir)) {
      if (seen.has(id)) continue;
      seen.add(id);
      let keys: Map<string, string>;
      try {
        keys = desktopEntryKeys(readFileSync(file, "utf8"));
      } catch {
        continue;
      }
      if (keys.get("Type") !== "Application" || keys.get("Hidden") === "true" || keys.get("NoDisplay") === "true") continue;
      const name = keys.get("Name");
      if (!name) continue;
      apps.push({ id, name, wmClass: keys.get("StartupWMClass") || null });
    }
  }
  return apps;
}

export function installedApps(env: Env): InstalledApp[] {
  return desktopEntries(env)
    .map((e) => ({ id: e.id, app_id: e.wmClass ?? e.id.slice(0, -".desktop".length), name: e.name }))
    .sort((a, b) => a.name.localeCompare(b.name) || a.id.localeCompare(b.id));
}

export function registerApps(table: MethodTable, env: () => Env = () => process.env): void {
  table.set("apps.list", () => ({ apps: installedApps(env()) }));
}
