// @vitest-environment node
import { describe, expect, test } from 'vitest';
import { base64ToBytes, bytesToBase64 } from './base64';

function pattern(size: number): Uint8Array {
  const bytes = new Uint8Array(size);
  let x = 2463534242;
  for (let i = 0; i < size; i++) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    bytes[i] = x & 0xff;
  }
  return bytes;
}

describe('Base64 of bodies', () => {
  test.each([
    ['empty', 0],
    ['one slice less one', 32767],
    ['one slice and one byte', 32769],
    ['100 KiB', 100 * 1024],
    ['3 MiB', 3 * 1024 * 1024],
  ])('%s round-trips byte for byte and matches one encoding of the whole', (_name, size) => {
    const bytes = pattern(size);
    const encoded = bytesToBase64(bytes);
    // An encoder written apart, and no padding before the end.
    expect(encoded === Buffer.from(bytes).toString('base64')).toBe(true);
    expect(encoded.slice(0, -2).includes('=')).toBe(false);
    const decoded = base64ToBytes(encoded);
    expect(decoded.length).toBe(size);
    expect(Buffer.compare(Buffer.from(decoded), Buffer.from(bytes))).toBe(0);
  });
});

describe('Base64 decoding', () => {
  test.each([
    ['', []],
    ['AA==', [0]],
    ['AAE=', [0, 1]],
    ['AAEC', [0, 1, 2]],
    ['AAE', [0, 1]],
    ['+/8=', [251, 255]],
  ])('%j', (text, bytes) => {
    expect([...base64ToBytes(text)]).toEqual(bytes);
  });

  test.each(['A', 'AA=A', 'AA A', 'AA-_', 'AAA==', 'é', 'AA==='])('%j is refused', (text) => {
    expect(() => base64ToBytes(text)).toThrow('the text is not Base64');
  });
});
