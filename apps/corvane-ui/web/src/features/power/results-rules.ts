// The Results tab's figures for one capture and the battery inputs as the form holds them.
import { activityText, conditionText, localDateTime, primaryChannel } from './conditions';
import type { BatteryInputs, Capture } from './power-types';
import { fixed } from './power-units';

export interface CaptureRow {
  captureId: string;
  label: string;
  stoppedEarly: boolean;
  started: string;
  activity: string;
  condition: string;
  avgPower: string;
  energy: string;
  batteryLife: string;
}

export function captureRow(c: Capture): CaptureRow {
  const channel = primaryChannel(c);
  return {
    captureId: c.captureId,
    label: c.label,
    stoppedEarly: c.stoppedEarly === true,
    started: localDateTime(c.startedAt),
    activity: activityText(c.workload),
    condition: conditionText(c.conditions),
    avgPower: channel ? fixed(channel.stats.avgPowerMw, 2) : '—',
    energy: channel ? fixed(channel.stats.energyMwh, 3) : '—',
    batteryLife: c.batteryLife ? fixed(c.batteryLife.lifeHours, 1) : '—',
  };
}

export interface BatteryForm {
  capacityMah: string;
  nominalV: string;
  deratingPercent: string;
}

export function batteryForm(inputs: BatteryInputs | null): BatteryForm {
  if (!inputs) return { capacityMah: '0', nominalV: '3.7', deratingPercent: '90' };
  return { capacityMah: String(inputs.capacityMah), nominalV: String(inputs.nominalV), deratingPercent: String(Math.round(inputs.deratingFraction * 10000) / 100) };
}

/** The inputs to send, or the reason the form cannot be sent. */
export function batteryInputsOf(form: BatteryForm): BatteryInputs | string {
  const capacity = Number(form.capacityMah);
  const volts = Number(form.nominalV);
  const percent = Number(form.deratingPercent);
  if (form.capacityMah.trim() === '' || !Number.isFinite(capacity) || capacity < 0) return 'Capacity must be a number of mAh, 0 or more.';
  if (form.nominalV.trim() === '' || !Number.isFinite(volts) || volts <= 0) return 'Nominal voltage must be a positive number of volts.';
  if (form.deratingPercent.trim() === '' || !Number.isFinite(percent) || percent < 0 || percent > 100) return 'Derating must be a percentage from 0 to 100.';
  return { capacityMah: capacity, nominalV: volts, deratingFraction: percent / 100 };
}

export const deleteText = (label: string) => `"${label}" and its full-fidelity .jls trace will be permanently removed. This can’t be undone.`;
