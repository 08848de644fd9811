// The side rail: the writing card, the user's devices with the navigation of each, devices too old
// to connect, the account's other families and the way to add a device.
import { useNavigate, useRouterState } from '@tanstack/react-router';
import { useEffect, useState } from 'react';
import { useDaemon, type DeviceRecord } from '../../app/daemon-seam';
import { FamilyGlyphIcon } from '../../app/family-glyph';
import { outdatedDevice } from '../../app/outdated-devices';
import { Alert, Button, icons } from '../../kit';
import { CardNavList, DeviceCard } from './device-card';
import { RailTypingSpeedPanel, RailWritingCard, useAccountFamilies, useKeymapsFeatureOpen, type PresenceState } from './frame-slots';
import {
  activeSubItem,
  cardStatus,
  deviceSubItems,
  otherDeviceName,
  statusColours,
  type CardStatus,
} from './rail-rules';
import { isTallowmerePath, tallowmereNavItems } from './shell-rules';
import { TallowmereGlyph } from './tallowmere-glyph';
import './device-rail.css';

const line = (s: CardStatus) => ({ colour: statusColours[s.kind], label: s.label, hollow: s.hollow });

const presenceLine: Record<PresenceState, { colour: string; label: string }> = {
  loading: { colour: statusColours.searching, label: 'Checking status…' },
  failed: { colour: statusColours.absent, label: 'Status unavailable' },
  online: { colour: statusColours.connected, label: 'Online' },
  offline: { colour: statusColours.absent, label: 'Offline' },
};

/**
 * Whether the service reports a firmware update for the active Tallowmere. Asked again when the
 * device, its firmware or the data state changes; a failure or any change clears it.
 */
function useFirmwareUpdateAvailable(device: DeviceRecord | null, live: boolean): boolean {
  const { apis } = useDaemon();
  const [available, setAvailable] = useState(false);
  const id = device?.device_id ?? null;
  const version = device?.firmware_version ?? null;
  useEffect(() => {
    setAvailable(false);
    if (id === null || !live) return;
    let current = true;
    (apis.firmware.checkForUpdate as (deviceId: string) => Promise<unknown>)(id).then(
      (answer) => {
        if (current) setAvailable((answer as { update_available?: unknown } | null)?.update_available === true);
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [apis, id, version, live]);
  return available;
}

export function DeviceRail({ activeLabel }: { activeLabel: string | null }) {
  const daemon = useDaemon();
  const keymapsOpen = useKeymapsFeatureOpen();
  const navigate = useNavigate();
  const path = useRouterState({ select: (s) => s.location.pathname });
  const families = useAccountFamilies();
  const live = daemon.dataFreshness === 'live';
  const connected = daemon.status?.kind === 'connected';
  const open = (to: string) => void navigate({ to });

  const tallowmeres = daemon.devices.filter((d) => d.family === 'tallowmere');
  const others = daemon.devices.filter((d) => d.family !== 'tallowmere');
  const activeTallowmere = tallowmeres.find((d) => d.device_id === daemon.activeDeviceId) ?? null;
  const updateAvailable = useFirmwareUpdateAvailable(activeTallowmere, live);
  const onTallowmerePage = isTallowmerePath(path);

  const cards: (DeviceRecord | null)[] = tallowmeres.length > 0 ? tallowmeres : daemon.tallowmereKnown ? [null] : [];
  const navItems = activeTallowmere ? tallowmereNavItems : tallowmereNavItems.filter((i) => !i.needsTallowmere);
  const listShown = (device: DeviceRecord | null) =>
    onTallowmerePage && (device === null || device === activeTallowmere) && (live || others.length === 0);
  const tallowmereListShown = cards.some(listShown);

  const tallowmereCard = (device: DeviceRecord | null) => {
    const isActive = device === null || device === activeTallowmere;
    const updating = device !== null && daemon.updatingDeviceIds.has(device.device_id);
    const click = () => {
      // "The active one" is the card that was active before this click.
      if (device) daemon.setActiveDeviceId(device.device_id);
      if (!onTallowmerePage || isActive) open(navItems[0]!.path);
    };
    return (
      <DeviceCard
        key={device?.device_id ?? 'placeholder'}
        current={onTallowmerePage && isActive}
        online={device !== null && live}
        glyph={<TallowmereGlyph size={26} />}
        name={device?.display_name || 'Tallowmere'}
        status={line(cardStatus(device, updating, daemon.dataFreshness, connected))}
        onClick={click}
      >
        {listShown(device) && (
          <>
            <RailTypingSpeedPanel deviceId={device?.device_id ?? null} />
            <CardNavList
              label="Tallowmere"
              items={navItems.map((item) => ({
                label: item.label,
                active: item.label === activeLabel,
                badge:
                  item.label === 'Firmware' && updateAvailable && activeTallowmere && !daemon.updatingDeviceIds.has(activeTallowmere.device_id)
                    ? 'Update available'
                    : null,
                onClick: () => open(item.path),
              }))}
            />
          </>
        )}
      </DeviceCard>
    );
  };

  const otherCard = (device: DeviceRecord) => {
    const base = `/device-live/${encodeURIComponent(device.device_id)}`;
    const current = path === base || path.startsWith(`${base}/`);
    const items = deviceSubItems(device, keymapsOpen);
    const active = activeSubItem(items, path);
    const name = otherDeviceName(device);
    return (
      <DeviceCard
        key={device.device_id}
        current={current}
        online={live}
        glyph={<FamilyGlyphIcon code={device.family} size={26} />}
        name={name}
        status={line(cardStatus(device, daemon.updatingDeviceIds.has(device.device_id), daemon.dataFreshness, connected))}
        onClick={() => open(base)}
      >
        {(current || !tallowmereListShown) && (
          <CardNavList
            label={name}
            items={items.map((item) => ({ label: item.label, active: item === active, onClick: () => open(item.path) }))}
          />
        )}
      </DeviceCard>
    );
  };

  const connectedFamilies = new Set(daemon.devices.map((d) => d.family));
  return (
    <aside className="qm-rail" aria-label="Devices">
      <RailWritingCard />
      <div className="qm-rail-section-label">DEVICES</div>
      {cards.map(tallowmereCard)}
      {others.map(otherCard)}
      {daemon.outdatedDevices.flatMap((kind, index) => {
        const entry = outdatedDevice(kind);
        if (!entry) return [];
        return [
          <DeviceCard
            key={`outdated-${kind}-${index}`}
            current={false}
            online={false}
            glyph={<FamilyGlyphIcon code={entry.family} size={26} />}
            name={entry.name}
            status={{ colour: statusColours.unreachable, label: entry.status }}
            text={entry.text}
          />,
        ];
      })}
      {families.families
        .filter((f) => f.deviceFamily === null || !connectedFamilies.has(f.deviceFamily))
        .map((family) => {
          const to = `/device/${encodeURIComponent(family.code)}`;
          return (
            <DeviceCard
              key={`family-${family.code}`}
              current={path === to}
              online={family.presence === 'online'}
              glyph={<FamilyGlyphIcon code={family.code} size={26} />}
              name={family.label}
              status={presenceLine[family.presence]}
              onClick={() => open(to)}
            />
          );
        })}
      {families.failed && (
        <Alert
          status="error"
          action={
            <Button variant="text" colour="secondary" width="auto" onClick={families.retry}>
              Retry
            </Button>
          }
        >
          Account devices unavailable.
        </Alert>
      )}
      <button type="button" className="qm-rail-add qm-press" onClick={() => open('/device/add')}>
        <icons.Plus size={18} />
        <span>Add a device</span>
      </button>
    </aside>
  );
}
