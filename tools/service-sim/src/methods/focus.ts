// Focus profiles: what a writing session switches on (Do Not Disturb, a timer, a wordometer reset,
// things to open), the active profile, and whether a session is on. Every change is published as
// "doc-changed" on "focus.event" after its answer.
import { invalidParams, paramsObject } from "../jsonrpc.js";
import type { MethodTable, Service } from "../service.js";

export const NAME_LIMIT = 60;

export interface FocusProfile {
  id: string;
  name: string;
  effects: Record<string, unknown>;
}

export interface FocusList {
  profiles: FocusProfile[];
  active_id: string | null;
}

export const DEFAULT_PROFILES: readonly FocusProfile[] = [
  { id: "quick-sprint", name: "Quick Sprint", effects: { dnd: "toggle", timer: { duration_secs: 900 }, app_launches: [] } },
  { id: "deep-work", name: "Deep Work", effects: { dnd: "toggle", timer: { duration_secs: 3000 }, wordometer: { reset: true, target: 0 }, app_launches: [] } },
  { id: "pomodoro", name: "Pomodoro", effects: { dnd: "toggle", timer: { duration_secs: 1500 }, app_launches: [] } },
];

export class FocusStore {
  private profiles: FocusProfile[] = [];
  private activeId: string | null = null;
  private nextId = 1;
  /** whether a focus session is on */
  sessionOn = false;

  constructor(private readonly service: () => Service | null) {}

  list(): FocusList {
    return { profiles: structuredClone(this.profiles), active_id: this.activeId };
  }

  get(id: string): FocusProfile {
    const found = this.profiles.find((p) => p.id === id);
    if (found === undefined) throw invalidParams(`no focus profile ${id}`);
    return found;
  }

  create(name: string, effects: Record<string, unknown>): FocusProfile {
    const profile = { id: this.freshId(), name: checkedName(name), effects: structuredClone(effects) };
    this.profiles.push(profile);
    return structuredClone(profile);
  }

  update(id: string, given: Record<string, unknown>): FocusProfile {
    const profile = this.get(id);
    const effects = given["effects"] ?? profile.effects;
    if (!isRecord(effects)) throw invalidParams("profile.effects must be an object");
    profile.name = checkedName(given["name"] ?? profile.name);
    profile.effects = structuredClone(effects);
    return structuredClone(profile);
  }

  duplicate(id: string): FocusProfile {
    const source = this.get(id);
    const copy = { id: this.freshId(), name: `${source.name} copy`.slice(0, NAME_LIMIT), effects: structuredClone(source.effects) };
    this.profiles.splice(this.profiles.indexOf(source) + 1, 0, copy);
    return structuredClone(copy);
  }

  delete(id: string): void {
    const profile = this.get(id);
    this.profiles = this.profiles.filter((p) => p !== profile);
    if (this.activeId === id) {
      this.activeId = null;
      this.sessionOn = false;
    }
  }

  /** Puts the three shipped profiles back (in their place when present), keeping the user's own. */
  restoreDefaults(): void {
    const own = this.profiles.filter((p) => !DEFAULT_PROFILES.some((d) => d.id === p.id));
    this.profiles = [...structuredClone(DEFAULT_PROFILES), ...own];
    if (this.activeId === null) this.activeId = DEFAULT_PROFILES[0]!.id;
  }

  activate(id: string): void {
    this.get(id);
    this.activeId = id;
  }

  /** Turns the session of the active profile on or off; answers whether it is on. */
  toggle(): boolean {
    if (this.activeId === null) throw invalidParams("no focus profile is active");
    this.sessionOn = !this.sessionOn;
    return this.sessionOn;
  }

  publish(): number {
    return this.service()?.publish("focus.event", { kind: "doc-changed", ...this.list() }) ?? 0;
  }

  private freshId(): string {
    let id: string;
    do id = `profile-${this.nextId++}`;
    while (this.profiles.some((p) => p.id === id));
    return id;
  }
}

function isRecord(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === "object" && !Array.isArray(v);
}

function checkedName(name: unknown): string {
  if (typeof name !== "string") throw invalidParams("name must be a string");
  const trimmed = name.trim();
  if (trimmed.length < 1 || trimmed.length > NAME_LIMIT) throw invalidParams(`name must be 1 to ${NAME_LIMIT} characters`);
  return trimmed;
}

function idOf(params: unknown): string {
  const id = paramsObject(params)["id"];
  if (typeof id !== "string") throw invalidParams("id must be a string");
  return id;
}

export function registerFocus(table: MethodTable, focus: FocusStore): void {
  // Writes answer first, then tell every follower.
  const write =
    <T>(body: (params: unknown) => T) =>
    ({ params, afterAnswer }: { params: unknown; afterAnswer: (fn: () => void) => void }) => {
      const answer = body(params);
      afterAnswer(() => focus.publish());
      return answer;
    };
  table.set("focus.list", () => focus.list());
  table.set("focus.get", ({ params }) => ({ profile: structuredClone(focus.get(idOf(params))) }));
  table.set(
    "focus.create",
    write((params) => {
      const p = paramsObject(params);
      const effects = p["effects"] ?? { dnd: "toggle", app_launches: [] };
      if (!isRecord(effects)) throw invalidParams("effects must be an object");
      return { profile: focus.create(p["name"] as string, effects) };
    }),
  );
  table.set(
    "focus.update",
    write((params) => {
      const profile = paramsObject(params)["profile"];
      if (!isRecord(profile)) throw invalidParams("profile must be an object");
      return { profile: focus.update(idOf(params), profile) };
    }),
  );
  table.set("focus.duplicate", write((params) => ({ profile: focus.duplicate(idOf(params)) })));
  table.set(
    "focus.delete",
    write((params) => {
      focus.delete(idOf(params));
      return null;
    }),
  );
  table.set(
    "focus.restoreDefaults",
    write(() => {
      focus.restoreDefaults();
      return focus.list();
    }),
  );
  table.set(
    "focus.activate",
    write((params) => {
      focus.activate(idOf(params));
      return focus.list();
    }),
  );
  for (const method of ["focus.toggle", "focus.toggleProfile"])
    table.set(method, write(() => ({ active: focus.toggle() })));
  table.set(
    "focus.endSession",
    write(() => {
      focus.sessionOn = false;
      return { active: false };
    }),
  );
}
