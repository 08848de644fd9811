// Search validation of the routes: a parameter that does not fit is dropped, never an error.
type Search = Record<string, unknown>;

function wholeNumber(value: unknown, min: number): number | undefined {
  const n = typeof value === 'number' ? value : typeof value === 'string' && /^\d+$/.test(value) ? Number(value) : NaN;
  return Number.isSafeInteger(n) && n >= min ? n : undefined;
}

function nonEmptyText(value: unknown): string | undefined {
  if (typeof value === 'string') return value === '' ? undefined : value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return undefined;
}

function text(value: unknown): string | undefined {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return undefined;
}

/** Keeps only the keys whose value survived. */
function only<T extends Record<string, unknown>>(fields: T): Partial<T> {
  const out: Partial<T> = {};
  for (const [k, v] of Object.entries(fields)) if (v !== undefined) (out as Search)[k] = v;
  return out;
}

export const validateConnectionsSearch = (s: Search) => only({ slot: wholeNumber(s.slot, 0) });
export const validateKeymapSearch = (s: Search) => only({ key: nonEmptyText(s.key), layer: nonEmptyText(s.layer) });
export const validateMacrosSearch = (s: Search) => only({ macro: nonEmptyText(s.macro) });
export const validateCustomKeymapsSearch = (s: Search) => only({ key: wholeNumber(s.key, 1) });
export const validateSignInSearch = (s: Search) => only({ mode: s.mode === 'password' ? ('password' as const) : undefined });
export const validateOnboardingHarnessSearch = (s: Search) => only({ os: text(s.os) });
