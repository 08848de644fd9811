import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ThemeProvider } from '../../kit';
import { CommandGates, makeInvokeCommand, makeListenHostEvent, makeSubscribeTopic } from '../../daemon/adapters';
import { createApis } from '../../daemon/apis';
import { scriptedPort } from '../../daemon/test-port';
import type { TelemetrySettings, TypingSpeedSettings, TypingTestSettings } from '../../daemon/settings-values';
import { PreferencesPage, type PreferencesPageProps } from './preferences-page';
import type { SettingsSource } from './settings-store';
import type { HotkeyStatus, ShortcutClient } from './shortcut-editor';

function source<T>(value: T, fail = false): SettingsSource<T> & { patch: ReturnType<typeof vi.fn> } {
  return {
    get: vi.fn(async () => (fail ? Promise.reject(new Error('closed')) : value)),
    set: vi.fn(async () => null),
    patch: vi.fn(async () => null),
  };
}

const status = (id: string, accelerator: string, extra: Partial<HotkeyStatus> = {}): HotkeyStatus => ({
  id,
  label: `Action ${id}`,
  accelerator,
  defaultAccelerator: accelerator,
  registered: accelerator !== '',
  error: null,
  withheld: false,
  ...extra,
});

function shortcutClient(list: HotkeyStatus[]) {
  let emit: ((s: unknown) => void) | null = null;
  const client = {
    get: vi.fn(async () => list),
    set: vi.fn(async () => list),
    reset: vi.fn(async () => list),
    subscribe: vi.fn(async (handler: (s: unknown) => void) => {
      emit = handler;
      return () => {};
    }),
  } satisfies ShortcutClient;
  return { client, emit: (s: unknown) => emit?.(s) };
}

async function mount(props: Partial<PreferencesPageProps> = {}) {
  const all: PreferencesPageProps = {
    typingTest: source<TypingTestSettings>({ duration_s: 60, history: [], chime: false }),
    typingSpeed: source<TypingSpeedSettings>({ widget: false, menu_bar: true }),
    telemetry: { ...source<TelemetrySettings>({ crash_reports: false, usage_telemetry: false }), disclosure: async () => ['Stack trace', 'OS version'] },
    updates: { get: async () => ({ channel: 'beta', notify_before_install: true }), setChannel: vi.fn(async () => null), setNotifyBeforeInstall: vi.fn(async () => null) },
    shortcuts: shortcutClient([status('open-window', 'CmdOrCtrl+Shift+KeyC')]).client,
    menuBarAvailable: false,
    tallowmereKnown: true,
    ...props,
  };
  render(
    <ThemeProvider initialPreference="light">
      <PreferencesPage {...all} />
    </ThemeProvider>,
  );
  await act(async () => {});
  return all;
}

afterEach(cleanup);

describe('preferences page', () => {
  it.each([
    [true, 'Light, dark, or match the system. The typing-speed dial uses a black face in dark mode.', true],
    [null, 'Light, dark, or match the system.', false],
    [false, 'Light, dark, or match the system.', false],
  ])('with tallowmereKnown %s the caption reads %j and typing speed is shown: %s', async (known, caption, shown) => {
    await mount({ tallowmereKnown: known });
    expect(screen.getByText(caption)).toBeTruthy();
    expect(screen.queryByRole('region', { name: 'TYPING SPEED' }) !== null).toBe(shown);
  });

  it('plays the chime once when switched on and not when switched off', async () => {
    const onChime = vi.fn();
    const typingTest = source<TypingTestSettings>({ duration_s: 60, history: [], chime: false });
    await mount({ onChime, typingTest });
    await act(async () => fireEvent.click(screen.getByTestId('typing-test-chime')));
    await act(async () => fireEvent.click(screen.getByTestId('typing-test-chime')));
    expect(onChime).toHaveBeenCalledTimes(1);
    expect(typingTest.patch.mock.calls).toEqual([[{ chime: true }], [{ chime: false }]]);
  });

  it('shows a section’s failure text and recovers by Retry, leaving the other sections alone', async () => {
    let fail = true;
    const typingSpeed: SettingsSource<TypingSpeedSettings> = {
      get: async () => (fail ? Promise.reject(new Error('closed')) : { widget: true, menu_bar: true }),
      set: async () => null,
    };
    await mount({ typingSpeed });
    const section = screen.getByRole('region', { name: 'TYPING SPEED' });
    expect(section.textContent).toContain('Couldn’t read your typing-speed settings.');
    expect(screen.getByTestId('typing-test-chime')).toBeTruthy();
    fail = false;
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Retry' })));
    expect(screen.getByTestId('typing-speed-widget').getAttribute('aria-checked')).toBe('true');
  });

  it('lists the crash-report disclosure and reads the update settings', async () => {
    await mount();
    expect(screen.getByText('What a crash report contains:')).toBeTruthy();
    expect(screen.getAllByRole('listitem').map((li) => li.textContent)).toContain('OS version');
    expect(screen.getByTestId('update-channel-beta').getAttribute('aria-checked')).toBe('true');
    expect(screen.getByTestId('updates-ask-before-install').getAttribute('aria-checked')).toBe('true');
  });
});

