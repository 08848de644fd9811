// Access tokens of the WebSocket. Every token the service issues starts with the same five
// characters, which the program's log redaction recognises: TOKEN_PREFIX must equal
// kServiceTokenPrefix in libs/platform/include/platform/service_token_prefix.hpp.
import { randomBytes, timingSafeEqual } from "node:crypto";

export const TOKEN_PREFIX = "qcv1_";

export function issueToken(random: (n: number) => Buffer = randomBytes): string {
  return TOKEN_PREFIX + random(24).toString("base64url");
}

/**
 * The token a WebSocket upgrade request carries in its query, percent-decoded. Clients encode it
 * in two styles (only unreserved marks kept, or encodeURIComponent's wider set); plain
 * percent-decoding reads both. A "+" is a plus sign here, never a space.
 */
export function tokenFromRequestTarget(target: string): string | null | undefined {
  const q = target.indexOf("?");
  if (q < 0) return undefined;
  const query = target.slice(q + 1).split("#")[0]!;
  for (const pair of query.split("&")) {
    const eq = pair.indexOf("=");
    const name = eq < 0 ? pair : pair.slice(0, eq);
    if (name !== "token") continue;
    try {
      return decodeURIComponent(eq < 0 ? "" : pair.slice(eq + 1));
    } catch {
      return null; // undecodable: never equal to a token
    }
  }
  return undefined;
}

/** Whether an upgrade request target may open the socket, given the token in force (null: none). */
export function tokenAccepted(target: string, expected: string | null): boolean {
  if (expected === null) return true;
  const given = tokenFromRequestTarget(target);
  // An empty token reaches the service as "token=" from the host and as no parameter from a page.
  if (expected === "") return given === "" || given === undefined;
  if (typeof given !== "string") return false;
  const a = Buffer.from(given, "utf8");
  const b = Buffer.from(expected, "utf8");
  return a.length === b.length && timingSafeEqual(a, b);
}
