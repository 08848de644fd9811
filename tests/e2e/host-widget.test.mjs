// The typing-speed widget window under Xvfb with openbox and a private session bus, driven by
// the service stand-in's documents: it opens as an undecorated, always-on-top, sticky window
// without a taskbar button; a window-manager close hides it and the host switches the preference
// off at the service; the next document shows the same window again; a drag on its page moves
// it; the tray item toggles it through the service; a known Tallowmere gives the device menu and
// shortcuts; a dark document sets the windows' dark preference.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { artifactPath } from './lib/browser.mjs';
import {
  bin, eventually, geometry, netWmState, privateProfile, screenshot, startDisplay, startProcess, startSessionBus, startTrayHost, windowsNamed, x,
} from './lib/desktop.mjs';

const WIDGET = 'Typing speed';
let display;
let profile;
let bus;
let service;
let trayHost;
let env;
let control;

async function controlCall(method, route, body) {
  const response = await fetch(`http://127.0.0.1:${control}${route}`, { method, body: body ? JSON.stringify(body) : undefined });
  return response.json();
}

const preferencesSets = async () => (await controlCall('GET', '/calls')).calls.filter((c) => c.method === 'preferences.set');
const report = (window) => (l) => l.startsWith('{"') && JSON.parse(l).window === window;
/** A line of `host` that comes after the first `seen` ones. */
const lineAfter = (host, seen, match) => eventually(() => host.lines.slice(seen).find(match), { what: 'a line from the host' });
/** Alt+F4 through the window manager, pressed only while the widget has the focus. */
async function closeThroughWindowManager(id) {
  await eventually(async () => {
    await x(display.display, 'xdotool', 'windowactivate', '--sync', id);
    if ((await x(display.display, 'xdotool', 'getactivewindow')) !== id) return false;
    await x(display.display, 'xdotool', 'key', 'alt+F4');
    return eventually(async () => !(await widgetShown()), { ms: 2000, what: 'the widget to hide' });
  }, { what: 'a close through the window manager' });
}

const widgetShown = async () => (await windowsNamed(display.display, WIDGET)).length === 1;

before(async () => {
  display = await startDisplay();
  profile = privateProfile();
  bus = await startSessionBus();
  env = { ...profile.env, DISPLAY: display.display, DBUS_SESSION_BUS_ADDRESS: bus.address };
  service = startProcess(bin('quillmoor-corvaned'), ['--no-device', '--control-port', '0'], env);
  control = JSON.parse(await service.line((l) => l.startsWith('{'))).control_port;
  trayHost = startTrayHost(env);
  await trayHost.line((l) => l === 'ready');
});

after(async () => {
  trayHost?.child.kill('SIGTERM');
  await service?.stop();
  bus?.child.kill('SIGTERM');
  await display?.stop();
  await profile?.remove();
});

