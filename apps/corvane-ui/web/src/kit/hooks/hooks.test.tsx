import { act, cleanup, render, renderHook, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { ALL_FLAGS_OFF, FEATURE_FLAG_NAMES, useFeatureFlags } from './feature-flags';
import { LoadedView, useLoaded } from './use-loaded';
import { dirtyFields, useFormState } from './use-form-state';
import { withSearchParam } from './use-search-param-state';

afterEach(cleanup);

function deferred<T>() {
  let resolve: (v: T) => void = () => {};
  let reject: (e: unknown) => void = () => {};
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('useLoaded', () => {
  it('keeps loaded data when a reload fails, and offers Retry after a first failure', async () => {
    const answers = [deferred<string>(), deferred<string>(), deferred<string>(), deferred<string>()];
    let n = 0;
    const load = () => answers[n++]!.promise;
    const { result } = renderHook(() => useLoaded(load, 'Couldn’t load drafts.'));
    expect(result.current.state).toEqual({ kind: 'loading' });
    await act(async () => answers[0]!.resolve('v1'));
    expect(result.current.state).toEqual({ kind: 'loaded', data: 'v1' });
    act(() => result.current.reload());
    await act(async () => answers[1]!.reject(new Error('offline')));
    expect(result.current.state).toEqual({ kind: 'loaded', data: 'v1' });

    let m = 2;
    const failing = () => answers[m++]!.promise;
    function View() {
      const loaded = useLoaded(failing, 'Couldn’t load drafts.');
      return <LoadedView loaded={loaded}>{(d) => <p>{d}</p>}</LoadedView>;
    }
    render(<View />);
    await act(async () => answers[2]!.reject(new Error('offline')));
    expect(screen.getByRole('alert').textContent).toBe('Couldn’t load drafts.Retry');
    act(() => screen.getByRole('button', { name: 'Retry' }).click());
    await act(async () => answers[3]!.resolve('v2'));
    expect(screen.getByText('v2')).toBeTruthy();
  });
});

describe('useFormState', () => {
  it('marks a field dirty only while it differs from its default', () => {
    expect(dirtyFields({ a: 'x', b: '' }, { a: 'x', b: 'y' })).toEqual({ b: true });
  });

  it('validates before submitting, stops on errors and marks itself submitting while the handler runs', async () => {
    const validate = (v: { name: string }) => (v.name.trim() ? {} : { name: 'A name is needed.' });
    const { result } = renderHook(() => useFormState({ name: '' }, validate));
    let ran = false;
    let ok = true;
    await act(async () => {
      ok = await result.current.submit(() => {
        ran = true;
      });
    });
    expect([ok, ran, result.current.errors.name]).toEqual([false, false, 'A name is needed.']);

    act(() => result.current.setValue('name', 'Ada'));
    expect(result.current.dirty).toEqual({ name: true });
    const gate = deferred<void>();
    let submitted: unknown = null;
    let pending: Promise<boolean> = Promise.resolve(false);
    act(() => {
      pending = result.current.submit((values) => {
        submitted = values;
        return gate.promise;
      });
    });
    expect(result.current.submitting).toBe(true);
    await act(async () => {
      gate.resolve();
      await pending;
    });
    expect([submitted, result.current.submitting, result.current.errors]).toEqual([{ name: 'Ada' }, false, {}]);
    act(() => result.current.resetField('name'));
    expect([result.current.values.name, result.current.dirty]).toEqual(['', {}]);
  });
});

it.each([
  [{ a: '1' }, 'b', 'x', { a: '1', b: 'x' }],
  [{ a: '1', b: 'x' }, 'b', '', { a: '1' }],
  [{ a: '1' }, 'a', 'true', { a: 'true' }],
])('query %j with %s=%j becomes %j', (search, key, text, next) => {
  expect(withSearchParam(search, key, text)).toEqual(next);
});

it('has every feature flag off without a provider', () => {
  const { result } = renderHook(() => useFeatureFlags());
  expect(result.current).toBe(ALL_FLAGS_OFF);
  expect(FEATURE_FLAG_NAMES.filter((n) => result.current[n])).toEqual([]);
  expect(FEATURE_FLAG_NAMES).toHaveLength(10);
});
