import { describe, expect, test } from 'vitest';
import type { DaemonStatus, DeviceRecord } from '../../app/daemon-seam';
import { doctorChecks, doctorDescription, doctorSummary, type AccessibilityState, type DoctorInput } from './doctor-model';

const up: DaemonStatus = { kind: 'connected', daemon_version: '2.1.0', channel: 'beta', transport: 'ws', build_id: null };
const down: DaemonStatus = { kind: 'disconnected', reason: 'daemon not running' };
const tallowmere: DeviceRecord = { device_id: 't1', family: 'tallowmere' };
const nimbo: DeviceRecord = { device_id: 'n1', family: 'nimbo' };
const linux: AccessibilityState = { status: 'unknown', needed: false, repairUrl: null };
const idle = { busy: false, statusText: null };

const run = (patch: Partial<DoctorInput>) => {
  const checks = doctorChecks({ scope: 'tallowmere', status: up, devices: [tallowmere], accessibility: linux, start: idle, ...patch });
  return { rows: checks.map((c) => [c.id, c.status, c.detail, c.action]), summary: doctorSummary(checks) };
};

describe('connection doctor', () => {
  test('service down: one failing check, the device unknown, "1 issue to fix"', () => {
    expect(run({ status: down, accessibility: 'failed' })).toEqual({
      rows: [
        ['service', 'fail', 'Not reachable. Start it below. A failure reports the reason and the next step.', 'start-service'],
        ['device', 'unknown', 'Can’t check until the background service is connected.', null],
      ],
      summary: { tone: 'fail', text: '1 issue to fix' },
    });
  });

  test.each<[string, Partial<DoctorInput>, unknown[][], string]>([
    ['all clear on Linux (no permission check)', {}, [['service', 'ok', 'Connected over ws · service 2.1.0 (beta)', null], ['device', 'ok', 'A Tallowmere is connected.', null]], 'All clear'],
    ['no status yet', { status: null, accessibility: 'reading' }, [['service', 'pending', 'Checking…', null], ['device', 'unknown', 'Can’t check until the background service is connected.', null]], 'Running checks…'],
    [
      'incompatible, no channel',
      { status: { kind: 'incompatible-version', client_version: '1', supported_min: '2', supported_max: '2', daemon_version: null } },
      [['service', 'warn', 'The app and the background service are on incompatible versions — restart Corvane to finish updating.', null], ['device', 'unknown', 'Can’t check until the background service is connected.', null]],
      '1 thing to look at',
    ],
    [
      'no Tallowmere, permission denied',
      { devices: [nimbo], accessibility: { status: 'denied', needed: true, repairUrl: 'x-apple:a11y' } },
      [
        ['service', 'ok', 'Connected over ws · service 2.1.0 (beta)', null],
        ['device', 'warn', 'No Tallowmere detected. Plug it in over USB, or pair it over Bluetooth.', 'go-connections'],
        ['accessibility', 'fail', 'Off. Writer actions and per-app keymaps require this permission in System Settings.', 'open-accessibility'],
      ],
      '1 issue to fix',
    ],
    ['reading the permission', { accessibility: 'reading' }, [['service', 'ok', 'Connected over ws · service 2.1.0 (beta)', null], ['device', 'ok', 'A Tallowmere is connected.', null], ['accessibility', 'pending', 'Checking…', null]], 'Running checks…'],
    ['the read failed', { accessibility: 'failed', devices: [] }, [['service', 'ok', 'Connected over ws · service 2.1.0 (beta)', null], ['device', 'warn', 'No Tallowmere detected. Plug it in over USB, or pair it over Bluetooth.', 'go-connections'], ['accessibility', 'warn', 'Couldn’t check the permission. Re-run checks to try again.', null]], '2 things to look at'],
    ['granted and needed', { accessibility: { status: 'granted', needed: true, repairUrl: null } }, [['service', 'ok', 'Connected over ws · service 2.1.0 (beta)', null], ['device', 'ok', 'A Tallowmere is connected.', null], ['accessibility', 'ok', 'Granted. Writer actions and per-app keymaps are available.', null]], 'All clear'],
    ['a start under way', { status: down, start: { busy: true, statusText: 'Starting the background service…' } }, [['service', 'pending', 'Starting the background service…', 'start-service'], ['device', 'unknown', 'Can’t check until the background service is connected.', null]], 'Running checks…'],
  ])('%s', (_name, patch, rows, summary) => {
    const result = run(patch);
    expect([result.rows, result.summary.text]).toEqual([rows, summary]);
  });

  test('any scope counts every device, with its own texts', () => {
    const count = (devices: DeviceRecord[]) => doctorChecks({ scope: 'any', status: up, devices, accessibility: linux, start: idle })[1]!;
    expect([count([]).detail, count([]).action]).toEqual(['No Quillmoor detected. Plug it into this computer with a USB cable.', 'add-device']);
    expect(count([tallowmere, nimbo]).detail).toBe('2 Quillmoors are connected.');
    expect(doctorDescription('any', false)).toBe('The background service and your Quillmoor — checked in one pass.');
    expect(doctorDescription('tallowmere', true)).toBe('The service, your Tallowmere, and permissions — checked in one pass.');
  });
});
