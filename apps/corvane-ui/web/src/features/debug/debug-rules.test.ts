import { describe, expect, it } from 'vitest';
import { CHIPS, defaultProbe, flashedText, formatOfPath, identifyText, probeOptionLabel, usbId, vendorWarning, verifyText, verifyVerdict, type Probe } from './bench';
import { FrameStore } from './frame-store';
import {
  EMPTY_FILTER,
  exportFileName,
  frameCountText,
  frameTime,
  framesToNdjson,
  insertFrame,
  normaliseTraceFilter,
  visibleFrames,
  type Frame,
} from './frames';
import { RECIPES_KEY, readRecipes, recipesOf, saveRecipe, type Recipe } from './recipes';
import { defaultValue, integerLimits, typeName, type Schema } from './schema';

const frame = (over: Partial<Frame>): Frame => ({
  timestamp_ms: 0,
  direction: 'out',
  address: 'primary',
  endpoint: 'ping',
  payload_json: null,
  hex: '01',
  ...over,
});

describe('keeping frames', () => {
  it.each([
    ['1, 3, 2', [1, 3, 2], [1, 2, 3]],
    ['3, 2, 1', [3, 2, 1], [1, 2, 3]],
    ['one without a tap order goes last', [2, 1, undefined], [1, 2, undefined]],
    ['nothing moves before one without a tap order', [2, undefined, 1], [2, undefined, 1]],
    ['an equal tap order goes before its twin', [1, 2, 2], [1, 2, 2]],
  ])('arriving %s', (_, arriving, listed) => {
    const frames: Frame[] = [];
    for (const [n, t] of arriving.entries()) insertFrame(frames, frame({ tap_order: t, hex: String(n) }), 10);
    expect(frames.map((f) => f.tap_order)).toEqual(listed);
  });

  it('keeps the newest frames beyond the cap', () => {
    const frames: Frame[] = [];
    for (let t = 1; t <= 7; t++) insertFrame(frames, frame({ tap_order: t }), 5);
    expect(frames.map((f) => f.tap_order)).toEqual([3, 4, 5, 6, 7]);
  });

  it('drops frames while paused and tells the view once per animation frame', () => {
    const pending: (() => void)[] = [];
    const store = new FrameStore(1000, (run) => pending.push(run));
    let heard = 0;
    store.subscribe(() => heard++);
    for (let t = 1; t <= 50; t++) store.add(frame({ tap_order: t }));
    expect(pending).toHaveLength(1);
    pending.shift()!();
    expect(heard).toBe(1);
    expect(store.getSnapshot().frames).toHaveLength(50);
    store.setPaused(true);
    store.add(frame({ tap_order: 99 }));
    pending.shift()!();
    expect(store.getSnapshot()).toMatchObject({ paused: true });
    expect(store.getSnapshot().frames).toHaveLength(50);
  });
});

describe('filtering', () => {
  const frames = [
    frame({ direction: 'out', address: 'primary', endpoint: 'set_led', trace: '4bf92f3577b34da6a3ce929d0e0e4736' }),
    frame({ direction: 'in', address: 'primary', endpoint: 'set_led', trace: '4BF92F3577B34DA6A3CE929D0E0E4736' }),
    frame({ direction: 'out', address: 'motor', endpoint: 'jog', trace: 'aaaa0000000000000000000000000000' }),
    frame({ direction: 'in', address: 'passthrough', endpoint: 'raw' }),
  ];
  it.each([
    ['nothing', EMPTY_FILTER, [0, 1, 2, 3]],
    ['direction', { ...EMPTY_FILTER, direction: 'in' }, [1, 3]],
    ['address', { ...EMPTY_FILTER, address: 'motor' }, [2]],
    ['endpoint, case-sensitive', { ...EMPTY_FILTER, endpoint_contains: 'led' }, [0, 1]],
    ['endpoint in another case', { ...EMPTY_FILTER, endpoint_contains: 'LED' }, []],
    ['a quoted trace_id field', { ...EMPTY_FILTER, trace: 'trace_id: "4BF92F35"' }, [0, 1]],
    ['a traceparent', { ...EMPTY_FILTER, trace: '00-4bf92f3577b34da6a3ce929d0e0e4736-00f067aa0ba902b7-01' }, [0, 1]],
    ['a trace of blanks', { ...EMPTY_FILTER, trace: '   ' }, [0, 1, 2, 3]],
    ['a prefix with address', { ...EMPTY_FILTER, trace: 'AAAA', address: 'motor' }, [2]],
  ] as const)('by %s', (_, filter, shown) => {
    expect(visibleFrames(frames, filter).map((f) => frames.indexOf(f))).toEqual(shown);
  });

  it.each([
    ['  Trace: 4BF92F35 ', '4bf92f35'],
    ['"trace_id":"4bf9-2f35",', '4bf9-2f35'],
    ['trace 4bf9', '4bf9'],
    ['00-4BF92F3577B34DA6A3CE929D0E0E4736-00F067AA0BA902B7-01', '4bf92f3577b34da6a3ce929d0e0e4736'],
    ['00-4bf9-00f0-01', '00-4bf9-00f0-01'],
    ['traceid: 4bf9', 'traceid: 4bf9'],
  ])('normalises %j to %j', (text, normal) => {
    expect(normaliseTraceFilter(text)).toBe(normal);
  });
});

