// Content-Length framing of the Unix-socket channel: a header block of CR LF ended lines, an empty
// line, then exactly the stated number of body bytes. Written from the wire rules, independently of
// the host's reader, so that each side checks the other.

export const MAX_HEADER_BYTES = 8192;
export const MAX_FRAME_BYTES = 16 * 1024 * 1024;

export type FrameErrorKind = "invalid-data" | "unexpected-eof";

export class FrameError extends Error {
  constructor(
    readonly kind: FrameErrorKind,
    message: string,
  ) {
    super(message);
    this.name = "FrameError";
  }
}

export function encodeFrame(body: string | Uint8Array): Buffer {
  const bytes = typeof body === "string" ? Buffer.from(body, "utf8") : Buffer.from(body);
  return Buffer.concat([Buffer.from(`Content-Length: ${bytes.length}\r\n\r\n`, "latin1"), bytes]);
}

// Unicode White_Space, the set the header value is trimmed of.
const WHITE_SPACE = new Set([
  0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x20, 0x85, 0xa0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
  0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200a, 0x2028, 0x2029, 0x202f, 0x205f, 0x3000,
]);

export function trimWhiteSpace(text: string): string {
  const chars = Array.from(text);
  let start = 0;
  let end = chars.length;
  while (start < end && WHITE_SPACE.has(chars[start]!.codePointAt(0)!)) start++;
  while (end > start && WHITE_SPACE.has(chars[end - 1]!.codePointAt(0)!)) end--;
  return chars.slice(start, end).join("");
}

const U64_MAX = 18446744073709551615n;

/** The value of a length header, or the reason it does not parse. */
export function parseContentLength(value: string): bigint | FrameError {
  const trimmed = trimWhiteSpace(value);
  const digits = trimmed.startsWith("+") ? trimmed.slice(1) : trimmed;
  if (trimmed === "") return new FrameError("invalid-data", "invalid Content-Length: cannot parse integer from empty string");
  if (!/^[0-9]+$/.test(digits)) return new FrameError("invalid-data", "invalid Content-Length: invalid digit found in string");
  const n = BigInt(digits);
  if (n > U64_MAX) return new FrameError("invalid-data", "invalid Content-Length: number too large to fit in target type");
  return n;
}

const utf8 = new TextDecoder("utf-8", { fatal: true });

function decodeUtf8(bytes: Uint8Array, what: string): string {
  try {
    return utf8.decode(bytes);
  } catch {
    let bad = 0;
    // Find the first offending byte for the message; the decoder itself does not say.
    for (let i = 1; i <= bytes.length; i++) {
      try {
        new TextDecoder("utf-8", { fatal: true }).decode(bytes.subarray(0, i), { stream: true });
      } catch {
        bad = i - 1;
        break;
      }
    }
    throw new FrameError("invalid-data", `invalid utf-8 in ${what} at byte ${bad}`);
  }
}

/**
 * Incremental frame reader: feed it bytes as they arrive, take whole message texts out. After it
 * throws once, the stream position is unknown and the connection must be given up.
 */
export class FrameDecoder {
  private pending: Buffer = Buffer.alloc(0);
  private line: number[] = [];
  private headerBytes = 0;
  private contentLength: number | null = null;
  private body: Buffer | null = null;
  private bodyFilled = 0;
  private failed = false;

  push(chunk: Uint8Array): string[] {
    if (this.failed) throw new FrameError("invalid-data", "frame reader already failed");
    const bytes = Buffer.isBuffer(chunk) ? chunk : Buffer.from(chunk.buffer, chunk.byteOffset, chunk.byteLength);
    this.pending = this.pending.length === 0 ? bytes : Buffer.concat([this.pending, bytes]);
    const out: string[] = [];
    try {
      for (;;) {
        const message = this.step();
        if (message === null) break;
        out.push(message);
      }
    } catch (e) {
      this.failed = true;
      throw e;
    }
    return out;
  }

  /** The stream ended; throws when it ended inside a frame. */
  end(): void {
    if (this.failed) return;
    if (this.body !== null) throw new FrameError("unexpected-eof", "early eof");
    if (this.line.length > 0 || this.contentLength !== null) throw new FrameError("unexpected-eof", "EOF in headers");
  }

  private step(): string | null {
    while (this.body === null) {
      if (this.pending.length === 0) return null;
      const byte = this.pending[0]!;
      this.pending = this.pending.subarray(1);
      this.headerBytes++;
      if (this.headerBytes > MAX_HEADER_BYTES) throw new FrameError("invalid-data", "frame headers exceed maximum size");
      this.line.push(byte);
      const n = this.line.length;
      if (n < 2 || this.line[n - 2] !== 0x0d || this.line[n - 1] !== 0x0a) continue;
      const content = Uint8Array.from(this.line.slice(0, n - 2));
      this.line = [];
      if (content.length === 0) {
        if (this.contentLength === null) throw new FrameError("invalid-data", "missing Content-Length");
        // The body goes straight into one buffer of its stated size.
        this.body = Buffer.alloc(this.contentLength);
        this.bodyFilled = 0;
        break;
      }
      const text = decodeUtf8(content, "frame header");
      const colon = content.indexOf(0x3a);
      if (colon !== 14) continue;
      if (Buffer.from(content.subarray(0, 14)).toString("latin1").toLowerCase() !== "content-length") continue;
      const parsed = parseContentLength(text.slice(15));
      if (parsed instanceof FrameError) throw parsed;
      if (parsed > BigInt(MAX_FRAME_BYTES)) throw new FrameError("invalid-data", "Content-Length exceeds maximum frame size");
      this.contentLength = Number(parsed);
    }
    const body = this.body;
    const take = Math.min(body.length - this.bodyFilled, this.pending.length);
    this.pending.copy(body, this.bodyFilled, 0, take);
    this.pending = this.pending.subarray(take);
    this.bodyFilled += take;
    if (this.bodyFilled < body.length) return null;
    this.body = null;
    this.contentLength = null;
    this.headerBytes = 0;
    return decodeUtf8(body, "frame body");
  }
}