test('the widget follows the service documents, and the host writes its own changes back', async () => {
  const host = startProcess(bin('corvane-probe'), [], env);
  try {
    await host.line((l) => report('main'), 30000).catch((error) => {
      throw new Error(`${error.message}\n${host.lines.join('\n')}\n${host.errors.join('\n')}`);
    });
    await trayHost.line((l) => l.startsWith('registered org.kde.StatusNotifierItem-'));
    await eventually(() => host.errors.find((l) => l.includes("following the daemon's preferences and known devices")),
      { what: 'the follower to subscribe' });
    const [follower] = (await controlCall('GET', '/calls')).calls
      .filter((c) => c.method === 'preferences.subscribe' && c.transport === 'uds').map((c) => c.connection);
    assert.ok(follower, 'the follower subscribes over the Unix socket');

    await controlCall('POST', '/documents/preferences', { value: { typing_speed: { widget: true } } });
    const [id] = await eventually(() => windowsNamed(display.display, WIDGET).then((ids) => ids.length === 1 && ids),
      { what: 'the widget window' });
    const state = await netWmState(display.display, id);
    for (const flag of ['_NET_WM_STATE_ABOVE', '_NET_WM_STATE_SKIP_TASKBAR']) assert.ok(state.includes(flag), `${flag} in ${state}`);
    // The window asks for _NET_WM_STATE_STICKY; openbox records a sticky window as one on every desktop.
    assert.equal(await x(display.display, 'xprop', '-id', id, '_NET_WM_DESKTOP'), '_NET_WM_DESKTOP(CARDINAL) = 4294967295');
    const size = await geometry(display.display, id);
    assert.deepEqual([size.width, size.height], [268, 244]);
    // No decorations, and only moving and closing offered (flags: functions and decorations;
    // functions: move and close; decorations: none). Openbox keeps its minimize action whatever
    // the hint says; maximizing a window of fixed size it does not offer.
    assert.equal(await x(display.display, 'xprop', '-id', id, '_MOTIF_WM_HINTS'),
      '_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x24, 0x0, 0x0, 0x0');
    assert.match(await x(display.display, 'xprop', '-id', id, '_NET_FRAME_EXTENTS'), /= 0, 0, 0, 0$/);
    const actions = await x(display.display, 'xprop', '-id', id, '_NET_WM_ALLOWED_ACTIONS');
    assert.ok(!actions.includes('_NET_WM_ACTION_MAXIMIZE_HORZ') && !actions.includes('_NET_WM_ACTION_RESIZE'), actions);
    await host.line(report('typing-speed-widget'), 20000);
    await screenshot(display.display, artifactPath('host-widget-window.png'));

    // A close through the window manager hides it and switches the preference off at the service.
    await controlCall('DELETE', '/calls');
    await closeThroughWindowManager(id);
    const [off] = await eventually(preferencesSets, { what: 'the write-back' });
    assert.deepEqual({ connection: off.connection, params: off.params },
      { connection: follower, params: { typing_speed: { widget: false } } });
    assert.equal(host.child.exitCode, null);

    // The next document that wants it shows the same window.
    await controlCall('POST', '/documents/preferences', { value: { typing_speed: { widget: true } } });
    await eventually(widgetShown, { what: 'the widget to come back' });
    assert.deepEqual(await windowsNamed(display.display, WIDGET), [id]);

    // A press and drag on the page moves the window.
    const before = await geometry(display.display, id);
    await x(display.display, 'xdotool', 'mousemove', '--sync', String(before.x + 130), String(before.y + 120));
    await x(display.display, 'xdotool', 'mousedown', '1');
    // The page hands the press to the window manager a moment later: keep moving until it has.
    let moved;
    for (let step = 1; step <= 200 && !moved; step++) {
      await x(display.display, 'xdotool', 'mousemove', '--sync', String(before.x + 130 + (step % 20) * 5 + 10), String(before.y + 120 + (step % 20) * 3 + 6));
      const now = await geometry(display.display, id);
      if (now.x !== before.x || now.y !== before.y) moved = now;
    }
    await x(display.display, 'xdotool', 'mouseup', '1');
    assert.ok(moved, 'the widget moves with the pointer');
    assert.ok(moved.x > before.x && moved.y > before.y, `moved from ${JSON.stringify(before)} to ${JSON.stringify(moved)}`);

    // A Tallowmere becomes known: the device items and the device shortcuts.
    assert.ok(!host.errors.some((l) => l.includes('action="timer.toggle"')), 'no timer shortcut before');
    await controlCall('POST', '/documents/known-devices', { value: { tallowmere: true } });
    await eventually(async () => (await trayHost.send('menu', 'menu ')).split('|').length === 10,
      { what: 'the ten-item menu' });
    await eventually(() => host.errors.find((l) => l.includes('global hotkey registered action="timer.toggle"')),
      { what: 'the timer shortcut' }).catch((e) => { throw new Error(e.message + host.errors.join('\n')); });
    await x(display.display, 'xdotool', 'key', 'ctrl+alt+t');
    await eventually(() => host.errors.find((l) => l.includes('global hotkey pressed action="timer.toggle"')),
      { what: 'a press of the timer shortcut' });

    // The tray's widget item (one of the device items) asks the service for the opposite of the
    // latest document; the window follows.
    await controlCall('DELETE', '/calls');
    assert.equal(await trayHost.send('click Typing speed widget', 'ok'), 'ok click Typing speed widget');
    await eventually(async () => !(await widgetShown()), { what: 'the tray item to hide the widget' });
    assert.deepEqual((await preferencesSets()).map((c) => [c.connection, c.params]),
      [[follower, { typing_speed: { widget: false } }]]);

    let seen = host.lines.length;
    await controlCall('POST', '/documents/preferences', { value: { theme: 'dark' } });
    await lineAfter(host, seen, (l) => l === 'gtk-application-prefer-dark-theme true');
    seen = host.lines.length;
    await controlCall('POST', '/documents/preferences', { value: { theme: 'light' } });
    await lineAfter(host, seen, (l) => l === 'gtk-application-prefer-dark-theme false');

    assert.equal(await trayHost.send('click Quit', 'ok'), 'ok click Quit');
    assert.deepEqual(await host.exited, { code: 0, signal: null });
  } finally {
    await host.stop();
  }
});
