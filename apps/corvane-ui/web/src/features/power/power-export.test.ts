import { describe, expect, it } from 'vitest';
import { captureFileName, exportText, sessionFileName, siCapture, siSession } from './power-export';
import type { Capture, PowerSession } from './power-types';

const capture: Capture = {
  schemaVersion: 1,
  captureId: 'c0ffee12-3456',
  sessionId: 's1',
  label: 'Idle 30s!',
  dutSerial: 'TM-0001',
  startedAt: '2026-12-19T10:00:00.000Z',
  endedAt: '2026-12-19T10:00:30.000Z',
  durationMs: 30000,
  conditions: {
    backlightPercent: 50, keyLedsOn: true, drumLedsOn: false, radio: 'off', wifi: null,
    power: 'awake', firmwareVersion: '0.1.34', batteryMv: 3850, note: null,
  },
  workload: { kind: 'idle', wpm: null, durationS: 30, text: null },
  channels: [
    {
      serial: 'u/js220/001',
      role: 'battery-rail',
      jlsRef: 'c0ffee12.jls',
      stats: {
        sampleCount: 2, avgPowerMw: 12.5, minPowerMw: 10, maxPowerMw: 15, stddevPowerMw: 2.5,
        avgVoltageV: 3.85, avgCurrentA: 0.00325, chargeMah: 0.5, energyMwh: 2, durationMs: 1500,
      },
      envelope: [{ tMs: 250, pMeanMw: 12.5, pMinMw: 10, pMaxMw: 15, vMeanV: 3.85, iMeanA: 0.00325 }],
    },
  ],
  batteryLife: { usableMwh: 1000, avgPowerMw: 12.5, lifeHours: 80 },
};

const expectedCapture = `{
  "units": "SI base units — power W, current A, voltage V, charge C, energy J, time s",
  "schemaVersion": 1,
  "captureId": "c0ffee12-3456",
  "sessionId": "s1",
  "label": "Idle 30s!",
  "dutSerial": "TM-0001",
  "startedAt": "2026-12-19T10:00:00.000Z",
  "endedAt": "2026-12-19T10:00:30.000Z",
  "durationS": 30,
  "stoppedEarly": false,
  "conditions": {
    "backlightPercent": 50,
    "keyLedsOn": true,
    "drumLedsOn": false,
    "radio": "off",
    "wifi": null,
    "power": "awake",
    "firmwareVersion": "0.1.34",
    "batteryV": 3.85,
    "note": null
  },
  "workload": {
    "kind": "idle",
    "wpm": null,
    "durationS": 30,
    "text": null
  },
  "channels": [
    {
      "serial": "u/js220/001",
      "role": "battery-rail",
      "jlsRef": "c0ffee12.jls",
      "stats": {
        "avgPowerW": 0.0125,
        "minPowerW": 0.01,
        "maxPowerW": 0.015,
        "stddevPowerW": 0.0025,
        "avgVoltageV": 3.85,
        "avgCurrentA": 0.00325,
        "chargeC": 1.8,
        "energyJ": 7.2,
        "sampleCount": 2,
        "durationS": 1.5
      },
      "envelope": [
        {
          "tS": 0.25,
          "pMinW": 0.01,
          "pMaxW": 0.015,
          "pMeanW": 0.0125,
          "vMeanV": 3.85,
          "iMeanA": 0.00325
        }
      ]
    }
  ],
  "batteryLife": {
    "usableJ": 3600,
    "avgPowerW": 0.0125,
    "lifeS": 288000
  }
}`;

describe('JSON exports', () => {
  it('writes a capture in SI units, units first', () => {
    expect(exportText(siCapture(capture))).toBe(expectedCapture);
  });

  it('writes a session with its inputs and captures converted', () => {
    const session: PowerSession = {
      schemaVersion: 1, sessionId: 's1', name: 'Bench', dutSerial: null, createdAt: '2026-12-19T09:00:00.000Z',
      batteryInputs: { capacityMah: 1000, nominalV: 3.7, deratingFraction: 0.9 },
      captures: [{ ...capture, stoppedEarly: true, batteryLife: null, conditions: { ...capture.conditions, batteryMv: null } }],
    };
    const out = JSON.parse(exportText(siSession(session)));
    expect(Object.keys(out)).toEqual(['units', 'schemaVersion', 'sessionId', 'name', 'dutSerial', 'createdAt', 'batteryInputs', 'captures']);
    expect(out.batteryInputs).toEqual({ capacityC: 3600, nominalV: 3.7, deratingFraction: 0.9 });
    const { units: _, ...body } = JSON.parse(expectedCapture);
    expect(out.captures).toEqual([{ ...body, stoppedEarly: true, batteryLife: null, conditions: { ...body.conditions, batteryV: null } }]);
  });

  it.each([
    [{ label: 'Idle 30s!', captureId: 'c0ffee12-3456' }, 'Idle-30s-c0ffee12.json'],
    [{ label: '  Ünïcode / bench ', captureId: 'abcdefgh' }, 'n-code-bench-abcdefgh.json'],
    [{ label: '!!!', captureId: '' }, 'capture.json'],
    [{ label: '!!!', captureId: 'ab12cd34ef' }, 'capture-ab12cd34.json'],
  ])('names a capture %j', (c, name) => {
    expect(captureFileName(c)).toBe(name);
  });

  it.each([['Morning run', 'Morning-run.json'], ['!!!', 'session.json'], ['../../etc', 'etc.json']])('names a session %s', (name, file) => {
    expect(sessionFileName({ name })).toBe(file);
  });
});
