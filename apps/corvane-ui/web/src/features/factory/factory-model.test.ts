import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { elapsedText, pageFooter, pageSteps, resultColour, resultLine, resultText, startSession, stepLabel, withSteps } from './run-model';
import {
  FLOORS_ERROR,
  JOG_ERROR,
  SHA_ERROR,
  formOf,
  parseJogs,
  settingsFromForm,
  timerJogWarning,
  type FactorySettings,
} from './station-settings';
import { attemptsText, localTime, recordQuery, uploadLine } from './history-model';

const settings: FactorySettings = {
  expectedFirmware: '0.1.34',
  expectedGitSha: 'a1b2c3d4',
  pdRequiredMv: 15000,
  batteryMinPercent: 40,
  rssiMinDbm: -70,
  wordometerTestJogs: [],
  timerTestJogs: [60, -60],
  exportDir: null,
  benchWaivePd: false,
  stationName: 'line-2',
};

describe('run records', () => {
  it.each([
    ['pass', false, 'PASS', 'success-text-strong'],
    ['pass', true, 'PASS · PD waived (bench)', 'warning-text-strong'],
    ['incomplete', false, 'INCOMPLETE', 'base-text-weak'],
    ['rework', true, 'FAIL · PD waived (bench)', 'error-surface-text'],
    ['something-new', false, 'FAIL', 'error-surface-text'],
  ])('%s (waived %s) reads %s', (disposition, pdWaived, text, colour) => {
    expect(resultText({ disposition, pdWaived })).toBe(text);
    expect(resultColour({ disposition, pdWaived })).toBe(colour);
  });

  it('labels known steps and lets an unknown id show itself', () => {
    expect(stepLabel('motor-timer')).toBe('Motor — timer');
    expect(stepLabel('hardware-id')).toBe('Burned-in IDs');
    expect(stepLabel('toString')).toBe('toString');
  });

  it('posted steps replace the gate of the same id and keep the order', () => {
    const gates = [
      { id: 'serial-match', status: 'pass', detail: null },
      { id: 'hmi', status: 'pending', detail: null },
    ];
    const session = withSteps(startSession('0123456789ab', 'TM0000001', 'dev-1', gates, 0), [
      ...pageSteps('hmi', { status: 'pass', detail: 'ok' }),
      ...pageSteps('motors', [
        { status: 'pass', detail: 'timer' },
        { status: 'fail', detail: 'wordometer' },
      ]),
    ]);
    expect(session.steps.map((step) => [step.id, step.status, step.detail])).toEqual([
      ['serial-match', 'pass', null],
      ['hmi', 'pass', 'ok'],
      ['motor-timer', 'pass', 'timer'],
      ['motor-wordometer', 'fail', 'wordometer'],
    ]);
    expect(session.steps[2]).toMatchObject({ kind: 'MotorTimer', attempts: 1, measurements: [] });
  });

  it.each([
    [0, '0:00'],
    [59_999, '0:59'],
    [61_000, '1:01'],
    [3_725_000, '62:05'],
    [-5_000, '0:00'],
  ])('a run %i ms old shows %s', (ms, text) => {
    expect(elapsedText(1_000_000, 1_000_000 + ms)).toBe(text);
  });

  it('footer and result line', () => {
    expect(pageFooter('abcdef0123456789', 3)).toBe('Run abcdef01 · step 3 of 5');
    expect(resultLine({ serial: 'TM1', durationMs: 83_600, failSummary: null })).toBe('TM1 · 84 s');
    expect(resultLine({ serial: 'TM1', durationMs: 1_200, failSummary: 'hmi: fail' })).toBe('TM1 · 1 s — hmi: fail');
  });
});

