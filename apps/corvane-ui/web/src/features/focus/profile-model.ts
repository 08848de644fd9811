// Focus profiles as the service keeps them, and the small rules the panel applies before sending.

export const NAME_LIMIT = 60;

export interface FocusEffects {
  dnd?: 'toggle';
  timer?: { duration_secs: number };
  wordometer?: { reset: true; target: 0 };
  app_launches?: { target: string }[];
  [other: string]: unknown;
}

export interface FocusProfile {
  id: string;
  name: string;
  effects: FocusEffects;
  [other: string]: unknown;
}

export interface FocusList {
  profiles: FocusProfile[];
  active_id: string | null;
}

export const NEW_PROFILE_EFFECTS: FocusEffects = { dnd: 'toggle', app_launches: [] };

export function readFocusList(value: unknown): FocusList {
  const v = (value ?? {}) as { profiles?: unknown; active_id?: unknown };
  const profiles = Array.isArray(v.profiles)
    ? v.profiles.filter((p): p is FocusProfile => !!p && typeof p === 'object' && typeof p.id === 'string').map((p) => ({
        ...p,
        name: typeof p.name === 'string' ? p.name : '',
        effects: p.effects && typeof p.effects === 'object' ? p.effects : {},
      }))
    : [];
  return { profiles, active_id: typeof v.active_id === 'string' ? v.active_id : null };
}

/** The trimmed name, or the reason it cannot be one. */
export function checkProfileName(input: string): { ok: true; name: string } | { ok: false; error: string } {
  const name = input.trim();
  if (name === '') return { ok: false, error: 'Name must not be empty.' };
  if (name.length > NAME_LIMIT) return { ok: false, error: `Name must be ${NAME_LIMIT} characters or fewer.` };
  return { ok: true, name };
}

/**
 * The effects with the typed timer: whole minutes above 0 keep a timer of that many minutes;
 * anything else (0, a negative number, text, or a fraction that rounds down to 0) removes it.
 */
export function withTimer(effects: FocusEffects, typed: string | number): FocusEffects {
  const minutes = typeof typed === 'number' ? typed : typed.trim() === '' ? NaN : Number(typed);
  const whole = Number.isFinite(minutes) ? Math.floor(minutes) : 0;
  const { timer: _old, ...rest } = effects;
  return whole > 0 ? { ...rest, timer: { duration_secs: whole * 60 } } : rest;
}

export function withWordometerReset(effects: FocusEffects, on: boolean): FocusEffects {
  const { wordometer: _old, ...rest } = effects;
  return on ? { ...rest, wordometer: { reset: true, target: 0 } } : rest;
}

export function launches(effects: FocusEffects): string[] {
  const list = Array.isArray(effects.app_launches) ? effects.app_launches : [];
  return list.flatMap((l) => (l && typeof l.target === 'string' ? [l.target] : []));
}

/** The effects with a target added at the end; one already listed changes nothing. */
export function withLaunch(effects: FocusEffects, target: string): FocusEffects {
  const current = launches(effects);
  if (current.includes(target)) return effects;
  return { ...effects, app_launches: [...current, target].map((t) => ({ target: t })) };
}

export function withoutLaunch(effects: FocusEffects, target: string): FocusEffects {
  return { ...effects, app_launches: launches(effects).filter((t) => t !== target).map((t) => ({ target: t })) };
}

/** A target is a link when it starts with a scheme or holds "://"; else it names an application. */
export function isLinkTarget(target: string): boolean {
  return /^[A-Za-z][A-Za-z0-9+.-]*:/.test(target) || target.includes('://');
}

/** The chips under a profile's name. */
export function summaryChips(effects: FocusEffects): string[] {
  const chips: string[] = [];
  if (effects.dnd === 'toggle') chips.push('DND');
  const secs = effects.timer?.duration_secs;
  if (typeof secs === 'number' && secs > 0) chips.push(`Timer ${Math.round(secs / 60)} min`);
  if (effects.wordometer?.reset) chips.push('Reset wordometer');
  const n = launches(effects).length;
  if (n > 0) chips.push(`Launch ${n} app${n > 1 ? 's' : ''}`);
  return chips;
}
