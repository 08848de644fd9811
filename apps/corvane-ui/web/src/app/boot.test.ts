import { afterEach, describe, expect, it, vi } from 'vitest';
import { installBridge, type HostBridge } from '../host/bridge';
import { bootDetail, landingPath } from './boot-status';
import type { DaemonStatus, DeviceRecord } from './daemon-seam';
import { cloudCodeOfDeviceFamily, deviceFamilyOfCloudCode, familyInfo, normaliseCloudCode } from './families';
import { isMenuPage } from './menu-pages';
import {
  validateConnectionsSearch,
  validateCustomKeymapsSearch,
  validateKeymapSearch,
  validateMacrosSearch,
  validateOnboardingHarnessSearch,
  validateSignInSearch,
} from './search';
import { appVersion, forgetShellAnswers, internalBuild, isOutlineWidget, openExternal, taggedExternalUrl, windowKind } from './shell-env';

function scriptedBridge(answers: Record<string, () => Promise<unknown>>): HostBridge & { calls: [string, unknown][] } {
  const calls: [string, unknown][] = [];
  return {
    windowLabel: 'main',
    calls,
    invoke: async <T,>(command: string, args?: Record<string, unknown>) => {
      calls.push([command, args ?? null]);
      const answer = answers[command];
      return (answer ? await answer() : null) as T;
    },
    listen: async () => () => {},
  };
}

afterEach(() => {
  installBridge(null);
  forgetShellAnswers();
  vi.restoreAllMocks();
});

describe('search validation drops what does not fit', () => {
  it.each([
    [validateConnectionsSearch, { slot: 2 }, { slot: 2 }],
    [validateConnectionsSearch, { slot: 0 }, { slot: 0 }],
    [validateConnectionsSearch, { slot: '3' }, { slot: 3 }],
    [validateConnectionsSearch, { slot: -1 }, {}],
    [validateConnectionsSearch, { slot: 1.5 }, {}],
    [validateConnectionsSearch, { slot: 'two' }, {}],
    [validateConnectionsSearch, { other: 'x' }, {}],
    [validateCustomKeymapsSearch, { key: 1 }, { key: 1 }],
    [validateCustomKeymapsSearch, { key: 0 }, {}],
    [validateCustomKeymapsSearch, { key: '12' }, { key: 12 }],
    [validateKeymapSearch, { key: 'KC_A', layer: '' }, { key: 'KC_A' }],
    [validateKeymapSearch, { key: '', layer: 2 }, { layer: '2' }],
    [validateKeymapSearch, { key: true }, {}],
    [validateMacrosSearch, { macro: 'm-1' }, { macro: 'm-1' }],
    [validateMacrosSearch, { macro: '' }, {}],
    [validateSignInSearch, { mode: 'password' }, { mode: 'password' }],
    [validateSignInSearch, { mode: 'browser' }, {}],
    [validateOnboardingHarnessSearch, { os: 'windows' }, { os: 'windows' }],
    [validateOnboardingHarnessSearch, { os: '' }, { os: '' }],
    [validateOnboardingHarnessSearch, {}, {}],
  ] as const)('%#: %j → %j', (validate, search, kept) => {
    expect(validate(search as Record<string, unknown>)).toEqual(kept);
  });
});

const device = (device_id: string, family: string): DeviceRecord => ({ device_id, family });

describe('landing', () => {
  it.each([
    [[device('n1', 'nimbo'), device('t1', 'tallowmere')], '/overview'],
    [[device('n1', 'nimbo'), device('m1', 'marrowin')], '/device-live/n1'],
    [[device('usb 1/2', 'nimbo')], '/device-live/usb%201%2F2'],
    [[], '/home'],
  ])('%j lands on %s', (devices, path) => {
    expect(landingPath(devices)).toBe(path);
  });

  it.each<[DaemonStatus | null, boolean, string]>([
    [null, false, 'Starting up…'],
    [{ kind: 'connected', daemon_version: '1.0.1', channel: null, transport: 'ws', build_id: null }, true, 'Ready'],
    [{ kind: 'connected', daemon_version: '1.0.1', channel: null, transport: 'ws', build_id: null }, false, 'Connected. Loading devices…'],
    [{ kind: 'incompatible-version', client_version: '1.0.1', supported_min: '2.0.0', supported_max: '2.1.0', daemon_version: null }, false, 'Restarting the background service…'],
    [{ kind: 'disconnected', reason: 'Finishing update — restarting the background service…' }, false, 'Finishing update — restarting the background service…'],
    [{ kind: 'disconnected', reason: 'starting' }, false, 'Looking for the background service…'],
    [{ kind: 'disconnected', reason: 'daemon not running' }, false, 'Looking for the background service…'],
    [{ kind: 'disconnected', reason: 'connection lost' }, false, 'Connecting to the background service…'],
    [{ kind: 'disconnected', reason: 'handshake failed: nope' }, false, 'Connecting to the background service…'],
  ])('status %j (devices loaded %s) reads %s', (status, loaded, detail) => {
    expect(bootDetail(status, loaded)).toBe(detail);
  });
});

