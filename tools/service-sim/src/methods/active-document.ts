// "documents.activeDocument.": the application the user is writing in, as the service's focus
// watcher reports it. With a display it follows the display's active window; without one it is
// whatever the control channel last set (none at start).
import { spawn } from "node:child_process";
import { existsSync, readlinkSync } from "node:fs";
import * as path from "node:path";
import { createInterface } from "node:readline";
import type { MethodTable, Service } from "../service.js";

export interface FocusedApp {
  bundle_id: string;
  name: string;
}

export class ActiveDocument {
  private app: FocusedApp | null = null;

  constructor(private readonly service: () => Service | null) {}

  answer(): { focused_app: FocusedApp | null } {
    return { focused_app: this.app === null ? null : { ...this.app } };
  }

  /** Sets the focused application and tells every subscriber; answers how many heard. */
  set(app: FocusedApp | null): number {
    this.app = app === null ? null : { ...app };
    return this.service()?.publish("documents.activeDocument.event", this.answer()) ?? 0;
  }
}

export function registerActiveDocument(table: MethodTable, doc: ActiveDocument): void {
  table.set("documents.activeDocument.get", () => doc.answer());
}

/** What the display's watcher reports of the active window. */
export interface ActiveWindow {
  window: boolean;
  class?: string | null;
  pid?: number | null;
  /** a dock or desktop window */
  shell?: boolean;
}

/**
 * The focused application of an active window: known by the class part of its WM_CLASS (else by
 * its program's file name), named by the desktop entry that claims that class, else by the class.
 */
export function focusedAppOf(
  active: ActiveWindow,
  entries: readonly { name: string; wmClass: string | null }[],
  programOf: (pid: number) => string | null,
): FocusedApp | null {
  if (!active.window || active.shell) return null;
  const id = active.class ? active.class : typeof active.pid === "number" ? programOf(active.pid) : null;
  if (!id) return null;
  const lower = id.toLowerCase();
  const entry = entries.find((e) => e.wmClass !== null && e.wmClass.toLowerCase() === lower);
  return { bundle_id: id, name: entry ? entry.name : id };
}

export function programOfPid(pid: number): string | null {
  try {
    return path.basename(readlinkSync(`/proc/${pid}/exe`));
  } catch {
    return null;
  }
}

/**
 * Runs the display's active-window watcher and sets the focused application from each line it
 * writes. Answers a stop function; null when the watcher cannot be started.
 */
export function followActiveWindow(
  doc: ActiveDocument,
  watcher: string,
  entries: () => readonly { name: string; wmClass: string | null }[],
  log: (line: string) => void,
): (() => void) | null {
  if (!existsSync(watcher)) return null;
  const child = spawn(watcher, [], { stdio: ["ignore", "pipe", "inherit"] });
  child.on("error", (e) => log(`focus watcher: ${e.message}`));
  const lines = createInterface({ input: child.stdout });
  lines.on("line", (line) => {
    let active: ActiveWindow;
    try {
      active = JSON.parse(line) as ActiveWindow;
    } catch {
      return log(`focus watcher wrote ${JSON.stringify(line)}`);
    }
    doc.set(focusedAppOf(active, entries(), programOfPid));
  });
  return () => {
    lines.close();
    child.kill("SIGTERM");
  };
}
