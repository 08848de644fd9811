import { describe, expect, it } from 'vitest';
import type { DeviceRecord } from '../../app/daemon-seam';
import { progressText } from './capture-panel';
import { chooseDeviceUnderTest, deviceLine, deviceOptionText } from './device-under-test';
import { instrumentTitle, isStreaming, statisticTiles } from './monitor-view';
import { batteryForm, batteryInputsOf, deleteText } from './results-rules';

const dev = (device_id: string, family: string, extra: Partial<DeviceRecord> = {}): DeviceRecord => ({ device_id, family, ...extra });

describe('device under test', () => {
  const nimbo = dev('n1', 'nimbo', { serial: 'NB-1' });
  const bare = dev('m1', 'marrowin');
  const tm = dev('t1', 'tallowmere', { serial: 'TM-1' });
  it.each([
    ['the kept device while attached', [bare, nimbo, tm], 'n1', 'n1'],
    ['the first Tallowmere', [bare, nimbo, tm], 'gone', 't1'],
    ['the first with a serial', [bare, nimbo], null, 'n1'],
    ['the first', [bare], null, 'm1'],
    ['none', [], null, null],
  ])('chooses %s', (_, devices, kept, id) => {
    expect(chooseDeviceUnderTest(devices, kept)?.device_id ?? null).toBe(id);
  });

  it('names the device with its transports', () => {
    const d = dev('t1', 'tallowmere', { serial: 'TM-1', firmware_version: '0.1.34', transports: [{ kind: 'usb' }, { kind: 'ble' }, { kind: 'sendrel' }, { kind: 'uart' }] });
    expect(deviceLine(d)).toBe('Tallowmere · firmware 0.1.34 · TM-1 · USB · BLE · Cloud · uart');
    expect(deviceOptionText(d)).toBe('Tallowmere · TM-1 (USB · BLE · Cloud · uart)');
    expect(deviceOptionText(dev('x', 'nimbo', { display_name: 'Study Nimbo' }))).toBe('Nimbo');
    expect(deviceOptionText(dev('t2', 'tallowmere', { display_name: 'Desk board', serial: 'TM-2' }))).toBe('Desk board · TM-2');
  });
});

describe('monitor texts', () => {
  it('names a meter by model and short serial', () => {
    expect(instrumentTitle({ serial: '/dev/joulescope/js110/002187', model: 'js-110', role: null, open: false })).toBe('Joulescope JS110 · 002187');
  });

  it.each([
    [[{ serial: 'a', open: false }, { serial: 'b', open: true }], null, true],
    [[{ serial: 'a', open: false }, { serial: 'b', open: true }], 'a', false],
    [[{ serial: 'a', open: true }], 'a', true],
  ])('streaming %#', (meters, selected, streaming) => {
    expect(isStreaming(meters.map((m) => ({ ...m, model: 'js220', role: null })), selected)).toBe(streaming);
  });

  it('averages power over the shown mean series; voltage and current averages come from the statistics', () => {
    const point = (tMs: number, pMeanMw: number, vMeanV: number) => ({ tMs, pMeanMw, pMinMw: pMeanMw, pMaxMw: pMeanMw, vMeanV, iMeanA: 0.002 });
    const stats = { sampleCount: 9, avgPowerMw: 99, minPowerMw: 4.4, maxPowerMw: 31.6, stddevPowerMw: 5, avgVoltageV: 3.9, avgCurrentA: 0.004, chargeMah: 0.0125, energyMwh: 0.5, durationMs: 3000 };
    const shown = statisticTiles({ points: [point(0, 10, 3.8), point(1, 20, 3.7), point(2, Number.NaN, Number.NaN)], stats });
    expect(Object.fromEntries(shown?.tiles.map((t) => [t.label, t.value]) ?? [])).toEqual({
      'Avg power': '15 mW',
      'RMS power': '15.81 mW',
      'P95 power': '20 mW',
      'Std dev': '5 mW',
      Charge: '0.013 mAh',
      Energy: '0.500 mWh',
      'Live voltage': '3.7 V',
      'Live current': '2 mA',
      'Avg voltage': '3.9 V',
      'Avg current': '4 mA',
    });
    expect(shown?.range).toBe('Instantaneous range (per-sample, noise-dominated): 4 … 32 mW');
    expect(statisticTiles({ points: [], stats: null })).toBeNull();
  });

  it.each([
    [12.3, 30, '12s / 30s · 18s left'],
    [75, 120, '1:15 / 2:00 · 45s left'],
    [31, 30, '30s / 30s · 0s left'],
    [65, null, '1:05 elapsed'],
  ])('capture time at %s of %s', (elapsed, duration, text) => {
    expect(progressText(elapsed, duration)).toBe(text);
  });
});

describe('battery inputs', () => {
  it('shows the defaults and the stored fraction as a percentage', () => {
    expect(batteryForm(null)).toEqual({ capacityMah: '0', nominalV: '3.7', deratingPercent: '90' });
    expect(batteryForm({ capacityMah: 1200, nominalV: 3.85, deratingFraction: 0.855 }).deratingPercent).toBe('85.5');
  });

  it.each([
    [{ capacityMah: '1000', nominalV: '3.7', deratingPercent: '90' }, { capacityMah: 1000, nominalV: 3.7, deratingFraction: 0.9 }],
    [{ capacityMah: '', nominalV: '3.7', deratingPercent: '90' }, 'Capacity must be a number of mAh, 0 or more.'],
    [{ capacityMah: '10', nominalV: '0', deratingPercent: '90' }, 'Nominal voltage must be a positive number of volts.'],
    [{ capacityMah: '10', nominalV: '3.7', deratingPercent: '120' }, 'Derating must be a percentage from 0 to 100.'],
  ])('reads %j', (form, expected) => {
    expect(batteryInputsOf(form)).toEqual(expected);
  });

  it('asks before deleting with the label quoted', () => {
    expect(deleteText('Idle 30s')).toBe('"Idle 30s" and its full-fidelity .jls trace will be permanently removed. This can’t be undone.');
  });
});