describe('counts and export', () => {
  it.each([
    [0, 0, '0 of 0 frames'],
    [1, 1, '1 of 1 frame'],
    [0, 1, '0 of 1 frame'],
    [2, 5, '2 of 5 frames'],
  ])('%i visible of %i: %s', (visible, total, text) => {
    expect(frameCountText(visible, total)).toBe(text);
  });

  it('writes NDJSON: compact lines, each ended, nothing for none', () => {
    const f = frame({ payload_json: { a: [1, 'é'] }, trace: 'ab' });
    expect(framesToNdjson([f, f])).toBe(`${JSON.stringify(f)}\n${JSON.stringify(f)}\n`);
    expect(framesToNdjson([f]).split('\n')).toEqual([
      '{"timestamp_ms":0,"direction":"out","address":"primary","endpoint":"ping","payload_json":{"a":[1,"é"]},"hex":"01","trace":"ab"}',
      '',
    ]);
    expect(framesToNdjson([])).toBe('');
  });

  it('names the export after the UTC time, and shows times of day in UTC', () => {
    expect(exportFileName(new Date(Date.UTC(2026, 11, 19, 9, 5, 7, 42)))).toBe('quillmoor-debug-frames-2026-12-19T09-05-07.ndjson');
    expect(frameTime(Date.UTC(2026, 0, 1, 3, 4, 5, 6))).toBe('03:04:05.006');
  });
});

describe('schemas', () => {
  const u8: Schema = { kind: 'integer', signed: false, bits: 8 };
  it.each<[Schema, unknown, string]>([
    [{ kind: 'unit' }, {}, 'unit'],
    [{ kind: 'bool' }, false, 'bool'],
    [{ kind: 'integer', signed: true, bits: 32 }, 0, 'i32'],
    [{ kind: 'float', bits: 64 }, 0, 'f64'],
    [{ kind: 'char' }, 'a', 'char'],
    [{ kind: 'str' }, '', 'str'],
    [{ kind: 'bytes' }, '', 'bytes (UTF-8 text)'],
    [{ kind: 'option', inner: u8 }, null, 'option<u8>'],
    [{ kind: 'seq', inner: u8 }, [], 'list<u8>'],
    [{ kind: 'tuple', items: [u8, { kind: 'bool' }] }, [0, false], 'tuple(u8, bool)'],
    [{ kind: 'array', inner: u8, len: 3 }, [0, 0, 0], '[u8; 3]'],
    [{ kind: 'map', key: { kind: 'str' }, value: u8 }, {}, 'map<str, u8>'],
    [{ kind: 'struct', name: 'Led', fields: [{ name: 'on', schema: { kind: 'bool' } }, { name: 'rgb', schema: { kind: 'tuple', items: [u8, u8] } }] }, { on: false, rgb: [0, 0] }, 'Led'],
    [{ kind: 'enum', name: 'Drum', variants: [{ name: 'Timer', payload: { kind: 'unit' } }] }, 'Timer', 'Drum'],
    [{ kind: 'enum', name: 'Layer', variants: [{ name: 'App', payload: { kind: 'newtype', inner: u8 } }] }, { App: 0 }, 'Layer'],
    [{ kind: 'enum', name: 'L', variants: [{ name: 'Pair', payload: { kind: 'tuple', items: [u8, u8] } }] }, { Pair: [0, 0] }, 'L'],
    [{ kind: 'enum', name: 'L', variants: [{ name: 'C', payload: { kind: 'struct', fields: [{ name: 'id', schema: u8 }] } }] }, { C: { id: 0 } }, 'L'],
    [{ kind: 'ref', name: 'LayerRule' }, null, 'LayerRule'],
  ])('%j defaults to %j and is called %s', (schema, value, name) => {
    expect(defaultValue(schema)).toEqual(value);
    expect(typeName(schema)).toBe(name);
  });

  it.each([
    [false, 8, 0, 255],
    [false, 64, 0, 9007199254740991],
    [true, 8, -128, 127],
    [true, 64, -(2 ** 53), 2 ** 53 - 1],
  ])('integer signed %s with %i bits: %d to %d', (signed, bits, min, max) => {
    expect(integerLimits(signed, bits)).toEqual([min, max]);
  });
});