describe('shortcut editor', () => {
  it('captures a combination before anything else sees it, ignores a bare letter and clears with Backspace', async () => {
    const { client } = shortcutClient([status('open-window', 'CmdOrCtrl+Shift+KeyC'), status('dnd', '', { withheld: true })]);
    await mount({ shortcuts: client });
    expect(screen.getByLabelText('Action open-window shortcut').textContent).toBe('Ctrl+Shift+C');
    expect(screen.queryByText('Action dnd')).toBeNull();
    expect(screen.getByText('Defaults: Ctrl+Shift+C')).toBeTruthy();
    const seenByPage = vi.fn();
    window.addEventListener('keydown', seenByPage);
    fireEvent.click(screen.getByRole('button', { name: 'Change' }));
    expect(screen.getByLabelText('Action open-window shortcut').textContent).toBe('Press keys…');
    fireEvent.keyDown(window, { key: 't', code: 'KeyT' });
    expect(client.set).not.toHaveBeenCalled();
    await act(async () => fireEvent.keyDown(window, { key: 'T', code: 'KeyT', ctrlKey: true, shiftKey: true }));
    fireEvent.click(screen.getByRole('button', { name: 'Change' }));
    await act(async () => fireEvent.keyDown(window, { key: 'Backspace', code: 'Backspace' }));
    expect(client.set.mock.calls).toEqual([
      ['open-window', 'Ctrl+Shift+KeyT'],
      ['open-window', ''],
    ]);
    expect(seenByPage).not.toHaveBeenCalled();
    window.removeEventListener('keydown', seenByPage);
  });

  it('keeps a status event that arrived before the list was answered, and shows a refusal with Dismiss', async () => {
    let answer!: (list: HotkeyStatus[]) => void;
    const { client, emit } = shortcutClient([]);
    client.get.mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    client.set.mockImplementation(async () => Promise.reject(new Error('')));
    await mount({ shortcuts: client });
    expect(screen.getByTestId('shortcuts-loading')).toBeTruthy();
    act(() => emit([status('open-window', 'Alt+KeyO', { error: 'This shortcut is already assigned to another Corvane action.' })]));
    await act(async () => answer([status('open-window', 'Alt+KeyX')]));
    expect(screen.getByLabelText('Action open-window shortcut').textContent).toBe('Alt+O');
    expect(screen.getByText('This shortcut is already assigned to another Corvane action.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Change' }));
    await act(async () => fireEvent.keyDown(window, { key: 'F5', code: 'F5' }));
    expect(screen.getByText('Couldn’t save the shortcut.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByText('Couldn’t save the shortcut.')).toBeNull();
  });

  it('shows the preview notice when the host has no shortcuts', async () => {
    const { client } = shortcutClient([]);
    client.get.mockImplementation(async () => Promise.reject(new Error('host command hotkeys_get is not available')));
    await mount({ shortcuts: client });
    expect(screen.getByText('Not available in the browser preview.')).toBeTruthy();
  });
});

describe('preferences page in the browser preview', () => {
  it('reads and writes each settings group as one local-storage key and has no shortcuts', async () => {
    const stored = new Map<string, string>([['typing-test:settings', '{"duration_s":180,"history":[],"chime":false}']]);
    const service = scriptedPort(async () => Promise.reject(new Error('no service in the preview')));
    const host = {
      invoke: async (command: string) => Promise.reject(new Error(`host command ${command} is not available outside the desktop shell`)),
      listen: async () => () => {},
      isShell: () => false,
    };
    const layer = createApis({
      invoke: makeInvokeCommand(service.port, new CommandGates()),
      subscribe: makeSubscribeTopic(service.port),
      client: service.port,
      host,
      listenHostEvent: makeListenHostEvent(host.listen),
      onDaemonStatus: () => () => {},
      storage: { getItem: (k) => stored.get(k) ?? null, setItem: (k, v) => void stored.set(k, v) },
    });
    await mount({
      typingTest: layer.typingTestSettingsApi,
      typingSpeed: layer.typingSpeedApi,
      telemetry: layer.apis.telemetry,
      shortcuts: layer.hotkeysApi,
      onChime: () => {},
    });
    expect(screen.getByTestId('typing-test-chime').getAttribute('aria-checked')).toBe('false');
    expect(screen.getByText('Not available in the browser preview.')).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByTestId('typing-test-chime')));
    await act(async () => fireEvent.click(screen.getByTestId('typing-speed-widget')));
    expect(stored.get('typing-test:settings')).toBe('{"duration_s":180,"history":[],"chime":true}');
    expect(stored.get('typing-speed:settings')).toBe('{"widget":true,"menu_bar":true}');
  });
});
