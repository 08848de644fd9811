import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import {
  PRESET_COLORS,
  deviceToField,
  fieldToDevice,
  fieldToHex,
  fieldToRgb,
  hexToField,
  presetHexes,
  rgbToField,
} from './color-picker-math';
import { defaultDrumPalette, deviceColorCss, drumDefault, drumWireKey, readDrumStates, timerModeWireKey } from './drum-color';

describe('device and field units', () => {
  it.each([
    [{ h: 1535, s: 255, v: 255 }, 359.77, 100, 100],
    [{ h: 768, s: 0, v: 51 }, 180, 0, 20],
    [{ h: 1536, s: 255, v: 0 }, 0, 100, 0],
    [{ h: -384, s: 128, v: 255 }, 270, 50.2, 100],
  ])('device %j shows as %f°, %f %, %f %', (device, h, s, v) => {
    const field = deviceToField(device);
    expect([Number(field.h.toFixed(2)), Number(field.s.toFixed(2)), Number(field.v.toFixed(2))]).toEqual([h, s, v]);
  });

  it.each([
    [{ h: 359.9, s: 100, v: 100 }, { h: 0, s: 255, v: 255 }],
    [{ h: 360, s: 50, v: 50 }, { h: 0, s: 128, v: 128 }],
    [{ h: 0, s: 0, v: 25 }, { h: 0, s: 0, v: 64 }],
    [{ h: 0, s: 0, v: 70 }, { h: 0, s: 0, v: 179 }],
    [{ h: -90, s: 140, v: -5 }, { h: 1152, s: 255, v: 0 }],
    [{ h: 180.2, s: 33.3, v: 99.9 }, { h: 769, s: 85, v: 255 }],
  ])('field %j stores as %j', (field, device) => {
    expect(fieldToDevice(field)).toEqual(device);
  });

  it('brings every device colour back unchanged through the field', () => {
    fc.assert(
      fc.property(fc.integer({ min: 0, max: 1535 }), fc.integer({ min: 0, max: 255 }), fc.integer({ min: 0, max: 255 }), (h, s, v) => {
        expect(fieldToDevice(deviceToField({ h, s, v }))).toEqual({ h, s, v });
      }),
      { numRuns: 2000 },
    );
  });
});

describe('RGB and hex', () => {
  it.each([
    [{ h: 0, s: 100, v: 100 }, { r: 255, g: 0, b: 0 }],
    [{ h: 420, s: 100, v: 100 }, { r: 255, g: 255, b: 0 }],
    [{ h: -120, s: 100, v: 100 }, { r: 0, g: 0, b: 255 }],
    [{ h: 200, s: 150, v: 100 }, { r: 0, g: 170, b: 255 }],
    [{ h: 30, s: 50, v: 50 }, { r: 128, g: 96, b: 64 }],
    [{ h: 0, s: 0, v: 101 }, { r: 255, g: 255, b: 255 }],
  ])('field %j is %j', (field, rgb) => {
    expect(fieldToRgb(field)).toEqual(rgb);
  });

  it('gives grey the hue 0 and clamps channels', () => {
    expect(rgbToField({ r: 128, g: 128, b: 128 })).toEqual({ h: 0, s: 0, v: (128 / 255) * 100 });
    expect(rgbToField({ r: 300, g: -4, b: 0 })).toEqual({ h: 0, s: 100, v: 100 });
    expect(rgbToField({ r: 0, g: 0, b: 255 }).h).toBe(240);
  });

  it.each([
    [' #FfA500 ', '#ffa500'],
    ['00ff00', '#00ff00'],
    ['f80', null],
    ['#12345g', null],
    ['1234567', null],
    ['##123456', null],
    ['', null],
  ])('hex %j reads as %j', (text, hex) => {
    const field = hexToField(text);
    expect(field === null ? null : fieldToHex(field)).toBe(hex);
  });

  it('brings every hex text back through the field, in lower case', () => {
    fc.assert(
      fc.property(fc.integer({ min: 0, max: 0xffffff }), fc.boolean(), (n, upper) => {
        const hex = `#${n.toString(16).padStart(6, '0')}`;
        expect(fieldToHex(hexToField(upper ? hex.toUpperCase() : hex)!)).toBe(hex);
      }),
      { numRuns: 2000 },
    );
  });

  it('shows the presets at full value', () => {
    expect(PRESET_COLORS.map((p) => p.label)).toEqual(['White', 'Red', 'Amber', 'Green', 'Cyan', 'Blue', 'Violet']);
    expect(presetHexes()).toEqual(['#ffffff', '#ff0000', '#ffad1f', '#00ff00', '#47e7ff', '#2e85ff', '#a852ff']);
  });
});

describe('drum colours', () => {
  it.each([
    ['pomodoro-work', 'pomodoro_work', { h: 648, s: 226, v: 209 }],
    ['pomodoro-break', 'pomodoro_break', { h: 39, s: 195, v: 255 }],
    ['count-down', 'countdown', { h: 165, s: 223, v: 255 }],
    ['count-up', 'countup', { h: 894, s: 225, v: 255 }],
    ['wordometer', 'wordometer', { h: 169, s: 41, v: 255 }],
  ] as const)('%s is %s, by default %j', (state, wire, color) => {
    expect(drumWireKey(state)).toBe(wire);
    expect(drumDefault(state)).toEqual(color);
    expect(defaultDrumPalette()[wire]).toEqual(color);
  });

  it.each([
    ['pomodoro-work', 'pomodoro_work'],
    ['pomodoro-break', 'pomodoro_break'],
    ['count-up', 'countup'],
    ['count-down', 'countdown'],
    ['wordometer', undefined],
    ['stopwatch', undefined],
  ])('the timer mode %s lights %s', (mode, wire) => {
    expect(timerModeWireKey(mode)).toBe(wire);
  });

  it('writes a device colour as CSS', () => {
    expect(deviceColorCss({ h: 0, s: 255, v: 255 })).toBe('rgb(255, 0, 0)');
    expect(deviceColorCss(drumDefault('count-down'))).toBe('rgb(255, 176, 32)');
  });

  it('refuses a table that misses a state', () => {
    expect(() => readDrumStates({ states: [{ state: 'wordometer', wire_key: 'wordometer', default: { h: 0, s: 0, v: 0 } }] })).toThrow(
      'data/drum-states.json: states: expected an entry for "pomodoro-work"',
    );
    expect(() => readDrumStates({ states: [{ state: 'count-up', wire_key: 'countup', default: { h: 1536, s: 0, v: 0 } }] })).toThrow(
      'data/drum-states.json: states[0].default.h: expected a whole number from 0 to 1535',
    );
  });
});
