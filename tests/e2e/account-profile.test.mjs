// The public profile page in the built user interface, against the cloud stand-in through the
// service stand-in: the form and its save, going public and private with the challenge dialog,
// the profile address, photos cropped and uploaded as PNG and JPEG, and the gallery's drag order.
import { after, afterEach, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { artifactPath, launchBrowser, seriousViolations } from './lib/browser.mjs';
import { openCloudPage, signInWithPassword, startCloudStandIn } from './lib/cloud.mjs';
import { eventually } from './lib/desktop.mjs';
import { startStaticServer } from './lib/ui-fixture.mjs';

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
  await cloud.control('POST', '/reset');
});

const waitForHash = (page, hash) => page.waitForFunction((h) => window.location.hash.startsWith(h), hash, { timeout: 15_000 });

async function waitUntil(check, what) {
  const deadline = Date.now() + 15_000;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

const lastWrite = async (path) => (await cloud.control('GET', '/state')).seen.filter((s) => s.path === path).at(-1)?.body;

async function openProfile() {
  current = await openCloudPage({ browser, site, cloud, context: { viewport: { width: 1280, height: 900 } } });
  const { page } = current;
  await signInWithPassword(page);
  await page.evaluate(() => (window.location.hash = '#/account/profile'));
  await page.getByLabel('Pen Name').waitFor();
  return { page };
}

/** An image of the given size and type, drawn by the page's own canvas. */
async function imageFile(page, { width, height, type, name }) {
  const bytes = await page.evaluate(
    async ({ width, height, type }) => {
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      const context = canvas.getContext('2d');
      context.fillStyle = '#2a6';
      context.fillRect(0, 0, width, height);
      context.fillStyle = '#c33';
      context.fillRect(width / 4, height / 4, width / 2, height / 2);
      const blob = await new Promise((resolve) => canvas.toBlob(resolve, type, 0.9));
      return [...new Uint8Array(await blob.arrayBuffer())];
    },
    { width, height, type },
  );
  return { name, mimeType: type, buffer: Buffer.from(bytes) };
}

const toast = (page, text) => page.getByText(text, { exact: true }).first().waitFor();

async function waitForUploads(count) {
  return eventually(
    async () => {
      const { uploads } = await cloud.control('GET', '/profile');
      return uploads.length >= count && uploads;
    },
    { what: `the stand-in holding ${count} uploaded photos` },
  );
}

test('the form saves, the profile goes public, and going private asks to leave the challenge', async () => {
  const { page } = await openProfile();
  await page.screenshot({ path: artifactPath('account-profile-page.png'), fullPage: true });
  assert.deepEqual(await seriousViolations(page, '.sendrel-settings-shell'), []);

  await page.getByLabel('Pen Name').fill('Ada  O\u2019Inkwell');
  await page.getByLabel('Location').fill('Lisbon');
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await toast(page, 'Profile updated.');
  const saved = await lastWrite('/api/v2/account/profile');
  assert.deepEqual(saved, { pen_name: "Ada O'Inkwell", bio: '', is_public: false, location: 'Lisbon', facebook: null, twitter: null, linkedin: null });
  assert.equal(await page.getByLabel('Pen Name').inputValue(), "Ada O'Inkwell");

  // A pen name another writer has is refused on the field.
  await page.getByLabel('Pen Name').fill('Bo');
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await page.getByText('Another writer has that pen name. Pick another.').waitFor();
  await page.getByRole('button', { name: 'Cancel', exact: true }).click();

  await page.getByRole('radio', { name: 'Everyone (public)' }).click();
  await toast(page, 'Profile privacy changed.');
  assert.deepEqual(await lastWrite('/api/v2/account/profile'), { is_public: true });

  await cloud.control('POST', '/profile/challenges', { challenges: [{ slug: 'winter-words', name: 'Winter Words', end_date: '2027-01-31', consequence: 'Your 12,400 words leave the leaderboard.' }] });
  await page.getByRole('radio', { name: 'Private' }).click();
  const dialog = page.getByRole('dialog', { name: 'Go private and leave Winter Words?' });
  await dialog.getByText('Ends Jan 31, 2027').waitFor();
  await page.waitForTimeout(250);
  await page.screenshot({ path: artifactPath('account-profile-challenge-dialog.png') });
  assert.deepEqual(await seriousViolations(page, '[role="dialog"]'), []);
  await dialog.getByRole('button', { name: 'Go private and leave' }).click();
  await dialog.waitFor({ state: 'detached' });
  assert.deepEqual(await lastWrite('/api/v2/account/profile'), { is_public: false, ack_challenge_withdrawal: true });
  assert.equal(await page.getByRole('radio', { name: 'Private' }).getAttribute('aria-checked'), 'true');
  assert.deepEqual((await cloud.control('GET', '/profile')).challenges, []);

  // The profile address: a short one is refused once the field is left, a free one is kept.
  await page.getByRole('button', { name: 'Edit address' }).click();
  await waitForHash(page, '#/account/profile?editlink=1');
  const address = page.getByRole('dialog', { name: 'Profile address' });
  await address.getByLabel('Profile address').fill('ad');
  await address.getByLabel('Profile address').blur();
  await address.getByText('Profile addresses need at least 3 characters.').waitFor();
  await address.getByLabel('Profile address').fill('ada-ink');
  await address.getByRole('button', { name: 'Save' }).click();
  await address.waitFor({ state: 'detached' });
  assert.deepEqual(await lastWrite('/api/v2/account/profile'), { slug: 'ada-ink' });
  assert.match(await page.getByLabel('Public profile link').inputValue(), /\/ada-ink$/);
});

test('photos are cropped square and uploaded as PNG and as JPEG; an oversized one is refused', async () => {
  const { page } = await openProfile();
  const input = page.getByLabel('Upload profile photo');

  await input.setInputFiles(await imageFile(page, { width: 640, height: 400, type: 'image/png', name: 'desk.png' }));
  const crop = page.getByRole('dialog', { name: 'Crop profile photo' });
  const region = crop.getByRole('group', { name: 'Crop region. Use the arrow keys to move it, plus or minus to resize it.' });
  await region.focus();
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('Shift+ArrowLeft');
  await page.keyboard.press('-');
  const before = await region.boundingBox();
  await page.mouse.move(before.x + before.width / 2, before.y + before.height / 2);
  await page.mouse.down();
  await page.mouse.move(before.x + before.width / 2 + 30, before.y + before.height / 2 + 10, { steps: 4 });
  await page.mouse.up();
  const moved = await region.boundingBox();
  assert.ok(Math.abs(moved.x - before.x - 30) <= 1, `the square moved by the drag (${before.x} to ${moved.x})`);
  await page.screenshot({ path: artifactPath('account-profile-crop-dialog.png') });
  assert.deepEqual(await seriousViolations(page, '[role="dialog"]'), []);
  await page.keyboard.press('Enter');
  await toast(page, 'Profile photo updated.');
  await page.getByRole('img', { name: 'Your profile photo' }).waitFor();

  await input.setInputFiles(await imageFile(page, { width: 300, height: 500, type: 'image/jpeg', name: 'face.jpg' }));
  await crop.getByRole('button', { name: 'Save' }).click();
  // The first upload's toast may still be showing, so wait for the dialog to close and the stand-in
  // to hold the second photo.
  await crop.waitFor({ state: 'detached' });
  const uploads = await waitForUploads(2);
  assert.deepEqual(
    uploads.map((u) => [u.type, u.filename, u.width === u.height]),
    [
      ['image/png', 'desk.png', true],
      ['image/jpeg', 'face.jpg', true],
    ],
  );
  // Each crop is the image's own pixels: the PNG's square is 400 less the shrink, the JPEG's its width.
  assert.equal(uploads[1].width, 300);

  await input.setInputFiles({ name: 'huge.png', mimeType: 'image/png', buffer: Buffer.alloc(3 * 1024 * 1024 + 1) });
  await toast(page, 'File too large. Max size is 3MB.');
  await input.setInputFiles({ name: 'anim.gif', mimeType: 'image/gif', buffer: Buffer.from('GIF89a') });
  await toast(page, 'Unsupported file type. Use PNG, JPEG, WEBP, AVIF.');
  assert.equal((await cloud.control('GET', '/profile')).uploads.length, 2);
});

test('the gallery: a work dragged onto a group joins it, up and down move within a group', async () => {
  await cloud.control('POST', '/publications', {
    items: [
      { id: 'w1', type: 'book', title: 'The Salt Road', publisher: 'Harbour Press', publish_year: 2024, publish_month: 3 },
      { id: 'g1', type: 'group', title: 'Lighthouse Essays' },
      { id: 'w2', type: 'article', title: 'Keeper', publication_group_id: 'g1' },
      { id: 'w3', type: 'article', title: 'Fog Signals', publication_group_id: 'g1' },
    ],
  });
  const { page } = await openProfile();
  await page.getByText('Harbour Press · Mar 2024').waitFor();
  await page.getByRole('img', { name: 'Reorder The Salt Road' }).dragTo(page.getByTestId('gallery-g1').locator('.qm-gallery-row').first());
  const order = async () => (await cloud.control('GET', '/profile')).items.map((i) => (i.publication_group_id ? `${i.publication_group_id}/${i.id}` : i.id));
  await waitUntil(async () => (await order()).join() === 'g1,g1/w2,g1/w3,g1/w1', 'the dragged work inside the group');
  await page.getByRole('button', { name: 'Move Keeper down' }).click();
  await waitUntil(async () => (await order()).join() === 'g1,g1/w3,g1/w2,g1/w1', 'the work moved down within its group');
  await page.getByRole('list', { name: 'Works in Lighthouse Essays' }).getByText('The Salt Road').waitFor();
});
