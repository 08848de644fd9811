// The speed dial's needle on a bench: its constants on sliders, scripted inputs, and a trace of
// the last five seconds of input and pointer.
import { useEffect, useRef, useState } from 'react';
import { Button, Paper } from '../../kit';
import { DashGauge } from '../dial/dash-gauge';
import { RED_FROM_WPM } from '../dial/gauge-art';
import { NEEDLE_PARAMS, type NeedleParams } from '../dial/needle-sim';
import { DEFAULT_TAU_MS, useDialReading } from '../dial/use-dial-reading';
import { labClock, runBurst, type LabClock } from './burst';

export interface LabSlider {
  key: 'zeta' | 'omegaHz' | 'tauMs' | 'staticFrictionWpm' | 'kineticFrictionWpm' | 'restitution';
  label: string;
  min: number;
  max: number;
  step: number;
}

export const LAB_SLIDERS: readonly LabSlider[] = [
  { key: 'zeta', label: 'ζ damping ratio', min: 0.5, max: 0.9, step: 0.01 },
  { key: 'omegaHz', label: 'ωₙ (Hz)', min: 0.5, max: 3, step: 0.05 },
  { key: 'tauMs', label: 'τ driver low-pass (ms)', min: 0, max: 600, step: 10 },
  { key: 'staticFrictionWpm', label: 'static friction (wpm)', min: 0, max: 1, step: 0.05 },
  { key: 'kineticFrictionWpm', label: 'kinetic friction (wpm)', min: 0, max: 0.5, step: 0.01 },
  { key: 'restitution', label: 'restitution', min: 0, max: 0.8, step: 0.05 },
];

export type LabSettings = Record<LabSlider['key'], number>;

export const LAB_DEFAULTS: LabSettings = {
  zeta: NEEDLE_PARAMS.zeta,
  omegaHz: NEEDLE_PARAMS.omega / (2 * Math.PI),
  tauMs: DEFAULT_TAU_MS,
  staticFrictionWpm: NEEDLE_PARAMS.staticFrictionWpm,
  kineticFrictionWpm: NEEDLE_PARAMS.kineticFrictionWpm,
  restitution: NEEDLE_PARAMS.restitution,
};

export const sliderLabel = (s: LabSlider, value: number) => `${s.label}: ${value.toFixed(s.step < 1 ? 2 : 0)}`;

/** The needle's parameters for the sliders: ωₙ is set in Hz and simulated in radians per second. */
export function labParams(settings: LabSettings): NeedleParams {
  return {
    ...NEEDLE_PARAMS,
    zeta: settings.zeta,
    omega: 2 * Math.PI * settings.omegaHz,
    staticFrictionWpm: settings.staticFrictionWpm,
    kineticFrictionWpm: settings.kineticFrictionWpm,
    restitution: settings.restitution,
  };
}

export const TRACE_WIDTH = 720;
export const TRACE_HEIGHT = 160;
export const TRACE_WINDOW_S = 5;

export const traceX = (now: number, t: number) => TRACE_WIDTH - ((now - t) / (TRACE_WINDOW_S * 1000)) * TRACE_WIDTH;
export const traceY = (value: number) => TRACE_HEIGHT - ((value + 4) / 164) * TRACE_HEIGHT;

interface Sample {
  t: number;
  input: number;
  pointer: number;
}

function drawTrace(canvas: HTMLCanvasElement, samples: readonly Sample[], now: number) {
  const g = canvas.getContext('2d');
  if (!g) return;
  g.clearRect(0, 0, TRACE_WIDTH, TRACE_HEIGHT);
  g.setLineDash([4, 4]);
  g.strokeStyle = '#DA231B';
  g.beginPath();
  g.moveTo(0, traceY(RED_FROM_WPM));
  g.lineTo(TRACE_WIDTH, traceY(RED_FROM_WPM));
  g.stroke();
  g.setLineDash([]);
  for (const [colour, pick] of [['#A2A4B4', (s: Sample) => s.input], ['#373945', (s: Sample) => s.pointer]] as const) {
    g.strokeStyle = colour;
    g.beginPath();
    samples.forEach((s, i) => (i === 0 ? g.moveTo(traceX(now, s.t), traceY(pick(s))) : g.lineTo(traceX(now, s.t), traceY(pick(s)))));
    g.stroke();
  }
}

