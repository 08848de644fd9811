// The diagnostics pages' way of writing a span of seconds: "2d 3h", "4h 12m", "7m 5s", "7m".

export function formatDuration(totalSeconds: number, options: { seconds?: boolean; suffix?: string } = {}): string {
  const whole = Math.max(0, Math.floor(Number.isFinite(totalSeconds) ? totalSeconds : 0));
  const d = Math.floor(whole / 86_400);
  const h = Math.floor((whole % 86_400) / 3600);
  const m = Math.floor((whole % 3600) / 60);
  const s = whole % 60;
  const suffix = options.suffix ?? '';
  if (d > 0) return `${d}d ${h}h${suffix}`;
  if (h > 0) return `${h}h ${m}m${suffix}`;
  if (options.seconds) return `${m}m ${s}s${suffix}`;
  return `${m}m${suffix}`;
}
