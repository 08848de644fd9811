// The device's own draw: what the USB rail delivers less what the battery rail takes.
import { formatCurrent, fixed } from './power-units';
import { statsValid } from './power-stats';
import type { ChannelStats, PowerRole } from './power-types';

export interface RailStats {
  role: PowerRole | null;
  stats: ChannelStats | null | undefined;
}

export interface DevicePower {
  title: string;
  power: string;
  detail: string;
}

export function devicePower(rails: readonly RailStats[], live: boolean): DevicePower | null {
  const usb = rails.find((r) => r.role === 'usb-rail' && statsValid(r.stats))?.stats;
  const battery = rails.find((r) => r.role === 'battery-rail' && statsValid(r.stats))?.stats;
  if (!usb || !battery) return null;
  const parts = [`${formatCurrent(usb.avgCurrentA - battery.avgCurrentA)} avg`];
  if (!live) parts.push(`${fixed(usb.energyMwh - battery.energyMwh, 3)} mWh`);
  parts.push(`USB ${fixed(usb.avgPowerMw, 1)} mW − battery ${fixed(battery.avgPowerMw, 1)} mW`);
  return {
    title: `Device power (USB − battery)${live ? ' · live' : ''}`,
    power: `${fixed(usb.avgPowerMw - battery.avgPowerMw, 1)} mW`,
    detail: parts.join(' · '),
  };
}
