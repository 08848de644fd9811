// The theme choice, its normal form, and how it reaches the page's root element.
export type ThemePreference = 'light' | 'dark' | 'system';
export type ResolvedTheme = 'light' | 'dark';

export const THEME_STORAGE_KEY = 'corvane:theme';
export const THEME_COOKIE = 'sendrel-theme';
export const THEME_COOKIE_MAX_AGE = 31536000;

export function normaliseTheme(value: unknown): ThemePreference {
  return value === 'light' || value === 'dark' || value === 'system' ? value : 'system';
}

function defaultStorage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

/** The theme kept in local storage; anything missing, unknown or unreadable is "system". */
export function readStoredTheme(storage: Storage | null = defaultStorage()): ThemePreference {
  try {
    return normaliseTheme(storage?.getItem(THEME_STORAGE_KEY));
  } catch {
    return 'system';
  }
}

/** Storage may be full or refused; the theme still applies for this page load. */
export function writeStoredTheme(theme: ThemePreference, storage: Storage | null = defaultStorage()): void {
  try {
    storage?.setItem(THEME_STORAGE_KEY, theme);
  } catch {
    // ignored on purpose
  }
}

/** "system" leaves the choice to the style sheet's media query, so the attribute goes. */
export function applyTheme(theme: ThemePreference, root: HTMLElement = document.documentElement): void {
  if (theme === 'system') root.removeAttribute('data-theme');
  else root.setAttribute('data-theme', theme);
}

export function resolveTheme(preference: ThemePreference, systemPrefersDark: boolean): ResolvedTheme {
  if (preference === 'system') return systemPrefersDark ? 'dark' : 'light';
  return preference;
}

export function readThemeCookie(cookies: string): ThemePreference {
  for (const part of cookies.split(';')) {
    const eq = part.indexOf('=');
    if (eq < 0) continue;
    if (part.slice(0, eq).trim() !== THEME_COOKIE) continue;
    let value = part.slice(eq + 1).trim();
    try {
      value = decodeURIComponent(value);
    } catch {
      // keep the raw text; normalising turns it into "system"
    }
    return normaliseTheme(value);
  }
  return 'system';
}

export function themeCookie(theme: ThemePreference, secure: boolean): string {
  return `${THEME_COOKIE}=${theme}; Path=/; Max-Age=${THEME_COOKIE_MAX_AGE}; SameSite=Lax${secure ? '; Secure' : ''}`;
}
