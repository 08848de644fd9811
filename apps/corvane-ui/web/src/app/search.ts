// Search validation of the routes: a parameter that does not fit is dropped, never an error.
// Each validator answers all of its route's keys, undefined where the value did not fit: the
// router lays a route's answer over the raw query, so a key left out would keep its raw value.
type Search = Record<string, unknown>;

function wholeNumber(value: unknown, min: number): number | undefined {
  const n = typeof value === 'number' ? value : typeof value === 'string' && /^\d+$/.test(value) ? Number(value) : NaN;
  return Number.isSafeInteger(n) && n >= min ? n : undefined;
}

function text(value: unknown): string | undefined {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return undefined;
}

function nonEmptyText(value: unknown): string | undefined {
  const t = text(value);
  return t === '' ? undefined : t;
}

export const validateConnectionsSearch = (s: Search) => ({ slot: wholeNumber(s.slot, 0) });
export const validateKeymapSearch = (s: Search) => ({ key: nonEmptyText(s.key), layer: nonEmptyText(s.layer) });
export const validateMacrosSearch = (s: Search) => ({ macro: nonEmptyText(s.macro) });
export const validateCustomKeymapsSearch = (s: Search) => ({ key: wholeNumber(s.key, 1) });
export const validateSignInSearch = (s: Search) => ({ mode: s.mode === 'password' ? ('password' as const) : undefined });
export const validateOnboardingHarnessSearch = (s: Search) => ({ os: text(s.os) });
