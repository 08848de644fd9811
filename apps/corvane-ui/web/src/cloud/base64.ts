// Standard Base64 of request and answer bodies (avatars of up to 3 MiB pass through here).
// Written over typed arrays rather than btoa/atob: those take binary strings, and building one
// from the bytes and back costs several times the encoding itself. The body is encoded once,
// as a whole (pieces encoded apart would each end in padding, corrupting any body that is not
// one piece).

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const ENCODE = new Uint8Array(64);
const DECODE = new Int16Array(256).fill(-1);
for (let i = 0; i < 64; i++) {
  ENCODE[i] = ALPHABET.charCodeAt(i);
  DECODE[ALPHABET.charCodeAt(i)] = i;
}
const PAD = 61; // "="
// Two characters at a time: 12 bits to a character pair, and a pair (read little-endian) back
// to its 12 bits, or -1.
const ENCODE_PAIR = new Uint16Array(4096);
const DECODE_PAIR = new Int16Array(65536).fill(-1);
for (let hi = 0; hi < 64; hi++) {
  for (let lo = 0; lo < 64; lo++) {
    ENCODE_PAIR[(hi << 6) | lo] = ENCODE[hi]! | (ENCODE[lo]! << 8);
    DECODE_PAIR[ENCODE[hi]! | (ENCODE[lo]! << 8)] = (hi << 6) | lo;
  }
}
const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

export function bytesToBase64(bytes: Uint8Array): string {
  const out = new Uint8Array(Math.ceil(bytes.length / 3) * 4);
  const whole = bytes.length - (bytes.length % 3);
  let o = 0;
  if (LITTLE_ENDIAN) {
    const pairs = new Uint16Array(out.buffer);
    let p = 0;
    for (let i = 0; i < whole; i += 3) {
      const n = (bytes[i]! << 16) | (bytes[i + 1]! << 8) | bytes[i + 2]!;
      pairs[p++] = ENCODE_PAIR[n >>> 12]!;
      pairs[p++] = ENCODE_PAIR[n & 4095]!;
    }
    o = p * 2;
  } else {
    for (let i = 0; i < whole; i += 3) {
      const n = (bytes[i]! << 16) | (bytes[i + 1]! << 8) | bytes[i + 2]!;
      out[o++] = ENCODE[n >>> 18]!;
      out[o++] = ENCODE[(n >>> 12) & 63]!;
      out[o++] = ENCODE[(n >>> 6) & 63]!;
      out[o++] = ENCODE[n & 63]!;
    }
  }
  const rest = bytes.length - whole;
  if (rest > 0) {
    const n = (bytes[whole]! << 16) | (rest === 2 ? bytes[whole + 1]! << 8 : 0);
    out[o++] = ENCODE[n >>> 18]!;
    out[o++] = ENCODE[(n >>> 12) & 63]!;
    out[o++] = rest === 2 ? ENCODE[(n >>> 6) & 63]! : PAD;
    out[o++] = PAD;
  }
  return new TextDecoder().decode(out);
}

/** Standard Base64, padded or not; anything else (white space included) is refused. */
export function base64ToBytes(text: string): Uint8Array {
  const chars = new TextEncoder().encode(text);
  let end = chars.length;
  if (end > 0 && chars[end - 1] === PAD) end--;
  if (end > 0 && chars[end - 1] === PAD) end--;
  if (end % 4 === 1 || (chars.length !== end && chars.length % 4 !== 0)) throw new SyntaxError('the text is not Base64');
  const out = new Uint8Array(Math.floor((end * 3) / 4));
  let o = 0;
  let i = 0;
  if (LITTLE_ENDIAN && chars.byteOffset % 2 === 0) {
    const pairs = new Uint16Array(chars.buffer, chars.byteOffset, end >>> 1);
    const quads = end >>> 2;
    for (let q = 0; q < quads; q++) {
      const hi = DECODE_PAIR[pairs[2 * q]!]!;
      const lo = DECODE_PAIR[pairs[2 * q + 1]!]!;
      if ((hi | lo) < 0) throw new SyntaxError('the text is not Base64');
      const n = (hi << 12) | lo;
      out[o++] = n >>> 16;
      out[o++] = (n >>> 8) & 255;
      out[o++] = n & 255;
    }
    i = quads * 4;
  }
  for (; i + 4 <= end; i += 4) {
    const a = DECODE[chars[i]!]!;
    const b = DECODE[chars[i + 1]!]!;
    const c = DECODE[chars[i + 2]!]!;
    const d = DECODE[chars[i + 3]!]!;
    if ((a | b | c | d) < 0) throw new SyntaxError('the text is not Base64');
    const n = (a << 18) | (b << 12) | (c << 6) | d;
    out[o++] = n >>> 16;
    out[o++] = (n >>> 8) & 255;
    out[o++] = n & 255;
  }
  const rest = end - i;
  if (rest > 0) {
    const a = DECODE[chars[i]!]!;
    const b = DECODE[chars[i + 1]!]!;
    const c = rest === 3 ? DECODE[chars[i + 2]!]! : 0;
    if ((a | b | c) < 0) throw new SyntaxError('the text is not Base64');
    const n = (a << 18) | (b << 12) | (c << 6);
    out[o++] = n >>> 16;
    if (rest === 3) out[o++] = (n >>> 8) & 255;
  }
  return out;
}