describe('recipes', () => {
  const memory = (text: string | null = null) => {
    const store = new Map<string, string>();
    if (text !== null) store.set(RECIPES_KEY, text);
    return { getItem: (k: string) => store.get(k) ?? null, setItem: (k: string, v: string) => void store.set(k, v) };
  };
  const recipe = (payload: string, at: number, endpoint = 'set_led'): Recipe => ({ mcu: 'primary', endpoint, payload_json: payload, saved_at_ms: at });

  it('keeps the last five of an endpoint, newest first, and leaves other endpoints alone', () => {
    const storage = memory();
    saveRecipe(storage, recipe('{"other":1}', 0, 'ping'));
    for (let n = 1; n <= 7; n++) saveRecipe(storage, recipe(`{"n":${n}}`, n));
    const list = readRecipes(storage);
    expect(recipesOf(list, { mcu: 'primary', endpoint: 'set_led' }).map((r) => r.payload_json)).toEqual(['{"n":7}', '{"n":6}', '{"n":5}', '{"n":4}', '{"n":3}']);
    expect(recipesOf(list, { mcu: 'primary', endpoint: 'ping' })).toHaveLength(1);
  });

  it('moves a repeated payload to the top without a second copy', () => {
    const storage = memory();
    for (const [n, p] of ['{"a":1}', '{"b":2}', '{"a":1}'].entries()) saveRecipe(storage, recipe(p, n));
    expect(readRecipes(storage).map((r) => [r.payload_json, r.saved_at_ms])).toEqual([['{"a":1}', 2], ['{"b":2}', 1]]);
  });

  it.each([['not json'], ['{"a":1}'], ['[{"mcu":"gpu","endpoint":"x","payload_json":"{}","saved_at_ms":1}, 3]']])('reads %s as none', (text) => {
    expect(readRecipes(memory(text))).toEqual([]);
    expect(readRecipes(null)).toEqual([]);
  });
});

describe('bench tools', () => {
  const jlink: Probe = { identifier: 'J-Link', vendorId: 4966, productId: 0x0105, serialNumber: '000801234567' };
  const stlink: Probe = { identifier: 'ST-Link', vendorId: 1155, productId: 0x374e, serialNumber: '003A0029313351' };
  const [primary, motor] = CHIPS as [(typeof CHIPS)[0], (typeof CHIPS)[0]];

  it.each([
    ['both probes', [stlink, jlink], jlink, stlink],
    ['only an ST-Link', [stlink], stlink, stlink],
    ['none', [], undefined, undefined],
  ])('with %s the primary and motor chips default by vendor', (_, probes, forPrimary, forMotor) => {
    expect(defaultProbe(primary.target, probes)).toBe(forPrimary);
    expect(defaultProbe(motor.target, probes)).toBe(forMotor);
  });

  it('warns when the probe is not the chip’s vendor', () => {
    expect(vendorWarning(stlink, primary)).toBe(
      '⚠ ST-Link doesn’t match Primary (nRF52840)’s vendor (expected J-Link). Confirm this is the probe wired to this MCU before burning.',
    );
    expect(vendorWarning(stlink, motor)).toBeNull();
  });

  it.each([
    ['image.hex', 'hex'],
    ['image.ELF', 'elf'],
    ['image.Elf', 'elf'],
    ['image.elf.bak', 'hex'],
    ['elf', 'hex'],
  ])('%s is %s', (path, format) => {
    expect(formatOfPath(path)).toBe(format);
  });

  it('labels probes and ids, and shows "—" for a probe without a serial', () => {
    expect(usbId(4966)).toBe('0x1366');
    expect(usbId(0x374e)).toBe('0x374E');
    expect(probeOptionLabel(jlink)).toBe('J-Link · …234567');
    expect(probeOptionLabel({ ...jlink, serialNumber: null })).toBe('J-Link · —');
  });

  it('words the answers', () => {
    expect(identifyText({ chip: 'nRF52840_xxAA', coreCount: 1, cores: ['cortex-m4f'] })).toBe('✓ nRF52840_xxAA · 1 core (cortex-m4f)');
    expect(identifyText({ chip: 'X', coreCount: 2, cores: [] })).toBe('✓ X · 2 cores');
    expect(flashedText(1234567, 'primary')).toBe('Flashed 1,234,567 bytes to primary.');
    const result = {
      present: false,
      firmwareVersion: '2.4.1',
      buildInfo: { major: 2, minor: 4, patch: 1, channel: 'release', git_short_hash: null, signed: false },
      expected: { version: '2.4.2', channel: 'release', gitSha: '9f2c41d0b7e15a3c' },
      matches: false,
      mismatches: ['version 2.4.1 ≠ 2.4.2', 'unsigned'],
    };
    expect(verifyText(result)).toBe('⚠ not attached over the wire — running v2.4.1 · BuildInfo 2.4.1 release unknown UNSIGNED · expected 2.4.2 release 9f2c41d0 signed');
    expect(verifyVerdict(result)).toBe('MISMATCH: version 2.4.1 ≠ 2.4.2; unsigned');
    expect(verifyText({ present: true, firmwareVersion: null, buildInfo: null, expected: null, matches: true })).toBe('version unknown · BuildInfo unreadable');
  });
});
