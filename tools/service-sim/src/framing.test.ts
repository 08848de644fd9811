import { describe, expect, it } from "vitest";
import { FrameDecoder, FrameError, MAX_FRAME_BYTES, MAX_HEADER_BYTES, encodeFrame } from "./framing.js";

const bytes = (s: string) => Buffer.from(s, "latin1");

function decodeAll(input: Buffer, chunk = input.length): string[] {
  const d = new FrameDecoder();
  const out: string[] = [];
  for (let i = 0; i < input.length; i += chunk) out.push(...d.push(input.subarray(i, i + chunk)));
  d.end();
  return out;
}

function failure(input: Buffer, atEnd = false): [string, string] {
  const d = new FrameDecoder();
  try {
    d.push(input);
    if (atEnd) d.end();
  } catch (e) {
    return [(e as FrameError).kind, (e as FrameError).message];
  }
  return ["none", "none"];
}

describe("encodeFrame", () => {
  it("counts the body in bytes and writes exactly one header line", () => {
    expect(encodeFrame("hello").toString("latin1")).toBe("Content-Length: 5\r\n\r\nhello");
    expect(encodeFrame("hello").length).toBe(26);
    expect(encodeFrame("").toString("latin1")).toBe("Content-Length: 0\r\n\r\n");
    expect(encodeFrame("é").subarray(0, 19).toString("latin1")).toBe("Content-Length: 2\r\n");
  });
});

describe("FrameDecoder", () => {
  it("reads frames split anywhere and several frames in one chunk", () => {
    const stream = Buffer.concat([encodeFrame('{"a":1}'), encodeFrame("ünï"), encodeFrame("")]);
    expect(decodeAll(stream, 1)).toEqual(['{"a":1}', "ünï", ""]);
    expect(decodeAll(stream)).toEqual(['{"a":1}', "ünï", ""]);
  });

  it.each([
    ["content-length: 2\r\n\r\n{}"],
    ["CONTENT-LENGTH: 2\r\n\r\n{}"],
    ["Content-Length:2\r\n\r\n{}"],
    ["Content-Length: \t 2 \t\r\n\r\n{}"],
    ["Content-Length: +2\r\n\r\n{}"],
    ["Content-Type: x\r\nContent-Length: 2\r\nX-Other\r\n\r\n{}"],
    ["Content-Length: 9\r\nContent-Length: 2\r\n\r\n{}"],
    ["Content-Length: 2\u3000\r\n\r\n{}"],
  ])("accepts %j", (frame) => {
    expect(decodeAll(Buffer.from(frame, "utf8"))).toEqual(["{}"]);
  });

  it.each([
    ["Content-Length : 2\r\n\r\n{}", "invalid-data", "missing Content-Length"],
    [" Content-Length: 2\r\n\r\n{}", "invalid-data", "missing Content-Length"],
    ["Content-Length: -5\r\n", "invalid-data", "invalid Content-Length: invalid digit found in string"],
    ["Content-Length: +\r\n", "invalid-data", "invalid Content-Length: invalid digit found in string"],
    ["Content-Length:   \r\n", "invalid-data", "invalid Content-Length: cannot parse integer from empty string"],
    ["Content-Length: " + "9".repeat(20) + "\r\n", "invalid-data", "invalid Content-Length: number too large to fit in target type"],
    [`Content-Length: ${MAX_FRAME_BYTES + 1}\r\n`, "invalid-data", "Content-Length exceeds maximum frame size"],
    ["Content-Length: 2\r\nContent-Length: x\r\n\r\n{}", "invalid-data", "invalid Content-Length: invalid digit found in string"],
  ])("refuses %j", (frame, kind, message) => {
    expect(failure(bytes(frame))).toEqual([kind, message]);
  });

  it("accepts the largest frame length as soon as its line is read", () => {
    const d = new FrameDecoder();
    expect(d.push(bytes(`Content-Length: ${MAX_FRAME_BYTES}\r\n\r\n`))).toEqual([]);
  });

  it("allows a header block of exactly the limit and fails on the byte after it", () => {
    const filler = (n: number) => `X: ${"a".repeat(n - 5)}\r\n`;
    const tail = "Content-Length: 2\r\n\r\n";
    const exact = filler(MAX_HEADER_BYTES - tail.length) + tail;
    expect(exact.length).toBe(MAX_HEADER_BYTES);
    expect(decodeAll(bytes(exact + "{}"))).toEqual(["{}"]);
    const over = filler(MAX_HEADER_BYTES - tail.length + 1) + tail;
    expect(failure(bytes(over))).toEqual(["invalid-data", "frame headers exceed maximum size"]);
  });

  it("refuses bytes that are not UTF-8, in a skipped header line too", () => {
    const skipped = Buffer.concat([bytes("X-Bad: "), Buffer.from([0xff]), bytes("\r\nContent-Length: 2\r\n\r\n{}")]);
    expect(failure(skipped)[0]).toBe("invalid-data");
    const body = Buffer.concat([bytes("Content-Length: 2\r\n\r\n"), Buffer.from([0xc3, 0x28])]);
    expect(failure(body)[0]).toBe("invalid-data");
  });

  it.each([
    ["", "none", "none"],
    ["X-Skipped: 1\r\n", "none", "none"],
    ["Content-Len", "unexpected-eof", "EOF in headers"],
    ["Content-Length: 2\r\n", "unexpected-eof", "EOF in headers"],
    ["Content-Length: 5\r\n\r\n{}", "unexpected-eof", "early eof"],
  ])("end of stream after %j", (input, kind, message) => {
    expect(failure(bytes(input), true)).toEqual([kind, message]);
  });
});
