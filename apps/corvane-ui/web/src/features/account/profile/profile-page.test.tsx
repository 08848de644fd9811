import { createMemoryHistory, createRootRoute, createRouter, RouterProvider } from '@tanstack/react-router';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../../cloud/rest-request';
import { ToastProvider } from '../../../kit';
import type { ProfileClient } from './profile-client';
import { ProfileBody } from './profile-page';

const RECORD = { pen_name: 'Ada Inkwell', bio: '', location: '', facebook: null, twitter: null, linkedin: null, is_public: false, slug: 'ada', avatar_url: null };

function fakeClient(overrides: Partial<Record<keyof ProfileClient, unknown>> = {}) {
  const client = {
    getProfile: vi.fn(async () => RECORD),
    updateProfile: vi.fn(async (changes: Record<string, unknown>) => ({ ...RECORD, ...changes })),
    uploadAvatar: vi.fn(),
    deleteAvatar: vi.fn(),
    listPublications: vi.fn(async () => []),
    createPublication: vi.fn(),
    updatePublication: vi.fn(),
    deletePublication: vi.fn(),
    reorderPublications: vi.fn(),
    ...overrides,
  };
  return client as typeof client & ProfileClient;
}

function renderProfile(client: ProfileClient, path = '/') {
  const root = createRootRoute({
    component: () => (
      <ToastProvider>
        <ProfileBody client={client} loadAvatar={async () => 'data:,'} openLink={vi.fn()} copyText={vi.fn(async () => {})} />
      </ToastProvider>
    ),
  });
  const history = createMemoryHistory({ initialEntries: [path] });
  const router = createRouter({ routeTree: root, history });
  render(<RouterProvider router={router} />);
  return { history };
}

const penName = () => screen.getByLabelText('Pen Name') as HTMLInputElement;

