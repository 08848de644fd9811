import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { PreferencesFeed } from './daemon-seam';
import { endpointUrl } from './interim-daemon';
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

describe('service address', () => {
  it.each([
    [{ url: 'ws://127.0.0.1:4100/', token: 'qmd1_a b&c' }, 'ws://127.0.0.1:4100/?token=qmd1_a%20b%26c'],
    [{ url: 'ws://127.0.0.1:4100/rpc?v=1', token: 'qmd1_x' }, 'ws://127.0.0.1:4100/rpc?v=1&token=qmd1_x'],
    [{ url: 'ws://127.0.0.1:4100/', token: '' }, 'ws://127.0.0.1:4100/'],
    [{ url: 'ws://127.0.0.1:4100/', token: null }, 'ws://127.0.0.1:4100/'],
  ])('%j opens %s', (endpoint, url) => {
    expect(endpointUrl(endpoint)).toBe(url);
  });
});