export function GaugeLab({ clock = labClock }: { clock?: LabClock }) {
  const [settings, setSettings] = useState<LabSettings>(LAB_DEFAULTS);
  const [input, setInput] = useState(0);
  const [pulses, setPulses] = useState(0);
  const [bursting, setBursting] = useState(false);
  const reading = useDialReading(input, { params: labParams(settings), tauMs: settings.tauMs, pulseToken: pulses });
  const canvas = useRef<HTMLCanvasElement>(null);
  const live = useRef({ input, pointer: reading.wpm });
  live.current = { input, pointer: reading.wpm };
  const stopBurst = useRef<(() => void) | null>(null);

  useEffect(() => () => stopBurst.current?.(), []);

  useEffect(() => {
    const samples: Sample[] = [];
    let frame = 0;
    const onFrame = () => {
      const now = clock.now();
      samples.push({ t: now, ...live.current });
      while (samples.length > 0 && samples[0]!.t < now - TRACE_WINDOW_S * 1000) samples.shift();
      if (canvas.current) drawTrace(canvas.current, samples, now);
      frame = requestAnimationFrame(onFrame);
    };
    frame = requestAnimationFrame(onFrame);
    return () => cancelAnimationFrame(frame);
  }, [clock]);

  const burst = () => {
    setBursting(true);
    stopBurst.current = runBurst(clock, {
      onInput: setInput,
      onKick: () => setPulses((n) => n + 1),
      onEnd: () => {
        stopBurst.current = null;
        setBursting(false);
      },
    });
  };

  return (
    <Paper className="developer-panel">
      <h2>Dash gauge — moving-coil needle</h2>
      <p className="developer-caption">
        Second-order movement with stiction, Coulomb friction and inelastic end stops. Defaults are the shipped constants (ζ 0.62, ωₙ 2π·1.3, τ 250 ms, static 0.4 / kinetic 0.15 wpm, restitution 0.25).
      </p>
      <div className="gauge-lab">
        <div className="gauge-lab-sliders">
          {LAB_SLIDERS.map((s) => (
            <label key={s.key} className="gauge-lab-slider">
              <span>{sliderLabel(s, settings[s.key])}</span>
              <input
                type="range"
                min={s.min}
                max={s.max}
                step={s.step}
                value={settings[s.key]}
                onChange={(e) => setSettings((old) => ({ ...old, [s.key]: Number(e.target.value) }))}
              />
            </label>
          ))}
        </div>
        <div className="gauge-lab-dial">
          <DashGauge variant="chin" angle={reading.angle} label={`${Math.round(reading.wpm)} words per minute`} />
          <p className="gauge-lab-readout">
            signal {input.toFixed(1)} → driver {reading.signal.toFixed(1)} → pointer {reading.wpm.toFixed(2)} wpm ({reading.angle.toFixed(2)}°)
          </p>
        </div>
      </div>
      <div className="gauge-lab-buttons">
        <Button variant="outlined" onClick={() => setInput(100)}>
          Step 0→100
        </Button>
        <Button variant="outlined" onClick={() => setInput(0)}>
          Step 100→0
        </Button>
        <Button variant="outlined" onClick={() => setPulses((n) => n + 1)}>
          Single word pulse
        </Button>
        <Button variant="outlined" disabled={bursting} onClick={burst}>
          Burst: 20 words in 2 s
        </Button>
        <Button variant="outlined" onClick={() => setInput(200)}>
          Ramp past full scale
        </Button>
      </div>
      <canvas ref={canvas} className="gauge-lab-trace" width={TRACE_WIDTH} height={TRACE_HEIGHT} aria-label="Signal and pointer over the last 5 seconds" role="img" />
      <p className="developer-caption">
        Grey: signal. Ink: pointer. Dashed: redline ({RED_FROM_WPM}). Window: last {TRACE_WINDOW_S} s.
      </p>
    </Paper>
  );
}