describe('profile form', () => {
  afterEach(cleanup);

  it('saves the normalised pen name with empty fields as null, then shows the answer', async () => {
    const client = fakeClient();
    renderProfile(client);
    await userEvent.clear(await screen.findByLabelText('Pen Name'));
    await userEvent.type(penName(), 'Ada\u2019s   Ink');
    await userEvent.type(screen.getByLabelText('Twitter'), 'adaink');
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(client.updateProfile).toHaveBeenCalledWith({ pen_name: "Ada's Ink", bio: '', is_public: false, location: null, facebook: null, twitter: 'adaink', linkedin: null });
    expect(await screen.findByText('Profile updated.')).toBeTruthy();
    expect(penName().value).toBe("Ada's Ink");
    expect((screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('puts a refused pen name’s message on the field, other failures in a toast', async () => {
    const client = fakeClient({
      updateProfile: vi
        .fn()
        .mockRejectedValueOnce(new ApiError(400, { code: 'pen_name_taken' }))
        .mockRejectedValueOnce(new ApiError(500, {})),
    });
    renderProfile(client);
    await userEvent.type(await screen.findByLabelText('Pen Name'), 'x');
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('Another writer has that pen name. Pick another.')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('API error 500')).toBeTruthy();
  });

  it('counts the introduction up to 1000 characters', async () => {
    renderProfile(fakeClient({ getProfile: vi.fn(async () => ({ ...RECORD, bio: 'a'.repeat(1000) })) }));
    const counter = await screen.findByText('1000/1000');
    expect(counter.getAttribute('data-full')).toBe('true');
  });
});

describe('profile visibility', () => {
  afterEach(cleanup);

  it.each([
    [{ pen_name: '' }, false, 'Pen name required to make profile public.'],
    [{}, true, 'Save form before switching profile privacy.'],
  ])('refuses to go public (%j, edited %s) and sends nothing', async (record, edit, message) => {
    const client = fakeClient({ getProfile: vi.fn(async () => ({ ...RECORD, ...record })) });
    renderProfile(client);
    if (edit) await userEvent.type(await screen.findByLabelText('Location'), 'Lisbon');
    await userEvent.click(await screen.findByRole('radio', { name: 'Everyone (public)' }));
    expect(await screen.findByText(message)).toBeTruthy();
    expect(client.updateProfile).not.toHaveBeenCalled();
    expect(screen.getByRole('radio', { name: 'Private' }).getAttribute('aria-checked')).toBe('true');
  });

  it('going private while on challenges asks first, then leaves them', async () => {
    const refusal = new ApiError(409, {
      code: 'challenge_withdrawal_required',
      challenges: [{ slug: 'nano', name: 'NaNoWriMo', end_date: '2026-11-30', consequence: 'Your place on the board is given up.' }, { name: 'no slug' }],
    });
    const client = fakeClient({
      getProfile: vi.fn(async () => ({ ...RECORD, is_public: true })),
      updateProfile: vi.fn().mockRejectedValueOnce(refusal).mockResolvedValueOnce({ ...RECORD, is_public: false }),
    });
    renderProfile(client);
    await userEvent.click(await screen.findByRole('radio', { name: 'Private' }));
    const dialog = await screen.findByRole('dialog', { name: 'Go private and leave NaNoWriMo?' });
    expect(screen.getByRole('radio', { name: 'Everyone (public)', hidden: true }).getAttribute('aria-checked')).toBe('true');
    const list = within(dialog).getByRole('list', { name: "Challenges you'd leave" });
    expect(within(list).getAllByRole('listitem')).toHaveLength(1);
    expect(within(list).getByText('Ends Nov 30, 2026')).toBeTruthy();
    expect(within(dialog).getByText('A private profile can’t be on a leaderboard, so going private takes you out of this challenge. Your writing and word counts are kept.')).toBeTruthy();
    await userEvent.click(within(dialog).getByRole('button', { name: 'Go private and leave' }));
    expect(client.updateProfile).toHaveBeenLastCalledWith({ is_public: false, ack_challenge_withdrawal: true });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(screen.getByRole('radio', { name: 'Private' }).getAttribute('aria-checked')).toBe('true');
  });

  it('a plain refusal shows the old choice again with a toast', async () => {
    const client = fakeClient({ updateProfile: vi.fn().mockRejectedValueOnce(new ApiError(500, {})) });
    renderProfile(client);
    await userEvent.click(await screen.findByRole('radio', { name: 'Everyone (public)' }));
    expect(await screen.findByText("Couldn't change profile privacy.")).toBeTruthy();
    expect(screen.getByRole('radio', { name: 'Private' }).getAttribute('aria-checked')).toBe('true');
  });
});

describe('profile address dialog', () => {
  afterEach(cleanup);

  it('lives in the editlink query; the local rule speaks once the field was left, the cloud’s after that', async () => {
    const client = fakeClient({ updateProfile: vi.fn().mockRejectedValueOnce(new ApiError(400, { code: 'slug_taken' })).mockResolvedValueOnce({ ...RECORD, slug: 'ada-ink' }) });
    const { history } = renderProfile(client);
    await userEvent.click(await screen.findByRole('button', { name: 'Edit address' }));
    const dialog = await screen.findByRole('dialog', { name: 'Profile address' });
    expect(history.location.search).toContain('editlink=1');
    const field = within(dialog).getByLabelText('Profile address');
    await userEvent.clear(field);
    await userEvent.type(field, 'ad');
    expect(within(dialog).queryByText('Profile addresses need at least 3 characters.')).toBeNull();
    fireEvent.blur(field);
    expect(within(dialog).getByText('Profile addresses need at least 3 characters.')).toBeTruthy();
    await userEvent.type(field, 'a-ink');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(await within(dialog).findByText('That address is taken. Pick another.')).toBeTruthy();
    await userEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(client.updateProfile).toHaveBeenLastCalledWith({ slug: 'ada-ink' });
    expect(history.location.search).not.toContain('editlink');
    expect((screen.getByLabelText('Public profile link') as HTMLInputElement).value).toMatch(/\/ada-ink$/);
  });
});

describe('published works', () => {
  afterEach(cleanup);

  it('a gallery the cloud does not offer cannot be edited here', async () => {
    renderProfile(fakeClient({ listPublications: vi.fn(async () => null) }));
    expect(await screen.findByText("Your published-works gallery can't be edited here yet.")).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Add Work' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('a work dropped onto a group is sent in the flat order inside it, then the list is read again', async () => {
    const listed = [
      { id: 'w1', type: 'book', title: 'One', publisher: 'Penguin', publish_year: 2024, publish_month: 3 },
      { id: 'g1', type: 'group', title: 'Series', publications: [{ id: 'w2', type: 'article', title: 'Two', publication_group_id: 'g1' }] },
    ];
    const client = fakeClient({ listPublications: vi.fn(async () => listed), reorderPublications: vi.fn(async () => null) });
    renderProfile(client);
    expect(await screen.findByText('Penguin · Mar 2024')).toBeTruthy();
    const data = new Map<string, string>();
    const dataTransfer = { setData: (t: string, v: string) => data.set(t, v), getData: (t: string) => data.get(t) ?? '', get types() { return [...data.keys()]; }, setDragImage: () => {}, effectAllowed: '' };
    fireEvent.dragStart(screen.getByRole('img', { name: 'Reorder One' }), { dataTransfer });
    expect(data.get('application/x-sendrel-publication')).toBe('|w1');
    await act(async () => {
      fireEvent.drop(screen.getByTestId('gallery-g1'), { dataTransfer });
    });
    expect(client.reorderPublications).toHaveBeenCalledWith([
      { id: 'g1', group_id: null },
      { id: 'w2', group_id: 'g1' },
      { id: 'w1', group_id: 'g1' },
    ]);
    await waitFor(() => expect(client.listPublications).toHaveBeenCalledTimes(2));
  });

  it('a new work in a group sends its fields, trimmed and null when empty', async () => {
    const client = fakeClient({
      listPublications: vi.fn(async () => [{ id: 'g1', type: 'group', title: 'Series', publications: [] }]),
      createPublication: vi.fn(async () => ({})),
    });
    renderProfile(client);
    await userEvent.click(await screen.findByRole('button', { name: 'Add work to Series' }));
    const form = within(screen.getByRole('form', { name: 'Work' }));
    await userEvent.click(form.getByRole('button', { name: 'Save' }));
    expect(form.getByText('Title is required.')).toBeTruthy();
    await userEvent.type(form.getByLabelText('Publication Title'), '  Three ');
    await userEvent.type(form.getByLabelText('Year'), '2025');
    await userEvent.click(form.getByRole('button', { name: 'Save' }));
    expect(client.createPublication).toHaveBeenCalledWith({ type: 'book', title: 'Three', publisher: null, publish_year: 2025, publish_month: null, publication_group_id: 'g1' });
  });
});
