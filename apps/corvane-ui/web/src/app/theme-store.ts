// Where the theme choice lives: the service's preferences in the desktop shell (mirrored in local
// storage so the next page load paints right at once), local storage alone in a preview.
import { normaliseTheme, readStoredTheme, writeStoredTheme, type ThemePreference, type ThemeStore } from '../kit';
import type { PreferencesFeed } from './daemon-seam';

/** Preference documents arrive bare or wrapped as {version, value}. */
export function themeOfDocument(document: unknown): ThemePreference {
  if (!document || typeof document !== 'object') return 'system';
  const doc = document as { theme?: unknown; value?: unknown };
  if ('theme' in doc) return normaliseTheme(doc.theme);
  if (doc.value && typeof doc.value === 'object') return normaliseTheme((doc.value as { theme?: unknown }).theme);
  return 'system';
}

export function serviceThemeStore(feed: PreferencesFeed): ThemeStore {
  return {
    async read() {
      const theme = themeOfDocument(await feed.get());
      writeStoredTheme(theme);
      return theme;
    },
    async write(theme) {
      writeStoredTheme(theme);
      await feed.set({ theme });
    },
    subscribe(onChange) {
      return feed.follow((doc) => onChange(themeOfDocument(doc)));
    },
  };
}

export function localThemeStore(): ThemeStore {
  return {
    read: async () => readStoredTheme(),
    write: async (theme) => writeStoredTheme(theme),
    subscribe: () => () => {},
  };
}
