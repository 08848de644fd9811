// The Tallowmere drawing's legends for the keycap set on the board: Mac caps print Option and
// Command on the Windows, Alt and Alt Gr keys; a custom set shows them only for a Mac host and
// ghosts the printed legends, since we cannot know what is printed on each cap.
import { useEffect, useState, type ReactElement } from 'react';
import { useDaemon } from '../../app/daemon-seam';
import { useKeycapProfile, type KeycapProfile } from './keycap-profile';

export type LegendStyle = 'printed' | 'ghost';

export interface KeycapLegends {
  /** Key id → the element drawn in place of the printed legend. */
  glyphOverrides: Readonly<Record<string, ReactElement | null>>;
  legendStyle: LegendStyle;
}

interface SlotLike {
  active?: unknown;
  state?: unknown;
  os_profile?: unknown;
}

/** The host's operating system as the keyboard's slots know it: the active slot's, else a connected one's. */
export function hostOsOfSlots(slots: readonly SlotLike[]): string | null {
  const known = (s: SlotLike) => typeof s.os_profile === 'string' && s.os_profile !== 'unset';
  const active = slots.find((s) => s.active === true);
  if (active && known(active)) return active.os_profile as string;
  const connected = slots.find((s) => s.state === 'connected' && known(s));
  return connected ? (connected.os_profile as string) : null;
}

/** A legend of one text in the middle of a key. */
export function centredLegend(text: string): ReactElement {
  return (
    <text
      x="50%"
      y="50%"
      textAnchor="middle"
      dominantBaseline="central"
      fontFamily="var(--qm-font-legend)"
      fontWeight="bold"
      fontSize={22.5}
      fill="currentColor"
    >
      {text}
    </text>
  );
}

const MAC_OVERRIDES: Readonly<Record<string, ReactElement>> = {
  'bot-windows': centredLegend('Option'),
  'bot-alt': centredLegend('Command'),
  'bot-altgr': centredLegend('Command'),
};
const NO_OVERRIDES: Readonly<Record<string, ReactElement>> = {};

export function legendsFor(profile: KeycapProfile | null, hostOs: string | null): KeycapLegends {
  if (profile === 'mac') return { glyphOverrides: MAC_OVERRIDES, legendStyle: 'printed' };
  if (profile === 'custom') {
    const macHost = hostOs === 'macos' || hostOs === 'ios';
    return { glyphOverrides: macHost ? MAC_OVERRIDES : NO_OVERRIDES, legendStyle: 'ghost' };
  }
  return { glyphOverrides: NO_OVERRIDES, legendStyle: 'printed' };
}

const slotsOf = (value: unknown): SlotLike[] | null => {
  const slots = value !== null && typeof value === 'object' ? (value as { slots?: unknown }).slots : undefined;
  return Array.isArray(slots) ? (slots as SlotLike[]) : null;
};

/** The host OS from the device's slots, followed while shown; not asked when skipped. */
export function useSlotsHostOs(deviceId: string | null | undefined, skip: boolean): string | null {
  const { apis, connectEpoch } = useDaemon();
  const [found, setFound] = useState<{ deviceId: string; hostOs: string | null } | null>(null);
  useEffect(() => {
    if (skip || !deviceId) return;
    let live = true;
    let eventSeen = false;
    let stop: (() => unknown) | null = null;
    const take = (slots: SlotLike[] | null) => {
      if (live && slots) setFound({ deviceId, hostOs: hostOsOfSlots(slots) });
    };
    apis.slots.subscribe(deviceId, (event: unknown) => {
      if ((event as { device_id?: unknown } | null)?.device_id !== deviceId) return;
      eventSeen = true;
      take(slotsOf(event));
    }).then(
      (s: () => unknown) => {
        if (live) stop = s;
        else void Promise.resolve(s()).catch(() => {});
      },
      () => {},
    );
    apis.slots.list(deviceId).then(
      // An event newer than the question wins over its answer.
      (answer: unknown) => !eventSeen && take(slotsOf(answer)),
      () => {},
    );
    return () => {
      live = false;
      if (stop) void Promise.resolve(stop()).catch(() => {});
    };
  }, [apis, deviceId, skip, connectEpoch]);
  return found !== null && found.deviceId === deviceId ? found.hostOs : null;
}

/** The drawing's legend overrides and style for a Tallowmere, from its keycap profile and its host. */
export function useKeycapLegends(deviceId: string | null | undefined, hostOsOverride?: string | null): KeycapLegends {
  const profile = useKeycapProfile(deviceId);
  const overridden = hostOsOverride !== undefined && hostOsOverride !== null;
  const fromSlots = useSlotsHostOs(deviceId, overridden || profile !== 'custom');
  return legendsFor(profile, overridden ? hostOsOverride : fromSlots);
}
