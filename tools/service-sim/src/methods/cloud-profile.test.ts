// The cloud stand-in's profile checks, read straight from its module.
import * as path from "node:path";
import { pathToFileURL } from "node:url";
import { describe, expect, it } from "vitest";

const modulePath = pathToFileURL(path.resolve(import.meta.dirname, "../../../standins/cloud-profile.mjs")).href;
const { imageSize, multipartParts, profileRefusal, resetProfiles } = (await import(modulePath)) as {
  imageSize(bytes: Buffer, type: string): { width: number; height: number } | null;
  multipartParts(body: Buffer, contentType: string): { name: string | null; filename: string | null; type: string | null; data: Buffer }[] | null;
  profileRefusal(a: object, body: object, accounts: object[]): { status: number; body: Record<string, unknown> } | null;
  resetProfiles(): void;
};

function png(width: number, height: number): Buffer {
  const head = Buffer.alloc(24);
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]).copy(head);
  head.writeUInt32BE(13, 8);
  head.write("IHDR", 12, "latin1");
  head.writeUInt32BE(width, 16);
  head.writeUInt32BE(height, 20);
  return head;
}

function jpeg(width: number, height: number): Buffer {
  const app0 = [0xff, 0xe0, 0x00, 0x04, 0x00, 0x00];
  const sof = [0xff, 0xc0, 0x00, 0x0b, 0x08, height >> 8, height & 0xff, width >> 8, width & 0xff, 0x01, 0x00, 0x00, 0x00];
  return Buffer.from([0xff, 0xd8, ...app0, ...sof, 0xff, 0xd9]);
}

describe("cloud stand-in profile", () => {
  it("reads the size of PNG and JPEG images, and none of other bytes", () => {
    expect(imageSize(png(300, 200), "image/png")).toEqual({ width: 300, height: 200 });
    expect(imageSize(jpeg(640, 480), "image/jpeg")).toEqual({ width: 640, height: 480 });
    expect(imageSize(Buffer.from("not an image at all"), "image/png")).toBeNull();
  });

  it("splits a multipart body as a page serialises form data", async () => {
    const form = new FormData();
    form.append("note", "hello");
    form.append("file", new Blob([new Uint8Array(png(64, 64))], { type: "image/png" }), "me.png");
    const carrier = new Response(form);
    const parts = multipartParts(Buffer.from(await carrier.arrayBuffer()), carrier.headers.get("content-type")!)!;
    expect(parts.map((p) => [p.name, p.filename, p.type])).toEqual([
      ["note", null, null],
      ["file", "me.png", "image/png"],
    ]);
    expect(imageSize(parts[1]!.data, "image/png")).toEqual({ width: 64, height: 64 });
  });

  it.each([
    [{ slug: "ab" }, "slug_too_short"],
    [{ slug: "admin" }, "slug_reserved"],
    [{ slug: "Bo-Ledger" }, "slug_taken"],
    [{ slug: "9lives" }, "slug_invalid_initial"],
    [{ pen_name: "bo" }, "pen_name_taken"],
    [{ pen_name: "R2-D2" }, "pen_name_invalid_format"],
    [{ slug: "ada-ink", pen_name: "Ada O'Ink" }, null],
  ])("a change %j is refused with %s", (body, code) => {
    resetProfiles();
    const ada = { id: "a", pen_name: "Ada", slug: "ada", is_public: false };
    const bo = { id: "b", pen_name: "Bo", slug: "bo-ledger", is_public: false };
    expect(profileRefusal(ada, body, [ada, bo])?.body["code"] ?? null).toBe(code);
  });
});
