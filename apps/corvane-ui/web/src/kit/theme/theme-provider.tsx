import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState } from 'react';
import type { ReactNode } from 'react';
import {
  applyTheme,
  readThemeCookie,
  resolveTheme,
  themeCookie,
  writeStoredTheme,
  type ResolvedTheme,
  type ThemePreference,
} from './theme-values';

/** Where the theme choice lives beyond this page: the service's preferences, or local storage. */
export interface ThemeStore {
  read(): Promise<ThemePreference>;
  write(theme: ThemePreference): Promise<void>;
  subscribe(onChange: (theme: ThemePreference) => void): () => void;
}

export interface ThemeContextValue {
  theme: ResolvedTheme;
  preference: ThemePreference;
  setPreference(theme: ThemePreference): void;
  setTheme(theme: ThemePreference): void;
}

const ThemeContext = createContext<ThemeContextValue | null>(null);

const DARK_QUERY = '(prefers-color-scheme: dark)';

function systemPrefersDark(): boolean {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function'
    ? window.matchMedia(DARK_QUERY).matches
    : false;
}

function useSystemPrefersDark(): boolean {
  const [dark, setDark] = useState(systemPrefersDark);
  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return;
    const query = window.matchMedia(DARK_QUERY);
    const onChange = () => setDark(query.matches);
    query.addEventListener('change', onChange);
    onChange();
    return () => query.removeEventListener('change', onChange);
  }, []);
  return dark;
}

export interface ThemeProviderProps {
  /** The theme the page stored; without it the "sendrel-theme" cookie decides. */
  initialPreference?: ThemePreference;
  store?: ThemeStore;
  children?: ReactNode;
}

export function ThemeProvider({ initialPreference, store, children }: ThemeProviderProps) {
  const [preference, setPreferenceState] = useState<ThemePreference>(
    () => initialPreference ?? readThemeCookie(typeof document === 'undefined' ? '' : document.cookie),
  );
  const prefersDark = useSystemPrefersDark();
  // The last value the store reported or was given, so a value adopted from the store is not
  // written straight back to it.
  const lastSeen = useRef<ThemePreference | null>(null);

  useEffect(() => {
    applyTheme(preference);
  }, [preference]);

  useEffect(() => {
    if (!store) return;
    let live = true;
    const adopt = (theme: ThemePreference) => {
      if (!live) return;
      lastSeen.current = theme;
      writeStoredTheme(theme);
      setPreferenceState(theme);
    };
    store.read().then(adopt, () => {});
    const stop = store.subscribe(adopt);
    return () => {
      live = false;
      stop();
    };
  }, [store]);

  const setPreference = useCallback(
    (theme: ThemePreference) => {
      if (typeof document !== 'undefined') {
        document.cookie = themeCookie(theme, window.location.protocol === 'https:');
      }
      setPreferenceState(theme);
      if (store && theme !== lastSeen.current) {
        lastSeen.current = theme;
        store.write(theme).catch(() => {});
      }
    },
    [store],
  );

  const value = useMemo<ThemeContextValue>(
    () => ({
      theme: resolveTheme(preference, prefersDark),
      preference,
      setPreference,
      setTheme: setPreference,
    }),
    [preference, prefersDark, setPreference],
  );
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeContextValue {
  const value = useContext(ThemeContext);
  if (!value) throw new Error('useTheme must be used within <ThemeProvider>');
  return value;
}
