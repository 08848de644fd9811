import { act, cleanup, fireEvent, render, renderHook, screen, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { NotesMarkdown } from './notes-markdown';
import { ReleaseNotesCache, ReleaseNotesContext, releaseNotesProduct, useReleaseNotes, type ReleaseNotesEntry, type ReleaseNotesSource } from './release-notes';
import { VersionList } from './version-history';

afterEach(cleanup);

const entry = (version: string, title = `Release ${version}`): ReleaseNotesEntry => ({ version, title, body_md: `Notes of ${version}.`, date: 'Dec 2026' });

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function sourceWith(list: ReleaseNotesSource['listReleaseNotes']): ReleaseNotesSource {
  return { listReleaseNotes: vi.fn(list), releaseNotesPage: (product) => `https://support.example/release-notes/${product}` };
}

describe('the release-notes cache', () => {
  it('shares one request between concurrent readers, keeps a success and asks again after a failure', async () => {
    const first = deferred<ReleaseNotesEntry[]>();
    const answers = [first.promise, Promise.reject(new Error('release-notes list failed: 500')), Promise.resolve([entry('1.0')])];
    const source = sourceWith(() => answers.shift()!);
    const cache = new ReleaseNotesCache();
    const a = cache.read(source, 'nimbo');
    const b = cache.read(source, 'nimbo');
    expect(a).toBe(b);
    const beta = cache.read(source, 'tallowmere', 'beta');
    await expect(beta).rejects.toThrow('500');
    first.resolve([entry('2.0')]);
    await expect(a).resolves.toEqual([entry('2.0')]);
    expect(cache.read(source, 'nimbo')).toBe(a);
    await expect(cache.read(source, 'tallowmere', 'beta')).resolves.toEqual([entry('1.0')]);
    expect(vi.mocked(source.listReleaseNotes).mock.calls).toEqual([['nimbo'], ['tallowmere', 'beta'], ['tallowmere', 'beta']]);
  });

  it('gives the hook loading, then the entries, and fallback without a product or after a failure', async () => {
    const source = sourceWith(async (product) => {
      if (product === 'marrowin') throw new Error('release-notes list failed: 503');
      return [entry('1.2.0')];
    });
    const cache = new ReleaseNotesCache();
    const wrapper = ({ children }: { children?: ReactNode }) => <ReleaseNotesContext.Provider value={{ source, cache }}>{children}</ReleaseNotesContext.Provider>;
    const nimbo = renderHook(() => useReleaseNotes('nimbo'), { wrapper });
    expect(nimbo.result.current).toEqual({ kind: 'loading' });
    await waitFor(() => expect(nimbo.result.current).toEqual({ kind: 'ready', entries: [entry('1.2.0')] }));
    const failing = renderHook(() => useReleaseNotes('marrowin'), { wrapper });
    await waitFor(() => expect(failing.result.current).toEqual({ kind: 'fallback' }));
    expect(renderHook(() => useReleaseNotes(releaseNotesProduct('brevanti')), { wrapper }).result.current).toEqual({ kind: 'fallback' });
    const waiting = renderHook(() => useReleaseNotes('tallowmere', undefined, false), { wrapper });
    expect(waiting.result.current).toEqual({ kind: 'loading' });
    expect(vi.mocked(source.listReleaseNotes).mock.calls.map((c) => c[0])).toEqual(['nimbo', 'marrowin']);
  });
});

describe('the version list', () => {
  it('expands one row at a time, tags the installed version and collapses a row clicked again', () => {
    render(<VersionList entries={[entry('v1.3.0'), entry('1.2.0'), entry('1.1.0')]} installedVersion="v1.2.0" initiallyExpanded="1.2.0" />);
    const rows = screen.getAllByRole('button');
    expect(rows.map((r) => r.textContent)).toEqual([
      'v1.3.0Release v1.3.0Dec 2026▸',
      'v1.2.0InstalledRelease 1.2.0Dec 2026▾',
      'v1.1.0Release 1.1.0Dec 2026▸',
    ]);
    expect(screen.getByText('Notes of 1.2.0.')).toBeTruthy();
    fireEvent.click(rows[0]!);
    expect(screen.queryByText('Notes of 1.2.0.')).toBeNull();
    expect(screen.getByText('Notes of v1.3.0.')).toBeTruthy();
    fireEvent.click(rows[0]!);
    expect(rows.map((r) => r.getAttribute('aria-expanded'))).toEqual(['false', 'false', 'false']);
  });
});

describe('release notes as markdown', () => {
  it('builds elements from the text, never markup, and links only http and https', async () => {
    const open = vi.fn();
    vi.stubGlobal('open', open);
    const { container } = render(
      <NotesMarkdown
        markdown={[
          '## Fixed',
          '- **Drum** jitter <img src=x onerror=alert(1)>',
          '* `timer` resets',
          '',
          'See [the notes](https://quillmoor.example/notes) or [this](javascript:alert(1)).',
        ].join('\n')}
      />,
    );
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('h3')?.textContent).toBe('Fixed');
    expect([...container.querySelectorAll('li')].map((li) => li.innerHTML)).toEqual([
      '<strong>Drum</strong><span> jitter &lt;img src=x onerror=alert(1)&gt;</span>',
      '<code>timer</code><span> resets</span>',
    ]);
    const links = [...container.querySelectorAll('a')];
    expect(links.map((a) => a.getAttribute('href'))).toEqual(['https://quillmoor.example/notes']);
    expect(screen.getByText('this').tagName).toBe('SPAN');
    await act(async () => {
      fireEvent.click(links[0]!);
    });
    expect(open.mock.calls[0]?.[0]).toBe('https://quillmoor.example/notes');
    vi.unstubAllGlobals();
  });
});