describe('window kind', () => {
  it.each([
    ['/widget/typing-speed', 'widget'],
    ['/kiosk/', 'kiosk'],
    ['/', 'main'],
    ['/index.html', 'main'],
    ['/widget', 'main'],
  ] as const)('%s is a %s window', (path, kind) => {
    expect(windowKind(path)).toBe(kind);
  });

  it.each([
    ['?outline', true],
    ['?outline=1&x=2', true],
    ['?x=outline', false],
    ['', false],
  ])('query %j asks for the outline: %s', (query, outline) => {
    expect(isOutlineWidget(query)).toBe(outline);
  });
});

describe('families', () => {
  it.each([
    [' Nimbo-2 ', 'nimbo'],
    ['MARROWIN_X', 'marrowin'],
    ['quillmoor-deck', 'quillmoor'],
    ['smart-hearthdeck', 'quillmoor'],
    ['Dartling', 'dartling'],
  ])('cloud code %j normalises to %s', (code, normal) => {
    expect(normaliseCloudCode(code)).toBe(normal);
  });

  it.each([
    ['smart-hearthdeck', 'quillmoor'],
    ['marrowin', 'marrowin'],
    ['nimbo', 'nimbo'],
    ['tallowmere', null],
    ['toString', null],
  ])('device family %s has cloud code %s', (family, code) => {
    expect(cloudCodeOfDeviceFamily(family)).toBe(code);
  });

  it.each([
    ['tallowmere', 'tallowmere'],
    ['quillmoor', 'smart-hearthdeck'],
    ['smart-hearthdeck', 'smart-hearthdeck'],
    [' Nimbo-2 ', 'nimbo'],
    ['Quillmoor_Deck', 'smart-hearthdeck'],
    [' TALLOWMERE', 'tallowmere'],
    ['dartling', null],
    ['constructor', null],
  ])('cloud code %s has device family %s', (code, family) => {
    expect(deviceFamilyOfCloudCode(code)).toBe(family);
  });

  it('looks a device family up through its cloud code', () => {
    expect(familyInfo('smart-hearthdeck')?.label).toBe('Hearthdeck');
    expect(familyInfo('sendrel')?.glyph).toBe(familyInfo('quillmoor')?.glyph);
    expect(familyInfo('tallowmere')).toBeNull();
    expect(familyInfo(' Marrowin-Pro ')?.code).toBe('marrowin');
    expect(familyInfo('SENDREL')?.label).toBe('Sendrel');
    expect(familyInfo('kestrel')).toBeNull();
  });

  it.each([
    ['/about', true],
    ['/typing-test/results', true],
    ['/home', false],
  ])('%s is a menu page: %s', (path, menu) => {
    expect(isMenuPage(path)).toBe(menu);
  });
});

describe('external links', () => {
  it.each([
    ['https://quillmoor.com/guide', 'https://quillmoor.com/guide?utm_source=quillmoor-corvane&utm_medium=app'],
    ['https://www.quillmoor.com/?a=1', 'https://www.quillmoor.com/?a=1&utm_source=quillmoor-corvane&utm_medium=app'],
    ['https://SUPPORT.quillmoor.com/x?utm_source=mail', 'https://support.quillmoor.com/x?utm_source=mail&utm_medium=app'],
    ['https://quillmoor.com/?utm_source=a&utm_medium=b', 'https://quillmoor.com/?utm_source=a&utm_medium=b'],
    ['https://shop.quillmoor.com/', 'https://shop.quillmoor.com/'],
    ['https://quillmoor.com.example.org/', 'https://quillmoor.com.example.org/'],
    ['mailto:help@quillmoor.com', 'mailto:help@quillmoor.com'],
    ['not a url', 'not a url'],
  ])('%s opens as %s', (url, opened) => {
    expect(taggedExternalUrl(url)).toBe(opened);
  });

  it('uses the shell opener, and a new window without opener when the opener fails or there is no shell', async () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    const bridge = scriptedBridge({});
    installBridge(bridge);
    await openExternal('https://quillmoor.com/');
    expect(bridge.calls).toEqual([['plugin:opener|open_url', { url: 'https://quillmoor.com/?utm_source=quillmoor-corvane&utm_medium=app' }]]);
    expect(open).not.toHaveBeenCalled();

    installBridge(scriptedBridge({ 'plugin:opener|open_url': () => Promise.reject('not allowed') }));
    await openExternal('https://example.org/');
    installBridge(null);
    await openExternal('https://example.org/b');
    expect(open.mock.calls).toEqual([
      ['https://example.org/', '_blank', 'noopener,noreferrer'],
      ['https://example.org/b', '_blank', 'noopener,noreferrer'],
    ]);
  });
});

describe('shell answers', () => {
  it('asks internal_build once per page load and answers false on errors or in a preview', async () => {
    expect(await internalBuild()).toBe(false);
    forgetShellAnswers();
    const bridge = scriptedBridge({ internal_build: async () => true });
    installBridge(bridge);
    expect(await Promise.all([internalBuild(), internalBuild()])).toEqual([true, true]);
    expect(bridge.calls).toEqual([['internal_build', null]]);
    forgetShellAnswers();
    installBridge(scriptedBridge({ internal_build: () => Promise.reject('boom') }));
    expect(await internalBuild()).toBe(false);
  });

  it('answers the app version, or null in a preview', async () => {
    expect(await appVersion()).toBeNull();
    forgetShellAnswers();
    installBridge(scriptedBridge({ 'plugin:app|version': async () => '1.0.1' }));
    expect(await appVersion()).toBe('1.0.1');
  });
});
