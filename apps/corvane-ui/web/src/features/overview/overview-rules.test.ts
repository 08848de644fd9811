import { describe, expect, test } from 'vitest';
import { PRESET_COLORS } from '../devices/color-picker-math';
import { transportLabel } from '../../daemon/transport-label';
import { DrumPreviewer } from './drum-preview';
import {
  backlightAt,
  checkIdle,
  checkMatchCount,
  checkTimerSettings,
  connectionsCaption,
  firmwareCaption,
  headerLine,
  keymapCaption,
  levelOfPercent,
  presetOf,
  statusLine,
  timerStatus,
  timerValueFontPx,
  wordoValueFontPx,
  IDLE_ERROR,
  MATCH_ERROR,
  MINUTES_ERROR,
} from './overview-rules';

const blank = { work: '', break: '', countdown: '' };

describe('timer mode editor', () => {
  test.each([
    ['Interval with Work 25 and Break blank', 'pomodoro-work', { ...blank, work: '25' }, { error: MINUTES_ERROR }],
    ['Interval with 25 and 5', 'pomodoro-work', { ...blank, work: '25', break: '5' }, { mode: 'pomodoro-work', work_minutes: 25, break_minutes: 5, countdown_minutes: 0 }],
    ['Count down 0', 'count-down', { ...blank, countdown: '0' }, { error: MINUTES_ERROR }],
    ['Count down 1000', 'count-down', { ...blank, countdown: '1000' }, { error: MINUTES_ERROR }],
    ['Count down 2.5', 'count-down', { ...blank, countdown: '2.5' }, { error: MINUTES_ERROR }],
    ['Count down 999 keeps the interval', 'count-down', { work: '25', break: '5', countdown: '999' }, { mode: 'count-down', work_minutes: 25, break_minutes: 5, countdown_minutes: 999 }],
    ['Count up with zeros', 'count-up', blank, { mode: 'count-up', work_minutes: 0, break_minutes: 0, countdown_minutes: 0 }],
    ['Count up with an unused bad field', 'count-up', { ...blank, work: 'x' }, { error: MINUTES_ERROR }],
  ] as const)('%s', (_, group, draft, result) => {
    expect(checkTimerSettings(group, draft)).toEqual(result);
  });
});

describe('counts and idle timeouts', () => {
  test.each([
    ['99,999,999', 99_999_999],
    ['99999999', 99_999_999],
    [' 1234 ', 1234],
    ['0', 0],
    ['100,000,000', { error: MATCH_ERROR }],
    ['-1', { error: MATCH_ERROR }],
    ['12.5', { error: MATCH_ERROR }],
    ['', { error: MATCH_ERROR }],
  ])('match %j', (text, result) => {
    expect(checkMatchCount(text)).toEqual(result);
  });

  test.each([
    ['0', '65535', { dim_secs: 0, sleep_secs: 65535 }],
    ['60', '65536', { error: IDLE_ERROR }],
    ['-1', '600', { error: IDLE_ERROR }],
    ['', '600', { error: IDLE_ERROR }],
  ])('idle %j %j', (dim, sleep, result) => {
    expect(checkIdle(dim, sleep)).toEqual(result);
  });
});

describe('readout texts', () => {
  test.each([
    [null, '—'],
    [{ mode: 'pomodoro-work', running: true }, 'Interval · Work'],
    [{ mode: 'pomodoro-break', running: false }, 'Interval · Break · paused'],
    [{ mode: 'count-up', running: true }, 'Counting up'],
    [{ mode: 'count-down', running: false }, 'Counting down · paused'],
  ])('timer status of %j', (timer, text) => {
    expect(timerStatus(timer as never)).toBe(text);
  });

  test.each([
    ['1:00:00', 32],
    ['59:59', 46],
    ['100:00', 38],
    ['—', 46],
  ])('timer value %s at %i px', (text, px) => expect(timerValueFontPx(text)).toBe(px));

  test.each([
    ['1,234,567', 30],
    ['123,456', 38],
    ['1,234', 46],
  ])('count %s at %i px', (text, px) => expect(wordoValueFontPx(text)).toBe(px));
});

describe('backlight levels and presets', () => {
  test.each([
    [1, 26],
    [2, 64],
    [5, 179],
  ])('level %i is value %i', (level, v) => {
    expect(backlightAt({ h: 0, s: 0 }, level)).toEqual({ h: 0, s: 0, v });
  });

  test.each([
    [0, 1],
    [10, 1],
    [17, 1],
    [18, 2],
    [70, 5],
    [100, 5],
  ])('value %i %% is level %i', (percent, level) => expect(levelOfPercent(percent)).toBe(level));

  test.each([
    [{ h: 200, s: 3 }, 'White'],
    [{ h: 200, s: 5 }, null],
    [{ h: 358, s: 100 }, 'Red'],
    [{ h: 3.5, s: 97 }, 'Red'],
    [{ h: 355, s: 100 }, null],
    [{ h: 122, s: 96 }, 'Green'],
    [{ h: 215, s: 87 }, null],
  ])('%j marks %s', (color, label) => {
    expect(presetOf(color)?.label ?? null).toBe(label);
  });

  test('every preset marks itself', () => {
    expect(PRESET_COLORS.map((p) => presetOf(p)?.label)).toEqual(PRESET_COLORS.map((p) => p.label));
  });
});

