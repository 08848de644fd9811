// A plain battery reading for this page until the overview's shared battery indicator lands;
// it takes the record's `battery` as that one will.
export function BatteryIndicator({ battery }: { battery: { percent?: number | null; charging?: boolean | null } }) {
  const percent = typeof battery.percent === 'number' ? Math.round(battery.percent) : null;
  const text = percent === null ? 'Battery unknown' : `${percent}%${battery.charging ? ' · Charging' : ''}`;
  return (
    <span className="qm-live-battery" data-testid="battery-indicator" aria-label={percent === null ? 'Battery level not known' : `Battery ${text}`}>
      {text}
    </span>
  );
}
