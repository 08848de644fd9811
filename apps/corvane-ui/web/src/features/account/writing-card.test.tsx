import { createMemoryHistory, createRootRoute, createRouter, RouterProvider } from '@tanstack/react-router';
import { act, cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AccountContext, SIGNED_OUT } from '../../app/daemon-seam';
import type { StatsCache, TodayAndStreak } from './stats-cache';
import { dayKeyOf, computerTimeZone } from './stats-dates';
import { WritingCard } from './writing-card';

const ANSWER: TodayAndStreak = {
  today: { date: '2026-12-19', words: 1234, minutesWriting: 37 },
  streak: { currentDays: 3, longestDays: 9, brokenAt: null },
};

function renderCard(signedIn: boolean, cache: StatsCache, now = () => Date.parse('2026-12-19T09:05:00Z')) {
  const root = createRootRoute({
    component: () => (
      <AccountContext.Provider value={{ ...SIGNED_OUT, signedIn }}>
        <WritingCard cache={cache} refresh={{ mount: () => () => {} }} now={now} />
      </AccountContext.Provider>
    ),
  });
  const router = createRouter({ routeTree: root, history: createMemoryHistory({ initialEntries: ['/'] }) });
  return render(<RouterProvider router={router} />);
}

const cacheOf = (todayAndStreak: StatsCache['todayAndStreak']): StatsCache => ({ todayAndStreak, range: vi.fn(), clear: vi.fn() });

describe('writing card', () => {
  afterEach(cleanup);

  it('asks a signed-out user to sign in', async () => {
    const load = vi.fn();
    renderCard(false, cacheOf(load));
    expect(await screen.findByText('Sign in to Sendrel to see today’s words and your streak.')).toBeTruthy();
    expect(screen.getByRole('link', { name: 'Sign in →' }).getAttribute('href')).toBe('/signin');
    expect(load).not.toHaveBeenCalled();
  });

  it('shows today’s words, the streak and the minutes with their tooltips', async () => {
    renderCard(true, cacheOf(async () => ANSWER));
    const zone = computerTimeZone();
    const day = dayKeyOf(new Date('2026-12-19T09:05:00Z'), zone);
    expect(await screen.findByText('1,234')).toBeTruthy();
    expect(screen.getByText('Today')).toBeTruthy();
    expect(screen.getByText('3 day streak').getAttribute('title')).toBe(`Consecutive days with writing, as of ${day} (${zone}) · best 9`);
    expect(screen.getByText('37 min').getAttribute('title')).toBe(`Minutes spent writing today (${day}, ${zone})`);
    expect(screen.getByText('1,234').parentElement!.getAttribute('title')).toBe(
      `Words written today (${day}, ${zone}), from your Sendrel account — all Quillmoor devices`,
    );
    expect(screen.getByRole('link', { name: 'All writing stats →' }).getAttribute('href')).toBe('/account/stats');
  });

  it('offers Retry after a failed first load, and keeps the numbers with a note after a failed refresh', async () => {
    const load = vi.fn<StatsCache['todayAndStreak']>().mockRejectedValueOnce(new Error('')).mockResolvedValueOnce(ANSWER).mockRejectedValueOnce(new Error('offline'));
    renderCard(true, cacheOf(load));
    expect(await screen.findByText('Couldn’t load your writing stats.')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(await screen.findByText('1,234')).toBeTruthy();
    await act(async () => {
      window.dispatchEvent(new Event('focus'));
    });
    expect(await screen.findByText(/^Couldn’t refresh\. Showing data from /)).toBeTruthy();
    expect(screen.getByText('1,234')).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(3);
  });
});
