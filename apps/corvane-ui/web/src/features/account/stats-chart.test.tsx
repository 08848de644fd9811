import { act, cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { StatsCache, TodayAndStreak } from './stats-cache';
import { axisLabel, barAccessibleLabel, barGeometry, barLabel, barTooltip, chartScale, gridValues, labelEvery } from './stats-chart-scale';
import { WordsChart } from './stats-chart';
import { computerTimeZone, type Bucket } from './stats-dates';
import { WritingStats } from './stats-page';

describe('chart scale and labels', () => {
  it.each([
    [0, 200, ['0', '50', '100', '150', '200']],
    [87, 200, ['0', '50', '100', '150', '200']],
    [1234, 1600, ['0', '400', '800', '1.2k', '1.6k']],
    [120_000, 138_000, ['0', '34.5k', '69k', '104k', '138k']],
  ])('a highest count of %d gives the top %d and the axis %j', (highest, top, labels) => {
    expect(chartScale(highest).top).toBe(top);
    expect(gridValues(top).map(axisLabel)).toEqual(labels);
  });

  it('a highest count of 87 steps by 100', () => {
    expect(chartScale(87)).toEqual({ top: 200, step: 100 });
  });

  it.each([
    [999, '999'],
    [1000, '1k'],
    [1550, '1.6k'],
    [99_940, '99.9k'],
    [123_400, '123k'],
    [1_050_000, '1.1M'],
  ])('shortens %d to %s', (value, label) => expect(axisLabel(value)).toBe(label));

  it.each([
    [12, 1],
    [13, 3],
    [31, 3],
    [52, 5],
  ])('%d bars are labelled every %d', (bars, every) => expect(labelEvery(bars)).toBe(every));

  it('names bars by grain, short under the axis and long in the tooltip and accessible name', () => {
    const bucket = { date: '2027-01-04', words: 12345 };
    expect([barLabel(bucket.date, 'day'), barLabel(bucket.date, 'week'), barLabel('2027-01-01', 'month'), barLabel('2026-12-01', 'month')]).toEqual([
      '1/4',
      '1/4',
      "Jan '27",
      'Dec',
    ]);
    expect(barTooltip(bucket, 'day')).toBe('Jan 4, 2027 · 12,345 words');
    expect(barTooltip(bucket, 'week')).toBe('Week of Jan 4, 2027 · 12,345 words');
    expect(barAccessibleLabel({ date: '2027-01-01', words: 7 }, 'month')).toBe('7 words, January 2027');
  });

  it('sizes bars to the plot: at most 16 wide, 0.6 of the step, the delay capped at 150 ms', () => {
    const thirty = Array.from({ length: 30 }, (_, i) => ({ date: `2026-11-${String(i + 1).padStart(2, '0')}`, words: i * 10 }));
    const bars = barGeometry(thirty, 640, 400);
    expect(bars[0]!.width).toBeCloseTo((588 / 30) * 0.6);
    expect(bars[0]!.centre).toBeCloseTo(44 + 588 / 60);
    expect(bars[29]!).toMatchObject({ delayMs: 150, y: 174 - (290 / 400) * 164 });
    expect(barGeometry(thirty.slice(0, 5), 640, 400)[4]!).toMatchObject({ width: 16, delayMs: 24 });
  });
});

describe('words chart', () => {
  afterEach(cleanup);

  it('says so when every bucket is empty', () => {
    render(<WordsChart buckets={[{ date: '2026-12-01', words: 0 }]} grain="day" />);
    expect(screen.getByText('No writing activity in this range yet.')).toBeTruthy();
  });

  it('shows a focused bar’s count above it', async () => {
    render(<WordsChart buckets={[{ date: '2026-12-01', words: 1500 }, { date: '2026-12-02', words: 20 }]} grain="day" />);
    const bar = screen.getByRole('img', { name: '1,500 words, Dec 1, 2026' });
    expect(screen.queryByText('1,500')).toBeNull();
    await act(async () => bar.focus());
    expect(screen.getByText('1,500')).toBeTruthy();
    expect(bar.getAttribute('data-active')).toBe('true');
  });
});

const TODAY = Date.parse('2026-12-19T12:00:00Z');
const ANSWER: TodayAndStreak = {
  today: { date: '2026-12-19', words: 1234, minutesWriting: 37 },
  streak: { currentDays: 3, longestDays: 9, brokenAt: '2026-11-30' },
};

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe('writing stats page', () => {
  afterEach(cleanup);
  const zone = computerTimeZone();
  const renderStats = (cache: StatsCache) => render(<WritingStats cache={cache} refresh={{ mount: () => () => {} }} now={() => TODAY} />);

  it('shows the tiles with their tooltips, and the day chart with its caption', async () => {
    const range = vi.fn(async () => [{ date: '2026-12-18', words: 87 }] as Bucket[]);
    renderStats({ todayAndStreak: async () => ANSWER, range, clear: vi.fn() });
    expect(await screen.findByText('1,234')).toBeTruthy();
    const today = screen.getByRole('region', { name: 'TODAY & STREAK' });
    expect(within(today).getByText('words today').parentElement!.getAttribute('title')).toBe(`Words written on Dec 19, 2026 (${zone}), from your Sendrel account`);
    expect(within(today).getByText('min writing').parentElement!.getAttribute('title')).toBe(`Minutes spent writing on Dec 19, 2026 (${zone})`);
    expect(within(today).getByText('(best: 9 · last broken Nov 30, 2026)')).toBeTruthy();
    expect(within(today).getByText('Dec 19, 2026')).toBeTruthy();
    expect(await screen.findByRole('img', { name: '87 words, Dec 18, 2026' })).toBeTruthy();
    expect(range).toHaveBeenCalledWith('2026-11-20', '2026-12-19');
    expect(screen.getByText(`Words per day · last 30 days · days bucketed in ${zone} · from your Sendrel account (all Quillmoor devices)`)).toBeTruthy();
  });

  it('a grain change shows loading until its own answer; a late answer for the old grain is dropped', async () => {
    const day = deferred<Bucket[]>();
    const week = deferred<Bucket[]>();
    const range = vi.fn((from: string) => (from === '2026-11-20' ? day.promise : week.promise));
    renderStats({ todayAndStreak: async () => ({ ...ANSWER, streak: { ...ANSWER.streak, brokenAt: null } }), range, clear: vi.fn() });
    expect(await screen.findByText('(best: 9 · never broken)')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Week' }));
    expect(range).toHaveBeenLastCalledWith('2026-09-28', '2026-12-19');
    await act(async () => day.resolve([{ date: '2026-12-18', words: 50 }]));
    expect(screen.queryByRole('img', { name: /words,/ })).toBeNull();
    await act(async () => week.resolve([{ date: '2026-12-18', words: 50 }, { date: '2026-12-15', words: 25 }]));
    expect(screen.getByRole('img', { name: '75 words, Week of Dec 14, 2026' })).toBeTruthy();
    expect(screen.getByText(/· summed from daily counts$/)).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Week' }).getAttribute('aria-pressed')).toBe('true');
  });

  it('a first failure offers Retry; a failed refresh keeps the bars with the note', async () => {
    const range = vi
      .fn<StatsCache['range']>()
      .mockRejectedValueOnce(new Error(''))
      .mockResolvedValueOnce([{ date: '2026-12-19', words: 10 }])
      .mockRejectedValueOnce(new Error('offline'));
    renderStats({ todayAndStreak: async () => ANSWER, range, clear: vi.fn() });
    const history = screen.getByRole('region', { name: 'WRITING HISTORY' });
    expect(await within(history).findByText('Couldn’t load your writing history.')).toBeTruthy();
    await userEvent.click(within(history).getByRole('button', { name: 'Retry' }));
    expect(await within(history).findByRole('img', { name: '10 words, Dec 19, 2026' })).toBeTruthy();
    await act(async () => {
      window.dispatchEvent(new Event('focus'));
    });
    expect(await within(history).findByText(/^Couldn’t refresh\. Showing data from /)).toBeTruthy();
    expect(within(history).getByRole('img', { name: '10 words, Dec 19, 2026' })).toBeTruthy();
  });
});
