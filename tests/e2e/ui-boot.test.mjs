// The built user interface in Chromium against the service stand-in: landing, the not-found page,
// the theme before the first paint, screenshots of home in both themes, and an accessibility
// check of home and about. One check of the exact wire parameters uses a scripted peer instead.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { artifactPath, launchBrowser, seriousViolations } from './lib/browser.mjs';
import {
  handshakeAnswer,
  installScriptedBridge,
  startScriptedService,
  startServiceStandIn,
  startStaticServer,
  watchCsp,
} from './lib/ui-fixture.mjs';

let browser;
let site;

before(async () => {
  site = await startStaticServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await site?.close();
});

/**
 * The stand-in with the given devices (the Tallowmere it simulates only when asked for) and
 * preferences theme, and a page on it through the scripted bridge.
 */
async function openApp({ devices = [], tallowmere = false, colorScheme = 'light', storedTheme, hash = '', before, commands = {} } = {}) {
  const service = await startServiceStandIn({ device: tallowmere });
  for (const device of devices) await service.control('POST', '/devices/attach', { device });
  if (storedTheme) await service.control('POST', '/documents/preferences', { value: { theme: storedTheme } });
  const context = await browser.newContext({ colorScheme, viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  const refusals = watchCsp(page);
  await installScriptedBridge(page, { wsUrl: service.url, commands: { 'plugin:app|version': '1.0.1', internal_build: false, get_onboarding_complete: true, host_os: 'linux', ...commands } });
  if (storedTheme) {
    // the mirror the previous page load left behind
    await page.addInitScript((theme) => {
      if (!sessionStorage.getItem('seeded')) {
        localStorage.setItem('corvane:theme', theme);
        sessionStorage.setItem('seeded', '1');
      }
    }, storedTheme);
  }
  if (before) await before(page);
  await page.goto(`${site.origin}/${hash}`);
  return {
    page,
    service,
    refusals,
    async close() {
      await context.close();
      await service.close();
    },
  };
}

async function waitForHash(page, expected) {
  await page.waitForFunction((h) => window.location.hash === h, expected, { timeout: 10_000 });
}

async function goToHash(page, hash) {
  await page.evaluate((h) => {
    window.location.hash = h;
  }, hash);
}

const nimbo = { device_id: 'nimbo-7', family: 'nimbo', display_name: 'Nimbo' };

describe('landing', () => {
  const cases = [
    { name: 'a Nimbo and a Tallowmere', devices: [nimbo], tallowmere: true, hash: '#/overview' },
    { name: 'a Nimbo only', devices: [nimbo], hash: '#/device-live/nimbo-7' },
    { name: 'no device', devices: [], hash: '#/home' },
  ];
  for (const c of cases) {
    test(`${c.name} lands on ${c.hash}`, async () => {
      const app = await openApp({ devices: c.devices, tallowmere: c.tallowmere, hash: '#/about' });
      try {
        await waitForHash(app.page, c.hash);
        assert.deepEqual(app.refusals, []);
      } finally {
        await app.close();
      }
    });
  }

  test('tells the service whose computer this is once connected', async () => {
    const service = await startScriptedService({
      'system.handshake': handshakeAnswer(),
      'devices.list': { devices: [] },
    });
    const context = await browser.newContext();
    try {
      const page = await context.newPage();
      await installScriptedBridge(page, { wsUrl: service.url });
      await page.goto(`${site.origin}/`);
      await waitForHash(page, '#/home');
      const deadline = Date.now() + 5000;
      while (!service.calls.some((c) => c.method === 'host.account.set') && Date.now() < deadline) {
        await new Promise((r) => setTimeout(r, 50));
      }
      const handshake = service.calls.find((c) => c.method === 'system.handshake');
      assert.equal(handshake?.params?.client_kind, 'corvane-ui');
      assert.equal(handshake?.params?.client_version, '1.0.1');
      assert.deepEqual(
        service.calls.filter((c) => c.method === 'host.account.set').map((c) => c.params),
        [{ email: null }],
      );
    } finally {
      await context.close();
      await service.close();
    }
  });
});

describe('window kind from the path', () => {
  test('the widget path gets the transparent widget root, with its outline flag', async () => {
    const app = await openApp({ hash: 'widget/typing-speed?outline' });
    try {
      await app.page.locator('.qm-widget-root').waitFor({ state: 'attached' });
      const seen = await app.page.evaluate(() => ({
        outline: document.querySelector('.qm-widget-root')?.getAttribute('data-outline'),
        html: document.documentElement.style.background,
        body: document.body.style.background,
        boot: document.querySelector('[role="status"][aria-label="Starting Corvane"]') !== null,
      }));
      assert.deepEqual(seen, { outline: 'true', html: 'transparent', body: 'transparent', boot: false });
    } finally {
      await app.close();
    }
  });

  test('a main window whose route names the widget is still a main window', async () => {
    const app = await openApp({ hash: '#/widget/typing-speed' });
    try {
      await waitForHash(app.page, '#/home');
      await app.page.getByRole('heading', { name: 'Welcome to Corvane.' }).waitFor();
      assert.equal(await app.page.locator('.qm-widget-root').count(), 0);
    } finally {
      await app.close();
    }
  });
});

describe('deep links', () => {
  test('the link the program was started with opens its page right after the landing', async () => {
    const app = await openApp({ commands: { 'plugin:deep-link|get_current': ['quillmoor-corvane://typing-test'] } });
    try {
      await waitForHash(app.page, '#/typing-test');
      // pushed over the landing page, not in its place
      await app.page.evaluate(() => window.history.back());
      await waitForHash(app.page, '#/home');
    } finally {
      await app.close();
    }
  });

  test('a link handed over later opens its page', async () => {
    const app = await openApp();
    try {
      await waitForHash(app.page, '#/home');
      await app.page.evaluate(() => window.__emitHostEvent('deep-link://open', ['https://quillmoor.com/', 'QUILLMOOR-CORVANE://Typing-Test/?x=1']));
      await waitForHash(app.page, '#/typing-test');
    } finally {
      await app.close();
    }
  });
});

test('an unknown address shows the not-found page, whose button goes to the devices', async () => {
  const app = await openApp({ devices: [] });
  try {
    await waitForHash(app.page, '#/home');
    await goToHash(app.page, '#/no/such/page');
    const heading = app.page.getByRole('heading', { level: 1 });
    await heading.filter({ hasText: 'Page not found' }).waitFor();
    assert.equal(await app.page.getByText('Corvane has no page at this address.').count(), 1);
    assert.equal(
      await app.page.getByText('The page may have moved. Your devices and settings are where you left them.').count(),
      1,
    );
    await app.page.getByRole('button', { name: 'Go to Devices' }).click();
    // Without a Tallowmere the frame sends the overview on to home.
    await waitForHash(app.page, '#/home');
  } finally {
    await app.close();
  }
});

// Records the theme attribute and the page colour at the first frame, and every later change of
// the attribute, from before the page's own scripts run.
async function recordFirstFrame(page) {
  await page.addInitScript(() => {
    window.__themeChanges = [];
    new MutationObserver(() => {
      window.__themeChanges.push(document.documentElement.getAttribute('data-theme'));
    }).observe(document, { attributes: true, subtree: true, attributeFilter: ['data-theme'] });
    requestAnimationFrame(() => {
      window.__firstFrame = {
        theme: document.documentElement.getAttribute('data-theme'),
        background: getComputedStyle(document.body ?? document.documentElement).backgroundColor,
      };
    });
  });
}

const DARK_BASE = 'rgb(23, 24, 31)';
const LIGHT_BASE = 'rgb(255, 255, 255)';

describe('theme', () => {
  const firstFrames = [
    { stored: 'dark', system: 'light', expected: { theme: 'dark', background: DARK_BASE } },
    { stored: 'light', system: 'dark', expected: { theme: 'light', background: LIGHT_BASE } },
  ];
  for (const c of firstFrames) {
    test(`a stored ${c.stored} theme is on the first frame, on a system that prefers ${c.system}`, async () => {
      const app = await openApp({ colorScheme: c.system, storedTheme: c.stored, before: recordFirstFrame });
      try {
        await waitForHash(app.page, '#/home');
        assert.deepEqual(await app.page.evaluate(() => window.__firstFrame), c.expected);
        const changes = await app.page.evaluate(() => window.__themeChanges);
        assert.ok(changes.every((t) => t === c.stored), `theme flipped: ${JSON.stringify(changes)}`);
      } finally {
        await app.close();
      }
    });
  }

  test('a theme change from the service applies at once and is the first frame of the next load', async () => {
    const app = await openApp({ devices: [], colorScheme: 'light', storedTheme: 'light' });
    try {
      await waitForHash(app.page, '#/home');
      const background = () => app.page.evaluate(() => getComputedStyle(document.body).backgroundColor);
      assert.equal(await background(), LIGHT_BASE);
      // the page follows the document once it has subscribed
      await app.page.waitForFunction(() => window.__CORVANE_HOST__ !== undefined);
      const deadline = Date.now() + 5000;
      while (Date.now() < deadline) {
        const state = await app.service.control('GET', '/state');
        if (state.sessions.some((s) => s.subscriptions.some((x) => x.topic.startsWith('preferences')))) break;
        await new Promise((r) => setTimeout(r, 50));
      }
      await app.service.control('POST', '/documents/preferences', { value: { theme: 'dark' } });
      await app.page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'dark');
      assert.equal(await background(), DARK_BASE);
      assert.equal(await app.page.evaluate(() => localStorage.getItem('corvane:theme')), 'dark');

      await recordFirstFrame(app.page);
      await app.page.reload();
      await app.page.waitForFunction(() => window.__firstFrame !== undefined);
      assert.deepEqual(await app.page.evaluate(() => window.__firstFrame), { theme: 'dark', background: DARK_BASE });
    } finally {
      await app.close();
    }
  });

  test('"system" follows the operating system without a theme attribute', async () => {
    const app = await openApp({ devices: [], colorScheme: 'dark', storedTheme: 'system' });
    try {
      await waitForHash(app.page, '#/home');
      const state = await app.page.evaluate(() => ({
        attr: document.documentElement.getAttribute('data-theme'),
        background: getComputedStyle(document.body).backgroundColor,
      }));
      assert.deepEqual(state, { attr: null, background: DARK_BASE });
    } finally {
      await app.close();
    }
  });
});

describe('home in both themes', () => {
  for (const theme of ['light', 'dark']) {
    test(`home in the ${theme} theme`, async () => {
      const app = await openApp({ devices: [], storedTheme: theme });
      try {
        await waitForHash(app.page, '#/home');
        await app.page.getByRole('heading', { name: 'Welcome to Corvane.' }).waitFor();
        await app.page.evaluate(() => document.fonts.ready);
        await app.page.screenshot({ path: artifactPath(`ui-home-${theme}.png`), fullPage: true });
        assert.deepEqual(app.refusals, []);
      } finally {
        await app.close();
      }
    });
  }
});

describe('accessibility', () => {
  const pages = ['#/home', '#/about'].flatMap((route) => ['light', 'dark'].map((theme) => ({ route, theme })));
  for (const { route, theme } of pages) {
    test(`${route} in the ${theme} theme has no serious accessibility violations`, async () => {
      const app = await openApp({ devices: [], storedTheme: theme });
      try {
        await waitForHash(app.page, '#/home');
        await goToHash(app.page, route);
        await app.page.getByRole('heading', { level: 1 }).first().waitFor();
        await app.page.waitForFunction(() => !document.querySelector('[aria-label="Starting Corvane"]'));
        // The check runs outside the page's script policy, which admits no injected script tag.
        assert.deepEqual(await seriousViolations(app.page), []);
      } finally {
        await app.close();
      }
    });
  }
});

test('the about page shows the shell version and the service', async () => {
  const app = await openApp({ devices: [] });
  try {
    await waitForHash(app.page, '#/home');
    await goToHash(app.page, '#/about');
    await app.page.getByRole('heading', { name: 'Quillmoor Corvane' }).waitFor();
    const rows = await app.page.locator('.qm-about-row').allInnerTexts();
    assert.deepEqual(
      rows.map((r) => r.replace(/\s+/g, ' ').trim()),
      ['VERSION 1.0.1', 'BACKGROUND SERVICE 1.0.1', 'UPDATE CHANNEL release'],
    );
  } finally {
    await app.close();
  }
});

test('console errors and uncaught failures reach the host log, redacted, and as error reports', async () => {
  const app = await openApp();
  try {
    await waitForHash(app.page, '#/home');
    await app.page.evaluate(() => {
      console.error('fetch failed', 'https://quillmoor.com/api?token=abc', 'for jo@example.com');
      setTimeout(() => {
        throw new TypeError('late failure');
      }, 0);
    });
    await app.page.waitForFunction(() => window.__hostCalls.some((c) => c.command === 'report_ui_error'));
    const calls = await app.page.evaluate(() =>
      window.__hostCalls.filter((c) => c.command === 'ui_console_log' || c.command === 'report_ui_error'),
    );
    assert.deepEqual(
      calls.find((c) => c.command === 'ui_console_log' && c.args.message.startsWith('fetch failed')),
      { command: 'ui_console_log', args: { level: 'error', message: 'fetch failed https://quillmoor.com/api?<redacted> for <email>' } },
    );
    const uncaught = calls.find((c) => c.command === 'ui_console_log' && c.args.message.startsWith('uncaught: '));
    assert.match(uncaught.args.message, /^uncaught: TypeError: late failure/);
    const report = calls.find((c) => c.command === 'report_ui_error').args.report;
    assert.deepEqual([report.kind, report.message, report.mechanism], ['TypeError', 'late failure', 'onerror']);
  } finally {
    await app.close();
  }
});

describe('setting up the Tallowmere again from the about page', () => {
  test('opens setup in place, and skipping it records setup as complete', async () => {
    const app = await openApp({ tallowmere: true });
    try {
      await waitForHash(app.page, '#/overview');
      await app.page.evaluate(() => {
        window.location.hash = '#/about';
        window.__samePageLoad = true;
      });
      await app.page.getByRole('button', { name: 'Set up Tallowmere again…' }).click();
      await app.page.getByTestId('onboarding-wizard').waitFor();
      await app.page.getByRole('button', { name: 'Skip setup' }).click();
      await app.page.getByRole('heading', { name: 'Quillmoor Corvane' }).waitFor();
      const calls = await app.page.evaluate(() => window.__hostCalls.filter((c) => c.command === 'set_onboarding_complete'));
      assert.deepEqual(calls, [
        { command: 'set_onboarding_complete', args: { complete: false } },
        { command: 'set_onboarding_complete', args: { complete: true } },
      ]);
      assert.equal(await app.page.evaluate(() => window.__samePageLoad), true);
    } finally {
      await app.close();
    }
  });

  test('a Tallowmere attached while setup is incomplete opens setup instead of the pages', async () => {
    const app = await openApp({ tallowmere: true, commands: { get_onboarding_complete: false } });
    try {
      await app.page.getByTestId('onboarding-wizard').waitFor();
      await app.page.getByRole('button', { name: 'Skip setup' }).click();
      await waitForHash(app.page, '#/overview');
    } finally {
      await app.close();
    }
  });

  test('says so when setup cannot be restarted', async () => {
    const app = await openApp({ tallowmere: true, commands: { set_onboarding_complete: { reject: 'denied' } } });
    try {
      await waitForHash(app.page, '#/overview');
      await goToHash(app.page, '#/about');
      await app.page.getByRole('button', { name: 'Set up Tallowmere again…' }).click();
      await app.page.getByTestId('toast').getByText('Couldn’t restart setup. Try again.').waitFor();
      const calls = await app.page.evaluate(() => window.__hostCalls.filter((c) => c.command === 'set_onboarding_complete'));
      assert.deepEqual(calls, [{ command: 'set_onboarding_complete', args: { complete: false } }]);
    } finally {
      await app.close();
    }
  });
});

test('pages load on first use and when the pointer rests on a link to them', async () => {
  const app = await openApp();
  const chunks = [];
  app.page.on('request', (r) => {
    const m = /\/assets\/([a-z-]+)-[\w-]+\.js$/.exec(new URL(r.url()).pathname);
    if (m) chunks.push(m[1]);
  });
  try {
    await waitForHash(app.page, '#/home');
    await app.page.getByRole('heading', { name: 'Welcome to Corvane.' }).waitFor();
    assert.ok(!chunks.includes('about-page'), `about loaded early: ${chunks}`);
    await app.page.getByRole('link', { name: 'Add a device →' }).hover();
    await app.page.waitForRequest(/\/assets\/add-device-page-[\w-]+\.js$/, { timeout: 5000 }).catch(() => {});
    assert.ok(chunks.includes('add-device-page'), `hover preloaded nothing: ${chunks}`);
    assert.equal(await app.page.evaluate(() => window.location.hash), '#/home');
  } finally {
    await app.close();
  }
});

test('a page still loading shows the boot screen in its place', async () => {
  const app = await openApp({
    before: (page) =>
      page.route(/\/assets\/about-page-[\w-]+\.js$/, async (route) => {
        await new Promise((r) => setTimeout(r, 600));
        await route.continue();
      }),
  });
  try {
    await waitForHash(app.page, '#/home');
    await app.page.getByRole('heading', { name: 'Welcome to Corvane.' }).waitFor();
    await goToHash(app.page, '#/about');
    await app.page.getByText('Loading screen…').waitFor({ timeout: 500 });
    await app.page.getByRole('heading', { name: 'Quillmoor Corvane' }).waitFor();
    assert.equal(await app.page.getByText('Loading screen…').count(), 0);
  } finally {
    await app.close();
  }
});

test('the keyboard reaches the home links in reading order, with a visible focus ring', async () => {
  const app = await openApp();
  try {
    await waitForHash(app.page, '#/home');
    await app.page.getByRole('heading', { name: 'Welcome to Corvane.' }).waitFor();
    // The header and the device rail come first; the page's own links follow in reading order.
    const focused = [];
    for (let i = 0; i < 40 && focused.length < 2; i++) {
      await app.page.keyboard.press('Tab');
      const seen = await app.page.evaluate(() => {
        const el = document.activeElement;
        if (!el.closest('main')) return null;
        const style = getComputedStyle(el);
        return `${el.textContent} | ${style.outlineStyle} ${style.outlineWidth}`;
      });
      if (seen) focused.push(seen);
    }
    assert.deepEqual(focused, ['Add a device → | solid 2px', 'Sign in → | solid 2px']);
  } finally {
    await app.close();
  }
});

test('F8 takes the keyboard to the toasts, and the list and each toast show the focus ring', async () => {
  const app = await openApp({ tallowmere: true, commands: { set_onboarding_complete: { reject: 'denied' } } });
  try {
    await waitForHash(app.page, '#/overview');
    await goToHash(app.page, '#/about');
    await app.page.getByRole('button', { name: 'Set up Tallowmere again…' }).click();
    await app.page.getByTestId('toast').getByText('Couldn’t restart setup. Try again.').waitFor();
    const focus = () =>
      app.page.evaluate(() => {
        const el = document.activeElement;
        const style = getComputedStyle(el);
        return {
          element: el.className,
          list: el.closest('[role="region"]')?.getAttribute('aria-label') ?? null,
          ring: `${style.outlineStyle} ${style.outlineWidth} ${style.outlineOffset}`,
        };
      });
    await app.page.keyboard.press('F8');
    assert.deepEqual(await focus(), { element: 'toast-viewport', list: 'Notifications (F8)', ring: 'solid 2px 2px' });
    await app.page.keyboard.press('Tab');
    assert.deepEqual(await focus(), { element: 'toast', list: 'Notifications (F8)', ring: 'solid 2px 2px' });
  } finally {
    await app.close();
  }
});

test('with reduced motion the boot dots stand still', async () => {
  const context = await browser.newContext({ reducedMotion: 'reduce' });
  try {
    const page = await context.newPage();
    await page.goto(`${site.origin}/`);
    await page.getByRole('status', { name: 'Starting Corvane' }).waitFor();
    const names = await page.$$eval('.qm-boot-dot', (dots) => dots.map((d) => getComputedStyle(d).animationName));
    assert.deepEqual(names, ['none', 'none', 'none']);
  } finally {
    await context.close();
  }
  const moving = await browser.newContext();
  try {
    const page = await moving.newPage();
    await page.goto(`${site.origin}/`);
    await page.getByRole('status', { name: 'Starting Corvane' }).waitFor();
    const delays = await page.$$eval('.qm-boot-dot', (dots) =>
      dots.map((d) => `${getComputedStyle(d).animationName} ${getComputedStyle(d).animationDelay}`),
    );
    assert.deepEqual(delays, ['qm-boot-dot 0s', 'qm-boot-dot 0.16s', 'qm-boot-dot 0.32s']);
  } finally {
    await moving.close();
  }
});

test('without the shell the page stays on the boot screen looking for the service', async () => {
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    const refusals = watchCsp(page);
    await page.goto(`${site.origin}/`);
    await page.getByText('Looking for the background service…').waitFor();
    assert.equal(await page.getByRole('status', { name: 'Starting Corvane' }).count(), 1);
    assert.deepEqual(refusals, []);
  } finally {
    await context.close();
  }
});
