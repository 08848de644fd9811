// One capture's review: its figures, its battery-life estimate and a zoomable window of its trace.
import { useEffect, useState } from 'react';
import { Alert, Button, SelectField, Text } from '../../kit';
import type { Range } from './chart-rules';
import { devicePower } from './device-power';
import { DevicePowerCard } from './monitor-tab';
import { PowerCharts } from './power-charts';
import type { Capture, StreamPoint } from './power-types';
import { fixed, formatCurrent, formatPower, formatVoltage } from './power-units';
import { errorText, type PowerApi } from './use-bench';
import { primaryChannel } from './conditions';

export const REVIEW_MAX_POINTS = 2000;

export const windowLine = (range: Range, points: number) => `Window: ${range.min.toFixed(2)}s – ${range.max.toFixed(2)}s · ${points} points`;

export function CaptureReview({ power, capture, onBack }: { power: PowerApi; capture: Capture; onBack(): void }) {
  const [serial, setSerial] = useState(primaryChannel(capture)?.serial ?? '');
  const whole: Range = { min: 0, max: capture.durationMs / 1000 };
  const [range, setRange] = useState<Range>(whole);
  const [points, setPoints] = useState<StreamPoint[]>([]);
  const [error, setError] = useState<string | null>(null);
  const channel = capture.channels.find((c) => c.serial === serial) ?? primaryChannel(capture);

  useEffect(() => {
    let live = true;
    power
      .reviewWindow({ captureId: capture.captureId, serial, tStartMs: Math.round(range.min * 1000), tEndMs: Math.round(range.max * 1000), maxPoints: REVIEW_MAX_POINTS })
      .then(
        (answer: unknown) => live && setPoints(((answer as { points?: StreamPoint[] })?.points ?? []).slice(0, REVIEW_MAX_POINTS)),
        (e: unknown) => live && setError(errorText(e)),
      );
    return () => {
      live = false;
    };
  }, [power, capture.captureId, serial, range.min, range.max]);

  const card = devicePower(capture.channels, false);
  const s = channel?.stats;
  const life = capture.batteryLife;
  return (
    <section className="pw-panel" aria-label="Capture review">
      {error && <Alert status="error">{error}</Alert>}
      <div className="pw-row">
        <Button variant="text" onClick={onBack}>
          ← Back to captures
        </Button>
        <h3 className="pw-subheading">{capture.label}</h3>
        {capture.channels.length > 1 && (
          <SelectField
            label="Channel"
            value={serial}
            options={capture.channels.map((c) => ({ value: c.serial, label: `${c.role ?? 'channel'} · ${c.serial}` }))}
            onValueChange={setSerial}
          />
        )}
        <Button variant="outlined" onClick={() => setRange(whole)}>
          Reset zoom
        </Button>
      </div>
      {card && <DevicePowerCard card={card} />}
      {s && (
        <div className="pw-tiles">
          {[
            ['Avg power', formatPower(s.avgPowerMw)],
            ['Avg current', formatCurrent(s.avgCurrentA)],
            ['Avg voltage', formatVoltage(s.avgVoltageV)],
            ['Energy', `${fixed(s.energyMwh, 3)} mWh`],
            ['Charge', `${fixed(s.chargeMah, 3)} mAh`],
            ['Duration', `${fixed(s.durationMs / 1000, 1)} s`],
          ].map(([label, value]) => (
            <div key={label} className="pw-tile">
              <div className="pw-tile-label">{label}</div>
              <div className="pw-tile-value">{value}</div>
            </div>
          ))}
        </div>
      )}
      <div className="pw-card" data-testid="battery-estimate">
        <div className="pw-tile-label">Estimated battery life</div>
        {life ? (
          <>
            <div className="pw-card-value">{fixed(life.lifeHours, 1)} h</div>
            <div className="pw-card-detail">{`${fixed(life.usableMwh, 0)} mWh usable · ${fixed(life.avgPowerMw, 1)} mW avg draw`}</div>
          </>
        ) : (
          <Text variant="body2" colour="base-text-weak">
            No battery-life estimate — set the session’s capacity inputs and assign a battery-rail channel to compute it.
          </Text>
        )}
      </div>
      <Text variant="caption" colour="base-text-weak">Drag-select on the chart to zoom in.</Text>
      <PowerCharts points={points} range={range} onZoom={(r) => setRange({ min: Math.max(0, r.min), max: r.max })} onReset={() => setRange(whole)} syncKey="pw-review" only="power" heightOverride={300} />
      <Text variant="body2">{windowLine(range, points.length)}</Text>
    </section>
  );
}