describe('station settings', () => {
  const save = (edits: Partial<ReturnType<typeof formOf>>) => settingsFromForm(settings, { ...formOf(settings), ...edits });

  it.each([
    ['100000, -100001, 1', [100000, -100001, 1]],
    [' 60 ,, -60 , ', [60, -60]],
    ['', []],
    ['100000, 0', null],
    ['1.5', null],
    ['12abc', null],
    ['99999999999999999999', null],
  ])('jogs %j read as %j', (text, jogs) => {
    expect(parseJogs(text)).toEqual(jogs);
  });

  it.each([
    [{ wordometerTestJogs: '100000, 0' }, JOG_ERROR],
    [{ timerTestJogs: 'x', pdVolts: '' }, JOG_ERROR],
    [{ pdVolts: '0' }, FLOORS_ERROR],
    [{ pdVolts: '' }, FLOORS_ERROR],
    [{ batteryMinPercent: '101' }, FLOORS_ERROR],
    [{ rssiMinDbm: '-' }, FLOORS_ERROR],
    [{ expectedGitSha: 'a1b2c3', batteryMinPercent: '101' }, FLOORS_ERROR],
    [{ expectedGitSha: 'a1b2c3' }, SHA_ERROR],
    [{ expectedGitSha: 'g'.repeat(8) }, SHA_ERROR],
    [{ expectedGitSha: 'a'.repeat(41) }, SHA_ERROR],
  ])('refuses %j', (edits, error) => {
    expect(save(edits)).toEqual({ ok: false, error });
  });

  it('a settings answer missing members reads as blank fields', () => {
    expect(formOf({ expectedFirmware: '2.4.1' } as FactorySettings)).toEqual({
      expectedFirmware: '2.4.1',
      expectedGitSha: '',
      pdVolts: '',
      batteryMinPercent: '',
      rssiMinDbm: '',
      wordometerTestJogs: '',
      timerTestJogs: '',
      exportDir: '',
      benchWaivePd: false,
    });
  });

  it('sends the settings as read with the edits, blanks as null', () => {
    const result = save({
      expectedFirmware: '  ',
      expectedGitSha: ' ABCDEF0123 ',
      pdVolts: '9.0005',
      wordometerTestJogs: '',
      exportDir: '/srv/results',
      benchWaivePd: true,
    });
    expect(result).toEqual({
      ok: true,
      settings: {
        ...settings,
        expectedFirmware: null,
        expectedGitSha: 'abcdef0123',
        pdRequiredMv: 9001,
        wordometerTestJogs: [],
        exportDir: '/srv/results',
        benchWaivePd: true,
      },
    });
  });

  it.each([
    ['60, -60', null],
    ['120, -120', null],
    [
      '240, -240',
      '240 ticks is 4.0 full drum rotations — roughly 24 s of travel each way at ~0.1 s per tick. Ticks are minutes on the timer drum, not wordometer counts; 60, -60 is the full-rotation test.',
    ],
    ['-12345', '12,345 ticks is 205.8 full drum rotations — roughly 1,235 s of travel each way'],
    ['240, 0', null],
  ])('timer jogs %j warn %j', (text, warning) => {
    const shown = timerJogWarning(text);
    if (warning === null) expect(shown).toBeNull();
    else expect(shown?.startsWith(warning)).toBe(true);
  });
});

describe('history', () => {
  it.each([
    [{ configured: true, lastError: 'HTTP 503', pending: 3, ackedThisSession: 9 }, 'Ledgerhall sync error — 3 queued · HTTP 503', true],
    [{ configured: true, lastError: null, pending: 2, ackedThisSession: 9 }, 'Ledgerhall: 2 record(s) uploading…', false],
    [{ configured: true, lastError: null, pending: 0, ackedThisSession: 9 }, 'Ledgerhall: synced (9 uploaded this session)', false],
    [
      { configured: false, lastError: 'no key', pending: 4, ackedThisSession: 0 },
      'Ledgerhall sync off (no station key provisioned) — 4 record(s) queued locally',
      false,
    ],
  ])('upload line for %j', (status, text, error) => {
    expect(uploadLine(status)).toEqual({ text, error });
  });

  describe('in a zone with summer time', () => {
    const zone = process.env.TZ;
    beforeAll(() => {
      process.env.TZ = 'America/New_York';
    });
    afterAll(() => {
      if (zone === undefined) delete process.env.TZ;
      else process.env.TZ = zone;
    });

    it('sends local-day bounds, upper-case serial and the disposition of the result button', () => {
      expect(recordQuery({ serial: ' tm00a1 ', result: 'fail', from: '2026-03-08', to: '2026-03-08' })).toEqual({
        serial: 'TM00A1',
        disposition: 'rework',
        from: '2026-03-08T05:00:00.000Z',
        to: '2026-03-09T03:59:59.999Z',
      });
      expect(recordQuery({ serial: '', result: 'all', from: '', to: 'garbage' })).toEqual({ serial: null, disposition: null, from: null, to: null });
    });
  });

  it('an unreadable finish time shows as stored; attempts only when more than one', () => {
    expect(localTime('sometime Tuesday')).toBe('sometime Tuesday');
    expect(attemptsText({ attempts: 1 })).toBe('');
    expect(attemptsText({ attempts: 3 })).toBe(' (3 attempts)');
  });
});
