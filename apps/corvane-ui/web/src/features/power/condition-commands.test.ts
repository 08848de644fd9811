import { describe, expect, it } from 'vitest';
import type { Apis, DeviceRecord } from '../../app/daemon-seam';
import { commandDevice } from './condition-panel';
import { presetsFor, startingCondition } from './conditions';

function recorder(fail = false) {
  const sent: unknown[][] = [];
  const op = (name: string) => async (...args: unknown[]) => {
    sent.push([name, ...args]);
    if (fail) throw new Error('device busy');
  };
  const apis = { devices: { ledSetAll: op('led'), drumLedSetAll: op('drum'), deviceSettingsSet: op('settings') } } as unknown as Apis;
  return { apis, sent };
}

const device = (family: string): DeviceRecord => ({ device_id: `${family}-1`, family });

describe('commanding the device under test', () => {
  it.each([
    ['tm-leds-on', [['led', 'tallowmere-1', 0, 0, 255], ['drum', 'tallowmere-1', 'timer', 0, 0, 200], ['drum', 'tallowmere-1', 'wordometer', 0, 0, 200]]],
    ['tm-backlight-100', [['led', 'tallowmere-1', 0, 0, 255], ['drum', 'tallowmere-1', 'timer', 0, 0, 0], ['drum', 'tallowmere-1', 'wordometer', 0, 0, 0]]],
    ['tm-sleep', [['led', 'tallowmere-1', 0, 0, 0], ['drum', 'tallowmere-1', 'timer', 0, 0, 0], ['drum', 'tallowmere-1', 'wordometer', 0, 0, 0]]],
  ])('a Tallowmere gets keys, then the timer drum, then the wordometer for %s', async (id, expected) => {
    const { apis, sent } = recorder();
    await commandDevice(apis, device('tallowmere'), presetsFor('tallowmere').find((p) => p.id === id)!.condition);
    expect(sent).toEqual(expected);
  });

  it.each([
    [100, { backlight_enabled: true, backlight_brightness: 100 }],
    [0, { backlight_enabled: false, backlight_brightness: 0 }],
  ])('a Nimbo at %s %% gets its display settings', async (percent, settings) => {
    const { apis, sent } = recorder();
    await commandDevice(apis, device('nimbo'), { ...startingCondition, backlightPercent: percent });
    expect(sent).toEqual([['settings', 'nimbo-1', settings]]);
  });

  it('other families and no device are not commanded; a failure reaches the caller', async () => {
    const { apis, sent } = recorder(true);
    await commandDevice(apis, device('marrowin'), startingCondition);
    await commandDevice(apis, null, startingCondition);
    expect(sent).toEqual([]);
    await expect(commandDevice(apis, device('nimbo'), startingCondition)).rejects.toThrow('device busy');
  });
});