describe('status line', () => {
  const device = { device_id: 't1', transport: 'usb' };
  test.each([
    ['no device', null, [], null, 'Not connected — plug in over USB or pair over Bluetooth'],
    ['updating wins over the motor', { ...device, motor_busy: true }, ['t1'], null, 'Updating — keep Tallowmere connected'],
    ['the motor', { ...device, motor_busy: true, reachability: 'unreachable' }, [], null, 'Working — moving the drum'],
    ['unreachable', { ...device, reachability: 'unreachable' }, [], null, 'Not responding — check the connection'],
    ['USB with a focused app', device, [], 'Notes', 'Active on USB · Writing in Notes'],
    ['a BLE slot', { device_id: 't1', transport: 'ble', ble_slot: 2 }, [], null, 'Active on BLE slot 3'],
    ['BLE without a slot', { device_id: 't1', transport: 'ble', ble_slot: null }, [], null, 'Active on Bluetooth'],
    ['the cloud', { device_id: 't1', transport: 'sendrel' }, [], null, 'Active on Sendrel'],
  ])('%s', (_, d, updating, focused, text) => {
    expect(statusLine(d, new Set(updating), focused).text).toBe(text);
  });

  test('transport label of an unnamed link', () => expect(transportLabel({ transport: 'ble', ble_slot: 0 })).toBe('BLE slot 1'));
});

describe('header and MANAGE texts', () => {
  test.each([
    [null, 'Not connected'],
    [{ serial: 'BV1', firmware_version: '2.4.1' }, 'BV1 · Firmware v2.4.1'],
    [{ serial: null, firmware_version: '2.4.1' }, 'Firmware v2.4.1'],
    [{ serial: 'BV1', firmware_version: null }, 'BV1'],
  ])('header line of %j', (device, text) => expect(headerLine(device)).toBe(text));

  test.each([
    [{ layers: [{ name: 'base', bindings: [{}, {}, {}] }, { name: 'fn', bindings: [] }] }, 'base layer · 3 keys'],
    [{ layers: [] }, 'Configure keys'],
    [null, 'Configure keys'],
  ])('keymap %j', (keymap, text) => expect(keymapCaption(keymap)).toBe(text));

  test.each([
    [false, null, 'USB + 3 BLE slots'],
    [true, null, '1 of 4 active'],
    [true, [{ state: 'connected' }, { state: 'connected' }, { state: 'empty' }, { state: 'paired-but-not-connected' }], '2 of 4 active'],
  ])('connections with a device %s and slots %j', (has, slots, text) => expect(connectionsCaption(has, slots)).toBe(text));

  test.each([
    [null, 'Check for updates'],
    [{ firmware_version: '2.4.1', motor_firmware_version: '1.3.0' }, 'primary v2.4.1 · motor v1.3.0'],
    [{ firmware_version: '2.4.1', motor_firmware_version: null }, 'primary v2.4.1'],
  ])('firmware of %j', (device, text) => expect(firmwareCaption(device)).toBe(text));
});

describe('drum previews', () => {
  function slowDevice() {
    const log: string[] = [];
    const pending: Array<() => void> = [];
    const send = (label: string) => {
      log.push(`start ${label}`);
      return new Promise<void>((resolve) =>
        pending.push(() => {
          log.push(`end ${label}`);
          resolve();
        }),
      );
    };
    const finishOne = async () => {
      pending.shift()!();
      await new Promise((r) => setTimeout(r, 0));
    };
    return { log, send, finishOne };
  }

  test('never overlap, and only the newest waiting colour is sent', async () => {
    const d = slowDevice();
    const p = new DrumPreviewer((drum, c) => d.send(`${drum} ${c.h}`));
    p.preview('timer', { h: 1, s: 0, v: 0 });
    p.preview('timer', { h: 2, s: 0, v: 0 });
    p.preview('timer', { h: 3, s: 0, v: 0 });
    await d.finishOne();
    await d.finishOne();
    expect(d.log).toEqual(['start timer 1', 'end timer 1', 'start timer 3', 'end timer 3']);
  });

  test('ending drops the waiting preview and writes back only after the one in flight', async () => {
    const d = slowDevice();
    const p = new DrumPreviewer((drum, c) => d.send(`${drum} ${c.h}`));
    p.preview('timer', { h: 1, s: 0, v: 0 });
    p.preview('timer', { h: 2, s: 0, v: 0 });
    const ended = p.end(() => d.send('write-back'));
    await d.finishOne();
    await d.finishOne();
    await ended;
    expect(d.log).toEqual(['start timer 1', 'end timer 1', 'start write-back', 'end write-back']);
  });

  test('a failed preview lets the next one go', async () => {
    const sent: number[] = [];
    let fail = true;
    const p = new DrumPreviewer(async (_, c) => {
      sent.push(c.h);
      if (fail) {
        fail = false;
        throw new Error('busy');
      }
    });
    p.preview('wordometer', { h: 1, s: 0, v: 0 });
    p.preview('wordometer', { h: 2, s: 0, v: 0 });
    await new Promise((r) => setTimeout(r, 0));
    expect(sent).toEqual([1, 2]);
  });
});
