import { existsSync, readFileSync } from "node:fs";
import * as path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { TOKEN_PREFIX, issueToken, tokenAccepted } from "./token.js";

const header = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  "../../../libs/platform/include/platform/service_token_prefix.hpp",
);

describe("token prefix", () => {
  it("has the service's form: three lower-case letters, a digit, an underscore", () => {
    expect(TOKEN_PREFIX).toMatch(/^[a-z]{3}[0-9]_$/);
    expect(issueToken().startsWith(TOKEN_PREFIX)).toBe(true);
    expect(issueToken()).not.toBe(issueToken());
  });

  it.skipIf(!existsSync(header))("equals the prefix the host's log redaction looks for", () => {
    const match = /kServiceTokenPrefix\s*=\s*"([^"]*)"/.exec(readFileSync(header, "utf8"));
    expect(match?.[1]).toBe(TOKEN_PREFIX);
  });
});

describe("tokenAccepted", () => {
  const token = "qcv1_a b&c=d+é/~*'()!";
  // The host keeps only letters, digits and - . _ ~; encodeURIComponent also keeps ! * ' ( ).
  const hostStyle = "qcv1_a%20b%26c%3Dd%2B%C3%A9%2F~%2A%27%28%29%21";
  const pageStyle = encodeURIComponent(token);

  it.each([
    [`/?token=${hostStyle}`, true],
    [`/?token=${pageStyle}`, true],
    [`/?x=1&token=${hostStyle}`, true],
    [`/?token=${hostStyle.replace("%20", "+")}`, false],
    ["/?token=qcv1_wrong", false],
    ["/?token=", false],
    ["/?token", false],
    ["/", false],
    ["/?Token=" + hostStyle, false],
    ["/?token=%E0%A4%A", false],
  ])("%s → %s", (target, accepted) => {
    expect(tokenAccepted(target, token)).toBe(accepted);
  });

  it.each([
    ["/?token=", true],
    ["/", true],
    ["/?token=x", false],
  ])("with an empty token in force, %s → %s", (target, accepted) => {
    expect(tokenAccepted(target, "")).toBe(accepted);
  });

  it("opens to anyone when the service runs without a token", () => {
    expect(tokenAccepted("/", null)).toBe(true);
    expect(tokenAccepted("/?token=", null)).toBe(true);
  });
});
