// The analogue speed dial: the face, the needle turned about the pivot, the overlay, cap and hub,
// the numerals over the face and (full variant) the odometer, timer and live lamp panel.
import { useId, useMemo, type CSSProperties } from 'react';
import { faceArt, GAUGES, INK, overlayArt, pointAt, RED, WEAK_INK, withClip, type GaugeVariant } from './gauge-art';
import { angleOfWpm } from './needle-sim';
import './dash-gauge.css';

export interface GaugePanel {
  odometer?: string;
  timer?: string;
  live?: boolean;
}

export interface DashGaugeProps {
  variant: GaugeVariant;
  /** Degrees from straight up; anything but a number counts as 0. */
  angle: unknown;
  /** The accessible label of the whole gauge. */
  label: string;
  panel?: GaugePanel;
}

const FACES: Record<GaugeVariant, string> = { full: faceArt('full'), chin: faceArt('chin'), mini: faceArt('mini') };
const OVERLAY_LIT = overlayArt(true);
const OVERLAY_DARK = overlayArt(false);

/** "dash-gauge-clip-" and a suffix unique on the page. */
export function useGaugeClipId(): string {
  return `dash-gauge-clip-${useId().replace(/[^A-Za-z0-9_-]/g, '')}`;
}

const pct = (v: number, of: number) => `${((v / of) * 100).toFixed(4)}%`;

export function DashGauge({ variant, angle, label, panel }: DashGaugeProps) {
  const g = GAUGES[variant];
  const clipId = useGaugeClipId();
  const degrees = typeof angle === 'number' && Number.isFinite(angle) ? angle : 0;
  const [, , vw, vh] = g.viewBox;
  const [cx, cy] = g.pivot;
  const face = useMemo(() => withClip(FACES[variant], clipId), [variant, clipId]);
  const showPanel = variant === 'full';
  const overlay = useMemo(() => (showPanel ? withClip(panel?.live ? OVERLAY_LIT : OVERLAY_DARK, clipId) : ''), [showPanel, panel?.live, clipId]);
  const big = variant !== 'mini';
  const box: CSSProperties = { width: g.width, aspectRatio: `${g.width} / ${g.height}` };

  return (
    <div className="dash-gauge" data-variant={variant} role="img" aria-label={label} style={box}>
      <svg className="dash-gauge-art" viewBox={g.viewBox.join(' ')} aria-hidden="true" focusable="false">
        <g dangerouslySetInnerHTML={{ __html: face }} />
        <g data-part="needle" transform={`rotate(${degrees.toFixed(3)} ${cx} ${cy})`}>
          <polygon points={g.needle} transform={`translate(${cx} ${cy})`} fill={RED} />
        </g>
        {showPanel && <g data-part="overlay" dangerouslySetInnerHTML={{ __html: overlay }} />}
        <circle cx={cx} cy={cy} r={g.cap.r} fill="var(--qm-base-up, #eaecf1)" stroke={WEAK_INK} strokeWidth={g.cap.stroke} />
        <circle cx={cx} cy={cy} r={g.hubR} fill={RED} />
      </svg>
      <div className="dash-gauge-numerals" aria-hidden="true">
        {g.numerals.map((wpm) => {
          const [x, y] = pointAt(g, wpm, g.numeralR);
          return (
            <span
              key={wpm}
              className="dash-gauge-numeral"
              style={{
                left: pct(x, vw),
                top: pct(y, vh),
                fontSize: `${((g.numeralPx / g.width) * 100).toFixed(4)}cqw`,
                color: wpm > 100 ? RED : INK,
                transform: `translate(-50%, -50%) rotate(${angleOfWpm(wpm).toFixed(1)}deg)`,
              }}
            >
              {wpm}
            </span>
          );
        })}
        {big && (
          <>
            <span className="dash-gauge-unit" style={{ left: '50%', top: pct(cy - 200, vh), color: RED }}>
              WPM
            </span>
            <span className="dash-gauge-caption" style={{ left: '50%', top: pct(cy - 150, vh), color: RED }}>
              words per minute
            </span>
          </>
        )}
      </div>
      {showPanel && (
        <div className="dash-gauge-panel" aria-hidden="true">
          <span className="dash-gauge-odometer" data-testid="dial-odometer">
            {panel?.odometer ?? '--,---,---'}
          </span>
          <span className="dash-gauge-timer" data-testid="dial-timer">
            {panel?.timer ?? '--:--'}
          </span>
          <span className="dash-gauge-label" style={{ left: pct(59, 760) }}>
            live
          </span>
          <span className="dash-gauge-label" style={{ left: pct(319, 760) }}>
            wordometer
          </span>
          <span className="dash-gauge-label" style={{ left: pct(601, 760) }}>
            timer
          </span>
        </div>
      )}
    </div>
  );
}
