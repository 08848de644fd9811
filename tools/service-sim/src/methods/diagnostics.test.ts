import { describe, expect, test } from "vitest";
import { DiagnosticsState, type LogLevel, type ServiceLogEntry } from "./diagnostics.js";

const NOW = Date.parse("2026-05-01T12:00:00Z");
const HOUR = 3_600_000;

function entry(level: LogLevel, hoursAgo: number | "bad", message: string): ServiceLogEntry {
  const timestamp = hoursAgo === "bad" ? "not a time" : new Date(NOW - hoursAgo * HOUR).toISOString();
  return { timestamp, level, target: "t", message, raw: `${timestamp} ${message}` };
}

describe("the service's log tail", () => {
  const state = new DiagnosticsState(() => NOW);
  state.addLogs([
    entry("warn", 30, "old warning"),
    entry("error", "bad", "undated error"),
    entry("info", 5, "info 1"),
    entry("warn", 4, "warning 1"),
    entry("debug", 3, "debug 1"),
    entry("error", 2, "error 1"),
    entry("info", 1, "info 2"),
  ]);
  const messages = (params: Record<string, unknown>) => {
    const answer = state.tail(params);
    return [answer.entries.map((e) => e?.message), answer.tail_truncated, answer.recent_truncated];
  };

  test.each([
    ["everything", {}, ["old warning", "undated error", "info 1", "warning 1", "debug 1", "error 1", "info 2"], false, false],
    ["newest lines", { max_lines: 2 }, ["error 1", "info 2"], true, false],
    ["warnings of a day with recent lines", { max_age_hours: 24, min_level: "warn", max_lines: 2000, recent_lines: 2 }, ["undated error", "warning 1", "error 1", "info 2"], false, true],
    ["too few warning lines", { max_age_hours: 24, min_level: "warn", max_lines: 1, recent_lines: 10 }, ["undated error", "info 1", "warning 1", "debug 1", "error 1", "info 2"], true, false],
  ])("%s", (_name, params, expected, tailCut, recentCut) => {
    expect(messages(params)).toEqual([expected, tailCut, recentCut]);
  });

  test("a bad level or count is refused", () => {
    expect(() => state.tail({ min_level: "loud" })).toThrow(/min_level/);
    expect(() => state.tail({ max_lines: -1 })).toThrow(/max_lines/);
  });
});
