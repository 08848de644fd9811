import { describe, expect, it } from 'vitest';
import { cursorLabel, stepRange, stepWindow, tickDecimals, windowedRange } from './chart-rules';
import { activityText, clockText, conditionIntro, conditionText, drumLedValue, keyLedValue, presetsFor, startingCondition } from './conditions';
import { devicePower } from './device-power';
import { powerErrorText } from './power-errors';
import { appendCapped, p95, rms } from './power-stats';
import type { ChannelStats, StreamPoint } from './power-types';
import { formatCurrent, formatPower, formatVoltage } from './power-units';

const point = (tMs: number): StreamPoint => ({ tMs, pMeanMw: 1, pMinMw: 0, pMaxMw: 2, vMeanV: 3.7, iMeanA: 0.001 });
const stats = (over: Partial<ChannelStats> = {}): ChannelStats => ({
  sampleCount: 10, avgPowerMw: 12.34, minPowerMw: 1, maxPowerMw: 40, stddevPowerMw: 2,
  avgVoltageV: 3.7, avgCurrentA: 0.0034, chargeMah: 0.5, energyMwh: 1.25, durationMs: 1000, ...over,
});

describe('stream buffers', () => {
  it('keeps the newest points up to the cap', () => {
    const buffer = Array.from({ length: 3550 }, (_, i) => point(i));
    appendCapped(buffer, Array.from({ length: 100 }, (_, i) => point(3550 + i)));
    expect(buffer.length).toBe(3600);
    expect([buffer[0]?.tMs, buffer[3599]?.tMs]).toEqual([50, 3649]);
  });
});

describe('device power card', () => {
  it.each([
    ['a USB rail alone', [{ role: 'usb-rail' as const, stats: stats() }]],
    ['a battery rail with no samples', [{ role: 'usb-rail' as const, stats: stats() }, { role: 'battery-rail' as const, stats: stats({ sampleCount: 0 }) }]],
    ['a non-finite energy', [{ role: 'usb-rail' as const, stats: stats({ energyMwh: Number.NaN }) }, { role: 'battery-rail' as const, stats: stats() }]],
  ])('is absent with %s', (_, rails) => {
    expect(devicePower(rails, true)).toBeNull();
  });

  it('subtracts the battery rail from the USB rail', () => {
    const rails = [
      { role: 'usb-rail' as const, stats: stats({ avgPowerMw: 50, avgCurrentA: 0.01, energyMwh: 2 }) },
      { role: 'battery-rail' as const, stats: stats({ avgPowerMw: 20.04, avgCurrentA: 0.004, energyMwh: 0.5 }) },
    ];
    expect(devicePower(rails, true)).toEqual({ title: 'Device power (USB − battery) · live', power: '30.0 mW', detail: '6 mA avg · USB 50.0 mW − battery 20.0 mW' });
    expect(devicePower(rails, false)?.detail).toBe('6 mA avg · 1.500 mWh · USB 50.0 mW − battery 20.0 mW');
  });
});

describe('zoom', () => {
  it('steps the window out to 300 s and in to 2 s', () => {
    const walk = (step: 'out' | 'in') => {
      const seen = [30];
      for (let w = 30, i = 0; i < 5; i++) seen.push((w = stepWindow(w, step)));
      return seen;
    };
    const out = walk('out');
    expect(out).toEqual([30, 60, 120, 240, 300, 300]);
    expect(walk('in')).toEqual([30, 15, 7.5, 3.75, 2, 2]);
  });

  it.each([
    ['out about the centre', { min: 10, max: 14 }, 'out', { min: 8, max: 16 }],
    ['in about the centre', { min: 10, max: 14 }, 'in', { min: 11, max: 13 }],
    ['in no narrower than 50 ms each side', { min: 10, max: 10.08 }, 'in', { min: 9.99, max: 10.09 }],
    ['out never below zero', { min: 1, max: 3 }, 'out', { min: 0, max: 4 }],
  ] as const)('scales a dragged range %s', (_, range, step, expected) => {
    const r = stepRange(range, step);
    expect(r.min).toBeCloseTo(expected.min, 9);
    expect(r.max).toBeCloseTo(expected.max, 9);
  });
});

