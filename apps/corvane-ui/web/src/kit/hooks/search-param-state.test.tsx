import { createMemoryHistory, createRootRoute, createRoute, createRouter, RouterProvider } from '@tanstack/react-router';
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { useBooleanSearchParam, useSearchParamState } from './use-search-param-state';

afterEach(cleanup);

const tabCodec = { serialize: (v: string) => v, deserialize: (t: string | undefined) => t ?? 'all' };

function Page() {
  const [tab, setTab] = useSearchParamState('tab', tabCodec);
  const [open, setOpen] = useBooleanSearchParam('open');
  return (
    <>
      <p data-testid="state">{`${tab}/${open}`}</p>
      <button type="button" onClick={() => setTab('recent')}>recent</button>
      <button type="button" onClick={() => setTab('')}>clear</button>
      <button type="button" onClick={() => setOpen(!open)}>toggle</button>
    </>
  );
}

it('keeps the value in the query and removes the key for an empty value', async () => {
  const root = createRootRoute();
  const page = createRoute({ getParentRoute: () => root, path: '/drafts', component: Page });
  const router = createRouter({
    routeTree: root.addChildren([page]),
    history: createMemoryHistory({ initialEntries: ['/drafts?keep=1'] }),
  });
  render(<RouterProvider router={router} />);
  expect((await screen.findByTestId('state')).textContent).toBe('all/false');
  const search = () => router.state.location.search as Record<string, unknown>;

  await act(async () => screen.getByRole('button', { name: 'recent' }).click());
  await act(async () => screen.getByRole('button', { name: 'toggle' }).click());
  expect(search()).toEqual({ keep: 1, tab: 'recent', open: 'true' });
  expect(screen.getByTestId('state').textContent).toBe('recent/true');

  await act(async () => screen.getByRole('button', { name: 'clear' }).click());
  await act(async () => screen.getByRole('button', { name: 'toggle' }).click());
  expect(search()).toEqual({ keep: 1 });
});
