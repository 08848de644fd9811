// The rail's writing card in the built user interface, against the cloud stand-in through the
// service stand-in: signed out it asks for a sign-in; signed in it shows the account's words,
// streak and minutes of today in the computer's own zone.
import { after, afterEach, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { artifactPath, launchBrowser, seriousViolations } from './lib/browser.mjs';
import { accountFrameMargins, openCloudPage, signInWithPassword, startCloudStandIn } from './lib/cloud.mjs';
import { startStaticServer } from './lib/ui-fixture.mjs';

// Far from UTC, so a day key taken in the wrong zone shows other numbers.
const ZONE = 'Pacific/Kiritimati';

let browser;
let site;
let cloud;
let current = null;

before(async () => {
  site = await startStaticServer();
  browser = await launchBrowser();
  cloud = await startCloudStandIn();
});

after(async () => {
  await browser?.close();
  await site?.close();
  await cloud?.close();
});

afterEach(async () => {
  await current?.close();
  current = null;
});

const dayIn = (zone, moment = new Date()) => new Intl.DateTimeFormat('en-CA', { timeZone: zone, year: 'numeric', month: '2-digit', day: '2-digit' }).format(moment);
const waitForHash = (page, hash) => page.waitForFunction((h) => window.location.hash === h, hash, { timeout: 15_000 });

async function openApp() {
  current = await openCloudPage({ browser, site, cloud, context: { timezoneId: ZONE } });
  return current;
}

const shiftDay = (key, days) => {
  const date = new Date(`${key}T00:00:00Z`);
  date.setUTCDate(date.getUTCDate() + days);
  return date.toISOString().slice(0, 10);
};

test('the writing card asks for a sign-in, then shows today in the computer’s zone', async () => {
  const today = dayIn(ZONE);
  const utcToday = dayIn('UTC');
  const days = { [today]: { words: 1234, minutes_writing: 48 } };
  if (utcToday !== today) days[utcToday] = { words: 7, minutes_writing: 1 };
  await cloud.control('POST', '/stats', { days, current_days: 5, longest_days: 12, broken_at: null });

  const { page, service } = await openApp();
  const card = page.getByRole('region', { name: 'Writing' });
  await card.getByText('Sign in to Sendrel to see today’s words and your streak.').waitFor();
  await card.screenshot({ path: artifactPath('rail-writing-card-signed-out.png') });
  assert.deepEqual(await seriousViolations(page), []);

  await card.getByRole('link', { name: 'Sign in →' }).click();
  await signInWithPassword(page);

  // The account pages have no rail; home has.
  await page.evaluate(() => (window.location.hash = '#/home'));
  await card.getByText('1,234').waitFor();
  await card.getByText('5 day streak').waitFor();
  await card.getByText('48 min').waitFor();
  assert.equal(await card.getByText('5 day streak').getAttribute('title'), `Consecutive days with writing, as of ${today} (${ZONE}) · best 12`);
  await card.screenshot({ path: artifactPath('rail-writing-card.png') });

  // The cache would keep today's answer for a minute; a pushed "stats.updated" empties it.
  await cloud.control('POST', '/stats', { days: { ...days, [today]: { words: 1500, minutes_writing: 50 } } });
  await service.control('POST', '/sendrel/notifications', { event: { type: 'stats.updated' } });
  await card.getByText('1,500').waitFor({ timeout: 5000 });
  await card.getByText('50 min').waitFor();

  await card.getByRole('link', { name: 'All writing stats →' }).click();
  await waitForHash(page, '#/account/stats');
});

test('the statistics page shows the tiles and the chart by day, week and month, and follows a push', async () => {
  const today = dayIn(ZONE);
  const days = { [today]: { words: 1234, minutes_writing: 48 }, [shiftDay(today, -1)]: { words: 600, minutes_writing: 20 }, [shiftDay(today, -40)]: { words: 900, minutes_writing: 30 } };
  await cloud.control('POST', '/stats', { days, current_days: 2, longest_days: 12, broken_at: shiftDay(today, -3) });

  const { page, service } = await openApp();
  await signInWithPassword(page);
  await page.evaluate(() => (window.location.hash = '#/account/stats'));
  const tiles = page.getByRole('region', { name: 'TODAY & STREAK' });
  await tiles.getByText('1,234').waitFor();
  await tiles.getByText('words today').waitFor();
  await tiles.getByText('48', { exact: true }).waitFor();
  const history = page.getByRole('region', { name: 'WRITING HISTORY' });
  // A day chart of thirty bars; the day forty days back lies outside it.
  await history.getByRole('img', { name: /^1,234 words, / }).waitFor();
  assert.equal(await history.getByRole('img').count(), 30);
  assert.equal(await history.getByRole('img', { name: /^900 words/ }).count(), 0);
  await history.getByText(`Words per day · last 30 days · days bucketed in ${ZONE} · from your Sendrel account (all Quillmoor devices)`).waitFor();
  await history.getByRole('img', { name: /^1,234 words, / }).hover();
  await page.screenshot({ path: artifactPath('account-stats-page.png'), fullPage: true });
  // The frame keeps the shell's content column: centred at most 1180 px wide with 36 px of padding,
  // so (1280 − 1180) / 2 + 36 px from each edge of this window.
  assert.deepEqual(await accountFrameMargins(page), { left: 86, right: 86, top: 36 });
  // The account pages' own part; the shell's header is checked with the shell.
  assert.deepEqual(await seriousViolations(page, '.sendrel-settings-shell'), []);

  await history.getByRole('button', { name: 'Month' }).click();
  await history.getByText(/^Words per month · last 12 months · .* · summed from daily counts$/).waitFor();
  assert.equal(await history.getByRole('img').count(), 12);
  await history.getByRole('button', { name: 'Week' }).click();
  await history.getByText(/^Words per week · last 12 weeks · /).waitFor();
  assert.equal(await history.getByRole('img').count(), 12);

  await cloud.control('POST', '/stats', { days: { ...days, [today]: { words: 2000, minutes_writing: 60 } } });
  await service.control('POST', '/sendrel/notifications', { event: { type: 'stats.updated' } });
  await tiles.getByText('2,000').waitFor({ timeout: 5000 });
  await history.getByRole('img', { name: /^2,600 words, Week of / }).waitFor({ timeout: 5000 });
});
