// Keeps the kit's theme provider and the stored theme choice in step. The provider starts with the
// copy in local storage; the source's answer decides, and nothing chosen in the page is written
// back before that answer, so a stale copy never overwrites the service's choice.
import { useEffect, useRef } from 'react';
import { useTheme, writeStoredTheme, type ThemePreference } from '../kit';

export interface ThemeSource {
  get(): Promise<ThemePreference>;
  set(theme: ThemePreference): Promise<unknown>;
  subscribe?(listener: (theme: ThemePreference) => void): () => void;
}

export function ThemeSync({ source }: { source: ThemeSource }) {
  const { preference, setPreference } = useTheme();
  const synced = useRef<ThemePreference | null>(null);
  const shown = useRef(preference);
  shown.current = preference;

  useEffect(() => {
    let live = true;
    source.get().then(
      (theme) => {
        if (!live) return;
        synced.current = theme;
        if (theme !== shown.current) setPreference(theme);
      },
      () => {},
    );
    const stop = source.subscribe?.((theme) => {
      if (!live) return;
      synced.current = theme;
      writeStoredTheme(theme);
      setPreference(theme);
    });
    return () => {
      live = false;
      stop?.();
    };
  }, [source, setPreference]);

  useEffect(() => {
    if (synced.current === null || synced.current === preference) return;
    synced.current = preference;
    source.set(preference).catch(() => {});
  }, [preference, source]);

  return null;
}
