// The battery of a device as a small bar with its percent; "charging" stays shown for a while
// after the device stops saying so, since it flickers as the battery tops off.
import { useEffect, useRef, useState } from 'react';
import './devices.css';

export const CHARGING_HOLD_MS = 90_000;
export const CHARGING_CHECK_MS = 5000;

export function batteryLabel(percent: number | null, charging: boolean): string {
  if (percent === null) return 'Battery level unknown';
  const suffix = percent >= 100 ? ' · Charged' : charging ? ' · Charging' : '';
  return `${percent}%${suffix}`;
}

/** Whether to show "charging": while reported, and until 90 s after the last report. */
export function useChargingHold(charging: boolean): boolean {
  const lastSeen = useRef<number | null>(charging ? Date.now() : null);
  const [held, setHeld] = useState(charging);
  if (charging) lastSeen.current = Date.now();
  useEffect(() => {
    if (charging) {
      setHeld(true);
      return;
    }
    const check = () => setHeld(lastSeen.current !== null && Date.now() - lastSeen.current < CHARGING_HOLD_MS);
    check();
    const every = setInterval(check, CHARGING_CHECK_MS);
    return () => clearInterval(every);
  }, [charging]);
  return charging || held;
}

export function BatteryIndicator({ percent, charging }: { percent: number | null | undefined; charging: boolean | null | undefined }) {
  const known = typeof percent === 'number' && Number.isFinite(percent) ? Math.max(0, Math.min(100, Math.round(percent))) : null;
  const shownCharging = useChargingHold(charging === true);
  const label = batteryLabel(known, shownCharging);
  return (
    <span className="battery-indicator" role="img" aria-label={known === null ? label : `Battery ${label}`}>
      <svg width={32} height={15} viewBox="0 0 32 15" aria-hidden="true">
        <rect x={0.5} y={0.5} width={28} height={14} rx={3} fill="none" stroke="currentColor" />
        <rect x={29.5} y={4.5} width={2} height={6} rx={1} fill="currentColor" />
        {known !== null && <rect x={2} y={2} width={(25 * known) / 100} height={11} rx={1.5} fill="currentColor" opacity={0.75} />}
      </svg>
      <span aria-hidden="true">{known === null ? '—' : label}</span>
    </span>
  );
}
