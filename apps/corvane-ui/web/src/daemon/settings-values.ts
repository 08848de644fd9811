// The settings groups of the preferences document as the pages use them: their defaults and the
// normal form every value read or produced is brought to, whatever the service or local storage
// holds.

export const TYPING_TEST_DURATIONS = [30, 60, 180] as const;
export const TYPING_TEST_HISTORY_LIMIT = 10;

export interface TypingTestResult {
  finished_at_ms: number;
  [field: string]: unknown;
}

export interface TypingTestSettings {
  duration_s: number;
  history: TypingTestResult[];
  chime: boolean;
}

export interface TypingSpeedSettings {
  widget: boolean;
  menu_bar: boolean;
}

export interface TelemetrySettings {
  crash_reports: boolean;
  usage_telemetry: boolean;
}

export const TYPING_TEST_FALLBACK: TypingTestSettings = { duration_s: 60, history: [], chime: true };
export const TYPING_SPEED_FALLBACK: TypingSpeedSettings = { widget: false, menu_bar: true };
export const TELEMETRY_FALLBACK: TelemetrySettings = { crash_reports: false, usage_telemetry: false };

function record(raw: unknown): Record<string, unknown> {
  return raw !== null && typeof raw === 'object' && !Array.isArray(raw) ? (raw as Record<string, unknown>) : {};
}

function finishedAt(entry: unknown): number | null {
  const at = record(entry)['finished_at_ms'];
  return typeof at === 'number' && Number.isFinite(at) ? at : null;
}

export function normalizeTypingTest(raw: unknown): TypingTestSettings {
  const given = record(raw);
  const duration = given['duration_s'];
  const history = Array.isArray(given['history']) ? given['history'] : [];
  return {
    duration_s: (TYPING_TEST_DURATIONS as readonly unknown[]).includes(duration) ? (duration as number) : 60,
    history: history
      .filter((entry) => finishedAt(entry) !== null)
      .sort((a, b) => finishedAt(b)! - finishedAt(a)!)
      .slice(0, TYPING_TEST_HISTORY_LIMIT) as TypingTestResult[],
    chime: typeof given['chime'] === 'boolean' ? given['chime'] : true,
  };
}

export function normalizeTypingSpeed(raw: unknown): TypingSpeedSettings {
  const given = record(raw);
  return { widget: given['widget'] === true, menu_bar: given['menu_bar'] !== false };
}

export function normalizeTelemetry(raw: unknown): TelemetrySettings {
  const given = record(raw);
  return { crash_reports: given['crash_reports'] === true, usage_telemetry: given['usage_telemetry'] === true };
}