describe('chart rules', () => {
  it.each([
    ['a spread series', [10, 20, Number.NaN], [8.5, 21.5]],
    ['a flat series pads by 5 % of its size', [100, 100], [95, 105]],
    ['a flat zero series', [0, 0], [-1e-6, 1e-6]],
    ['no finite values', [Number.NaN, Infinity], [0, 1]],
  ] as const)('pads %s', (_, values, [lo, hi]) => {
    const [a, b] = windowedRange(values.map((_, i) => i), [values], null);
    expect(a).toBeCloseTo(lo, 12);
    expect(b).toBeCloseTo(hi, 12);
  });

  // Seconds 0..5 with a spike at 1 s; the band's min and max series count like the mean.
  const times = [0, 1, 2, 3, 4, 5];
  const mean = [10, 500, 20, 30, 40, 50];
  const low = [9, 400, 18, 25, null, 45];
  it.each([
    ['the whole buffer when not windowed', null, [-64.65, 573.65]],
    ['only the samples inside the window, both ends included', { min: 2, max: 4 }, [14.7, 43.3]],
    ['a window between samples', { min: 1.5, max: 3.5 }, [16.2, 31.8]],
    ['a window past the newest sample', { min: 6, max: 9 }, [0, 1]],
  ] as const)('ranges %s', (_, range, [lo, hi]) => {
    const [a, b] = windowedRange(times, [mean, low], range);
    expect(a).toBeCloseTo(lo, 12);
    expect(b).toBeCloseTo(hi, 12);
  });

  it.each([[5, 0], [1, 0], [0.5, 1], [0.1, 1], [0.05, 2], [0.01, 2], [0.005, 3]])('ticks %s s apart have %s decimals', (spacing, decimals) => {
    expect(tickDecimals(spacing)).toBe(decimals);
  });

  it('labels the cursor', () => {
    expect(cursorLabel('Power', '12.5 mW', 3.456)).toBe('Power: 12.5 mW · 3.46s');
  });
});

describe('statistics', () => {
  it.each([
    ['twenty values', Array.from({ length: 20 }, (_, i) => 20 - i), 20],
    ['one value', [7], 7],
    ['non-finite values skipped', [Number.NaN, 3, 1, Infinity, 2], 3],
    ['no finite values', [Number.NaN], 0],
  ])('P95 of %s', (_, values, expected) => {
    expect(p95(values)).toBe(expected);
  });

  it.each([
    [[3, 4], Math.sqrt(12.5)],
    [[-2, 2, Number.NaN], 2],
    [[], 0],
  ])('RMS of %j', (values, expected) => {
    expect(rms(values)).toBeCloseTo(expected, 12);
  });
});

describe('units', () => {
  it.each([
    [formatCurrent, 0.00042, '420 µA'],
    [formatCurrent, 1.23456, '1.235 A'],
    [formatCurrent, 0.0125, '12.5 mA'],
    [formatCurrent, 3e-9, '3 nA'],
    [formatCurrent, 0, '0 A'],
    [formatCurrent, Number.NaN, '—'],
    [formatCurrent, -0.0025, '-2.5 mA'],
    [formatPower, 1500, '1.5 W'],
    [formatPower, 12.3456, '12.35 mW'],
    [formatPower, 0.25, '250 µW'],
    [formatPower, 0, '0 mW'],
    [formatPower, Infinity, '—'],
    [formatPower, -1500, '-1.5 W'],
    [formatPower, -0.5, '-500 µW'],
    [formatVoltage, 3.7, '3.7 V'],
    [formatVoltage, 4.20001, '4.2 V'],
  ] as const)('%o(%s) reads %s', (format, value, text) => {
    expect(format(value)).toBe(text);
  });
});

describe('instrument errors', () => {
  it.each([
    ['power.monitor.start: jsdrv open failed rc=-17', 'The Joulescope is in use by another app. Quit the Joulescope desktop app, then Start monitor again.'],
    ['jsdrv open u/js220/001 → rc=3', 'The Joulescope is in use by another app. Quit the Joulescope desktop app, then Start monitor again.'],
    ['jsdrv open rc=16', 'The Joulescope is disconnected. Reconnect it and select Refresh.'],
    ['jsdrv open rc=170', 'Couldn’t open the Joulescope. Quit the Joulescope desktop app or reconnect the device, then try again.'],
    ['backend: jsdrv stream_start rc=5', 'Couldn’t start streaming from the Joulescope. Reconnect it and try again.'],
    ['jsdrv initialize failed', 'The Joulescope driver couldn’t start. Reconnect the device and retry.'],
    ['no instrument available', 'No Joulescope connected. Connect one and select Refresh.'],
    ['power.capture.start: backend: session locked', 'session locked'],
    ['rc=17 before jsdrv open', 'Couldn’t open the Joulescope. Quit the Joulescope desktop app or reconnect the device, then try again.'],
  ])('%s', (raw, text) => {
    expect(powerErrorText(raw)).toBe(text);
  });
});

