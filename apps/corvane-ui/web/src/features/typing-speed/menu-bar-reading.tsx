// The main window's part that keeps the menu-bar reading beside the tray icon. Only macOS shows a
// title there, so elsewhere it never sends; on macOS it follows the typing-speed setting
// `menu_bar` and the followed Tallowmere's live reading.
import { useEffect, useMemo, useState } from 'react';
import { useDaemon } from '../../app/daemon-seam';
import { apis, typingSpeedApi } from '../../daemon';
import type { HealthClock } from '../../daemon/health';
import type { TypingSpeedSettings } from '../../daemon/settings-values';
import type { SettingsSource } from '../preferences/settings-store';
import { useTypingSpeedSettings } from '../preferences/use-settings';
import { MenuBarSender, menuBarValue } from './menu-bar-sender';
import type { RateFeeds } from './rate-feed';
import { followedTallowmere } from './typing-speed-texts';
import { useLiveDial } from './use-rate';
import { windowRateFeeds } from './window-rate-feeds';

export interface MenuBarReadingProps {
  hostOs?: () => Promise<unknown>;
  settings?: SettingsSource<TypingSpeedSettings>;
  send?: (wpm: number | null) => Promise<unknown>;
  feeds?: RateFeeds;
  clock?: HealthClock;
}

export function MenuBarReading({
  hostOs = () => apis.diagnostics.hostOs(),
  settings = typingSpeedApi as SettingsSource<TypingSpeedSettings>,
  send = (wpm) => typingSpeedApi.setMenuBarWpm(wpm),
  feeds = windowRateFeeds,
  clock,
}: MenuBarReadingProps) {
  const [os, setOs] = useState<unknown>(null);
  useEffect(() => {
    let live = true;
    hostOs().then(
      (answer) => live && setOs(answer),
      () => {},
    );
    return () => {
      live = false;
    };
    // The host's system does not change while the page lives.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  if (os !== 'macos') return null;
  return <MacMenuBarReading settings={settings} send={send} feeds={feeds} clock={clock} />;
}

function MacMenuBarReading({ settings, send, feeds, clock }: Required<Omit<MenuBarReadingProps, 'hostOs' | 'clock'>> & { clock?: HealthClock }) {
  const speed = useTypingSpeedSettings(settings);
  const [sender, setSender] = useState<MenuBarSender | null>(null);
  useEffect(() => {
    const made = new MenuBarSender(send, clock);
    setSender(made);
    return () => made.close();
    // One sender for the shell's life: its teardown clears the reading once.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const active = speed.status === 'ready' && speed.settings?.menu_bar === true;
  if (!sender) return null;
  return active ? <LiveValue sender={sender} feeds={feeds} /> : <NoValue sender={sender} />;
}

function NoValue({ sender }: { sender: MenuBarSender }) {
  useEffect(() => sender.update(null), [sender]);
  return null;
}

function LiveValue({ sender, feeds }: { sender: MenuBarSender; feeds: RateFeeds }) {
  const { devices, activeDeviceId, connectEpoch } = useDaemon();
  const device = useMemo(() => followedTallowmere(devices, activeDeviceId), [devices, activeDeviceId]);
  const { wpm } = useLiveDial(device, feeds, connectEpoch);
  const value = menuBarValue(wpm);
  useEffect(() => sender.update(value), [sender, value]);
  useEffect(() => () => sender.update(null), [sender]);
  return null;
}
