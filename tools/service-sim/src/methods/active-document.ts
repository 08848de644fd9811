// "documents.activeDocument.": the application the user is writing in, as the service's focus
// watcher reports it. Here it is whatever the control channel last set (none at start).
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
