import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { PreferencesFeed } from './daemon-seam';
import { serviceThemeStore, themeOfDocument } from './theme-store';

describe('theme of a preferences document', () => {
  it.each([
    [{ version: 3, value: { theme: 'dark' } }, 'dark'],
    [{ theme: 'light' }, 'light'],
    [{ version: 3, value: { theme: 'blue' } }, 'system'],
    [{ version: 3, value: {} }, 'system'],
    [null, 'system'],
    ['dark', 'system'],
  ])('%j → %s', (doc, theme) => {
    expect(themeOfDocument(doc)).toBe(theme);
  });
});

describe('service theme store', () => {
  beforeEach(() => localStorage.clear());

  it('mirrors what it reads into local storage, and writes local storage before the service', async () => {
    const order: string[] = [];
    const feed: PreferencesFeed = {
      get: async () => ({ version: 1, value: { theme: 'dark' } }),
      set: vi.fn(async (patch) => {
        order.push(`service:${JSON.stringify(patch)} local:${localStorage.getItem('corvane:theme')}`);
        return null;
      }),
      follow: (onDocument) => {
        onDocument({ version: 2, value: { theme: 'nonsense' } });
        return () => {};
      },
    };
    const store = serviceThemeStore(feed);
    expect(await store.read()).toBe('dark');
    expect(localStorage.getItem('corvane:theme')).toBe('dark');
    await store.write('light');
    expect(order).toEqual(['service:{"theme":"light"} local:light']);
    const seen: string[] = [];
    store.subscribe((t) => seen.push(t));
    expect(seen).toEqual(['system']);
  });
});
