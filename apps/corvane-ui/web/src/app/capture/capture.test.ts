import { afterEach, describe, expect, it, vi } from 'vitest';
import { installBridge, type HostBridge } from '../../host/bridge';
import { installConsoleCapture, type ConsoleLevel } from './console-capture';
import { consoleLine, formatConsoleValue } from './console-format';
import { buildUiErrorReport, installErrorCapture, type UiErrorReport } from './error-capture';
import { installPageCaptures } from './page-captures';
import { redactLine } from './redact';
import { parseStack } from './stack';

function errorWithStack(name: string, message: string, stack: string): Error {
  const error = new Error(message);
  error.name = name;
  error.stack = stack;
  return error;
}

function consoleRig(send: (level: ConsoleLevel, message: string) => Promise<unknown> = async () => null) {
  let clock = 1_000_000;
  const sent: [ConsoleLevel, string][] = [];
  const underlying = { warn: vi.fn(), error: vi.fn() };
  const fakeConsole = { ...underlying };
  const target = new EventTarget();
  const capture = installConsoleCapture({
    send: (level, message) => {
      sent.push([level, message]);
      return send(level, message);
    },
    now: () => clock,
    console: fakeConsole,
    target: target as unknown as Window,
  });
  return {
    sent,
    underlying,
    console: fakeConsole,
    target,
    capture,
    advance: (ms: number) => {
      clock += ms;
    },
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

afterEach(() => {
  installBridge(null);
});

describe('console values', () => {
  const circular: Record<string, unknown> = {};
  circular.self = circular;
  it.each([
    ['text', 'plain', 'plain'],
    ['undefined', undefined, 'undefined'],
    ['null', null, 'null'],
    ['number', 42, '42'],
    ['small object', { a: 1, b: 'x' }, '{"a":1,"b":"x"}'],
    ['huge nested array', { rows: Array.from({ length: 200 }, (_, i) => [i, i]) }, '[object Object] (too large to log)'],
    ['long text member', { note: 'y'.repeat(1000) }, '[object Object] (too large to log)'],
    ['circular object', circular, '[object Object]'],
    ['array', [1, 2], '[1,2]'],
    [
      'error with stack',
      errorWithStack('TypeError', 'bad', 'TypeError: bad\n    at a (x.js:1:1)\n  at b (y.js:2:2)\nat c (z.js:3:3)\nat d (w.js:4:4)'),
      'TypeError: bad (at a (x.js:1:1) | at b (y.js:2:2) | at c (z.js:3:3))',
    ],
    ['error without frames', errorWithStack('Error', 'only', 'Error: only'), 'Error: only'],
  ])('%s', (_name, value, text) => {
    expect(formatConsoleValue(value)).toBe(text);
  });

  it('cuts each argument to 1000 characters and joins them with blanks', () => {
    expect(consoleLine(['a'.repeat(5000), 'b'])).toBe(`${'a'.repeat(1000)}… b`);
    expect(consoleLine(['a'.repeat(1000)])).toBe('a'.repeat(1000));
  });
});

describe('redaction', () => {
  it.each([
    ['https://api.example.com/v1/x?token=abc&b=2 done', 'https://api.example.com/v1/x?<redacted> done'],
    ['(see http://h/p#frag) next', '(see http://h/p?<redacted>) next'],
    ['ws://127.0.0.1:9/?token=qmd1_x"', 'ws://127.0.0.1:9/?<redacted>"'],
    ['no query https://h/p stays', 'no query https://h/p stays'],
    ['mail Jo.Doe+tag@mail.example.org now', 'mail <email> now'],
    ['not@mail', 'not@mail'],
    ['open /home/alice/notes.txt', 'open /home/<user>/notes.txt'],
    ['open /Users/Bob/x', 'open /Users/<user>/x'],
    ['open C:\\Users\\carol\\AppData', 'open C:\\Users\\<user>\\AppData'],
  ])('%s', (line, redacted) => {
    expect(redactLine(line)).toBe(redacted);
  });
});

describe('console capture', () => {
  it('passes calls on, then forwards them with their level', () => {
    const rig = consoleRig();
    rig.console.warn('careful', { n: 1 });
    rig.console.error('see https://h/p?secret=1');
    expect(rig.underlying.warn).toHaveBeenCalledWith('careful', { n: 1 });
    expect(rig.sent).toEqual([
      ['warn', 'careful {"n":1}'],
      ['error', 'see https://h/p?<redacted>'],
    ]);
  });

  it('sends 120 lines a minute and reports the dropped ones with the next line after it', () => {
    const rig = consoleRig();
    for (let i = 0; i < 130; i++) rig.console.error(`e${i}`);
    expect(rig.sent).toHaveLength(120);
    expect(rig.sent.at(-1)).toEqual(['error', 'e119']);
    rig.advance(59_999);
    rig.console.error('still dropped');
    expect(rig.sent).toHaveLength(120);
    rig.advance(1);
    rig.console.error('next');
    expect(rig.sent.slice(120)).toEqual([
      ['warn', 'console capture: 11 events dropped in the last minute (rate limit)'],
      ['error', 'next'],
    ]);
  });

  it('stays silent after a refused line until the next minute', async () => {
    let refuse = true;
    const rig = consoleRig(() => (refuse ? Promise.reject(new Error('no such command')) : Promise.resolve(null)));
    rig.console.error('first');
    await settle();
    rig.console.error('second');
    expect(rig.sent.map(([, m]) => m)).toEqual(['first']);
    refuse = false;
    rig.advance(60_000);
    rig.console.error('third');
    expect(rig.sent.map(([, m]) => m)).toEqual(['first', 'third']);
  });

  it('does not capture console calls made while it formats', () => {
    const rig = consoleRig();
    const noisy = {
      toJSON() {
        rig.console.warn('from inside');
        return 'noisy';
      },
    };
    rig.console.error(noisy);
    expect(rig.sent).toEqual([['error', '"noisy"']]);
    expect(rig.underlying.warn).toHaveBeenCalledWith('from inside');
  });

  it('forwards uncaught errors and rejections', () => {
    const rig = consoleRig();
    const error = errorWithStack('RangeError', 'too far', 'RangeError: too far');
    rig.target.dispatchEvent(
      Object.assign(new Event('error'), { error, message: 'Uncaught RangeError', filename: 'http://h/a.js', lineno: 3, colno: 9 }),
    );
    rig.target.dispatchEvent(Object.assign(new Event('error'), { error: null, message: 'Script error.', filename: '' }));
    rig.target.dispatchEvent(Object.assign(new Event('unhandledrejection'), { reason: 'gone' }));
    expect(rig.sent).toEqual([
      ['error', 'uncaught: RangeError: too far at http://h/a.js:3:9'],
      ['error', 'uncaught: Script error.'],
      ['error', 'unhandled rejection: gone'],
    ]);
  });

  it('restores the console and stops listening when uninstalled', () => {
    const rig = consoleRig();
    rig.capture.uninstall();
    expect(rig.console.warn).toBe(rig.underlying.warn);
    expect(rig.console.error).toBe(rig.underlying.error);
    rig.target.dispatchEvent(Object.assign(new Event('unhandledrejection'), { reason: 'late' }));
    expect(rig.sent).toEqual([]);
  });
});

describe('stack parsing', () => {
  it('reads V8 frames, skipping the header, and cuts files at the query', () => {
    const stack = [
      'TypeError: x is not a function',
      '    at render (http://127.0.0.1/assets/index-ab.js?v=2:10:5)',
      '    at http://127.0.0.1/assets/router.js#top:7:1',
      '    at new Thing (C:\\app\\thing.js:1:2)',
      '    at Array.map (<anonymous>)',
      '    at <anonymous>',
      '    garbage line',
    ].join('\n');
    expect(parseStack(stack, 'TypeError', 'x is not a function')).toEqual([
      { function: 'render', file: 'index-ab.js', line: 10, column: 5 },
      { function: null, file: 'router.js', line: 7, column: 1 },
      { function: 'new Thing', file: 'thing.js', line: 1, column: 2 },
      { function: 'Array.map', file: null, line: null, column: null },
      { function: null, file: null, line: null, column: null },
    ]);
  });

  it('reads JavaScriptCore frames and their native lines once a frame is seen', () => {
    const stack = ['map@[native code]', 'render@http://h/a.js:4:8', '@http://h/b.js:1:1', 'plain.js:2:3', 'forEach@[native code]'].join('\n');
    expect(parseStack(stack, 'Error', 'not in this stack')).toEqual([
      { function: 'render', file: 'a.js', line: 4, column: 8 },
      { function: null, file: 'b.js', line: 1, column: 1 },
      { function: 'forEach', file: null, line: null, column: null },
    ]);
  });

  it('keeps at most 64 frames', () => {
    const stack = Array.from({ length: 80 }, (_, i) => `f${i}@http://h/a.js:${i + 1}:1`).join('\n');
    const frames = parseStack(stack, 'Error', '');
    expect(frames).toHaveLength(64);
    expect(frames.at(-1)?.function).toBe('f63');
  });
});

describe('error reports', () => {
  it.each([
    ['a text', 'boom', { kind: 'NonErrorThrown', message: 'string', mechanism: 'onerror', frames: [] }],
    ['null', null, { kind: 'NonErrorThrown', message: 'null', mechanism: 'onerror', frames: [] }],
    ['a number', 7, { kind: 'NonErrorThrown', message: 'number', mechanism: 'onerror', frames: [] }],
    [
      'an error without a name',
      errorWithStack('', 'odd', 'odd\n at f (http://h/x.js:1:2)'),
      { kind: 'Error', message: 'odd', mechanism: 'onerror', frames: [{ function: 'f', file: 'x.js', line: 1, column: 2 }] },
    ],
  ])('from %s', (_name, thrown, report) => {
    expect(buildUiErrorReport(thrown, 'onerror')).toEqual(report);
  });

  function errorRig() {
    const sent: UiErrorReport[] = [];
    const target = new EventTarget();
    const capture = installErrorCapture({
      send: async (report) => {
        sent.push(report);
        throw new Error('host refused');
      },
      target: target as unknown as Window,
    });
    return { sent, target, capture };
  }

  it('sends each distinct error once and at most 25 per page load', async () => {
    const rig = errorRig();
    const same = errorWithStack('Error', 'loop', 'Error: loop\n at tick (http://h/a.js:1:1)');
    for (let i = 0; i < 5; i++) rig.capture.report(same, 'onerror');
    expect(rig.sent).toHaveLength(1);
    for (let i = 0; i < 30; i++) rig.capture.report(new Error(`distinct ${i}`), 'onerror');
    expect(rig.sent).toHaveLength(25);
    expect(rig.sent.at(-1)?.message).toBe('distinct 23');
    await settle();
  });

  it('reports window errors that carry an error, rejections, and render failures', () => {
    const rig = errorRig();
    rig.target.dispatchEvent(Object.assign(new Event('error'), { error: null, message: 'Script error.' }));
    rig.target.dispatchEvent(Object.assign(new Event('error'), { error: new TypeError('t') }));
    rig.target.dispatchEvent(Object.assign(new Event('unhandledrejection'), { reason: 'r' }));
    rig.capture.reportRenderError(new RangeError('render'));
    expect(rig.sent.map((r) => [r.kind, r.message, r.mechanism])).toEqual([
      ['TypeError', 't', 'onerror'],
      ['NonErrorThrown', 'string', 'unhandledrejection'],
      ['RangeError', 'render', 'react'],
    ]);
  });
});

describe('installing the captures', () => {
  it('leaves the console untouched in a browser preview', () => {
    const pageConsole = { warn: vi.fn(), error: vi.fn() } as unknown as Console;
    const { warn } = pageConsole;
    expect(installPageCaptures(new EventTarget() as unknown as Window, pageConsole)).toBeNull();
    expect(pageConsole.warn).toBe(warn);
  });

  it('sends to the host commands inside the shell', async () => {
    const calls: [string, unknown][] = [];
    const bridge: HostBridge = {
      windowLabel: 'main',
      invoke: async <T,>(command: string, args?: Record<string, unknown>) => {
        calls.push([command, args]);
        return null as T;
      },
      listen: async () => () => {},
    };
    installBridge(bridge);
    const pageConsole = { warn: vi.fn(), error: vi.fn() } as unknown as Console;
    const captures = installPageCaptures(new EventTarget() as unknown as Window, pageConsole);
    pageConsole.warn('low disk');
    captures?.errors.reportRenderError('thrown text');
    await settle();
    expect(calls).toEqual([
      ['ui_console_log', { level: 'warn', message: 'low disk' }],
      ['report_ui_error', { report: { kind: 'NonErrorThrown', message: 'string', mechanism: 'react', frames: [] } }],
    ]);
  });
});