describe('conditions', () => {
  it.each([
    ['tallowmere', ['tm-all-off', 'tm-backlight-100', 'tm-leds-on', 'tm-connected', 'tm-sleep']],
    ['nimbo', ['nimbo-all-off', 'nimbo-backlight-100', 'nimbo-wifi-syncing', 'nimbo-connected-backlight-100', 'nimbo-deep-sleep']],
    ['marrowin', ['generic-all-off']],
    [null, ['generic-all-off']],
  ])('%s has its presets', (family, ids) => {
    expect(presetsFor(family).map((p) => p.id)).toEqual(ids);
  });

  it('presets carry their axes', () => {
    const leds = presetsFor('tallowmere').find((p) => p.id === 'tm-leds-on')!.condition;
    expect(leds).toMatchObject({ backlightPercent: 100, keyLedsOn: true, drumLedsOn: true, radio: 'off', wifi: null, power: 'awake', note: null });
    const syncing = presetsFor('nimbo').find((p) => p.id === 'nimbo-wifi-syncing')!.condition;
    expect(syncing).toMatchObject({ backlightPercent: 0, keyLedsOn: null, drumLedsOn: null, radio: 'off', wifi: 'connected', power: 'awake' });
    expect(presetsFor(null)[0]?.condition).toEqual(startingCondition);
  });

  it.each([
    [true, 100, 255],
    [true, 50, 128],
    [true, 0, 0],
    [false, 100, 0],
    [true, 150, 255],
    [true, null, 0],
  ])('key LEDs %s at %s %% give value %s', (on, percent, value) => {
    expect(keyLedValue({ keyLedsOn: on, backlightPercent: percent })).toBe(value);
  });

  it('drum LEDs are 200 or 0', () => {
    expect([drumLedValue({ drumLedsOn: true }), drumLedValue({ drumLedsOn: false }), drumLedValue({ drumLedsOn: null })]).toEqual([200, 0, 0]);
  });

  it.each([
    ['tallowmere', 'Tallowmere 75', true, 'Backlight + LED axes apply live to Tallowmere 75; radio + sleep are recorded only.'],
    ['nimbo', 'Nimbo', true, 'Backlight applies live to Nimbo; WiFi/BLE/sleep are recorded only.'],
    ['marrowin', null, true, 'the device can’t be commanded from Corvane — these axes are recorded only.'],
    [null, null, false, 'No device detected. Connect one to set device conditions. Captures carry a manual label only.'],
  ])('%s intro', (family, name, attached, text) => {
    expect(conditionIntro(family, name, attached)).toBe(text);
  });

  it.each([
    [{ ...startingCondition, backlightPercent: 100, keyLedsOn: true, drumLedsOn: true, radio: 'connected' as const }, 'bl 100% · keyLED · drumLED · radio connected · awake'],
    [{ ...startingCondition, backlightPercent: null, radio: null, power: null }, '—'],
  ])('condition text %#', (condition, text) => {
    expect(conditionText(condition)).toBe(text);
  });

  it.each([
    [{ kind: 'idle' as const, wpm: null, durationS: 30, text: null }, 'idle'],
    [{ kind: 'manual-typing' as const, wpm: null, durationS: 120, text: null }, 'typing · 120s'],
    [{ kind: 'fixture-typing' as const, wpm: 60, durationS: null, text: 'x' }, 'typing (fixture) · 60 wpm'],
  ])('activity text %#', (workload, text) => {
    expect(activityText(workload)).toBe(text);
  });

  it.each([[0, '0s'], [59.9, '59s'], [60, '1:00'], [125, '2:05']])('%s s reads %s', (s, text) => {
    expect(clockText(s)).toBe(text);
  });
});
