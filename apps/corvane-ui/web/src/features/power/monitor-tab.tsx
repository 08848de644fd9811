// The Monitor tab: the meters, the device's own draw, the live charts and statistics, the
// device condition and the capture controls.
import type { DeviceRecord } from '../../app/daemon-seam';
import { Button, SelectField, Text } from '../../kit';
import { DEFAULT_WINDOW_S, stepRange, stepWindow, type Range } from './chart-rules';
import { devicePower, type DevicePower } from './device-power';
import { instrumentTitle, statisticTiles, visibleRange, zoomed } from './monitor-view';
import { PowerCharts } from './power-charts';
import type { Instrument, PowerRole } from './power-types';
import type { ChannelView } from './stream-store';

const ROLE_OPTIONS = [
  { value: 'none', label: '(no role)' },
  { value: 'battery-rail', label: 'Battery rail' },
  { value: 'usb-rail', label: 'USB rail' },
];

export function DevicePowerCard({ card }: { card: DevicePower }) {
  return (
    <div className="pw-card" data-testid="device-power">
      <div className="pw-tile-label">{card.title}</div>
      <div className="pw-card-value">{card.power}</div>
      <div className="pw-card-detail">{card.detail}</div>
    </div>
  );
}

export interface MonitorProps {
  instruments: readonly Instrument[];
  selected: string | null;
  view: Map<string, ChannelView>;
  paused: boolean;
  /** the trailing window and any dragged range; kept by the page so a tab switch keeps them */
  windowS: number;
  zoom: Range | null;
  onWindow(windowS: number): void;
  onZoom(zoom: Range | null): void;
  onSelect(serial: string): void;
  onRefresh(): void;
  onRole(serial: string, role: PowerRole | null): void;
  onStart(serial: string): void;
  onStop(serial: string): void;
  onPause(paused: boolean): void;
}

export function InstrumentsPanel({ instruments, selected, onSelect, onRefresh, onRole, onStart, onStop }: MonitorProps) {
  return (
    <section className="pw-panel" aria-labelledby="pw-instruments">
      <div className="pw-row pw-spread">
        <h2 id="pw-instruments" className="pw-heading">Instruments</h2>
        <Button variant="outlined" onClick={onRefresh}>
          Refresh
        </Button>
      </div>
      {instruments.length === 0 ? (
        <Text variant="body2" colour="base-text-weak">No Joulescope attached. Plug one in and Refresh.</Text>
      ) : (
        <ul className="pw-instruments">
          {instruments.map((i) => (
            <li key={i.serial} className={i.serial === selected ? 'pw-instrument pw-selected' : 'pw-instrument'}>
              <Button variant="text" aria-pressed={i.serial === selected} onClick={() => onSelect(i.serial)}>
                {instrumentTitle(i)}
              </Button>
              <SelectField
                label="Role"
                value={i.role ?? 'none'}
                options={ROLE_OPTIONS}
                onValueChange={(v) => onRole(i.serial, v === 'none' ? null : (v as PowerRole))}
              />
              <Button disabled={i.open} onClick={() => onStart(i.serial)}>
                Start
              </Button>
              <Button variant="outlined" disabled={!i.open} onClick={() => onStop(i.serial)}>
                Stop
              </Button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function LiveCharts({ instruments, selected, view, paused, onPause, windowS, zoom, onWindow, onZoom }: MonitorProps) {
  const channel = selected ? view.get(selected) : undefined;
  const points = channel?.points ?? [];
  const newest = points.length ? (points[points.length - 1]?.tMs ?? 0) / 1000 : null;
  const step = (s: 'out' | 'in') => (zoom ? onZoom(stepRange(zoom, s)) : onWindow(stepWindow(windowS, s)));
  const reset = () => {
    onZoom(null);
    onWindow(DEFAULT_WINDOW_S);
  };
  const rails = instruments.filter((i) => i.open).map((i) => ({ role: i.role, stats: view.get(i.serial)?.stats }));
  const card = devicePower(rails, true);
  const stats = channel ? statisticTiles(channel) : null;
  return (
    <section className="pw-panel" aria-label="Live readings">
      {card && <DevicePowerCard card={card} />}
      <div className="pw-row">
        <Button variant="outlined" aria-label="Zoom out" onClick={() => step('out')}>
          −
        </Button>
        <Button variant="outlined" aria-label="Zoom in" onClick={() => step('in')}>
          +
        </Button>
        <Text variant="body2">{zoom ? `${zoom.min.toFixed(2)}s – ${zoom.max.toFixed(2)}s` : `last ${windowS} s`}</Text>
        {zoomed(zoom, windowS) && (
          <Button variant="text" onClick={reset}>
            Reset zoom
          </Button>
        )}
        <Button variant="outlined" onClick={() => onPause(!paused)}>
          {paused ? 'Resume' : 'Pause'}
        </Button>
        {paused && <Text variant="body2" colour="base-text-weak">frozen — recording continues</Text>}
      </div>
      <PowerCharts points={points} range={visibleRange(newest, windowS, zoom, paused)} onZoom={onZoom} onReset={reset} syncKey="pw-live" />
      {stats ? (
        <>
          <div className="pw-tiles" data-testid="stat-tiles">
            {stats.tiles.map((t) => (
              <div key={t.label} className="pw-tile">
                <div className="pw-tile-label">{t.label}</div>
                <div className="pw-tile-value">{t.value}</div>
              </div>
            ))}
          </div>
          <Text variant="caption" colour="base-text-weak">{stats.range}</Text>
        </>
      ) : (
        <Text variant="body2" colour="base-text-weak">Waiting for stream… start the monitor.</Text>
      )}
    </section>
  );
}

export type { DeviceRecord };
