// The single keycap experiment: one cap whose legend, press and active look are set by hand.
import { useEffect, useState } from 'react';
import { Button, InputField, Paper } from '../../kit';
import { NO_WEBGL, useKeycapStage } from './scene/use-keycap-stage';

const QUICK_LEGENDS = ['`', '1', '2', '3'] as const;
const LEGEND_MAX_CHARS = 4;

/** The field's text cut to the legend's length, counted in characters rather than UTF-16 units. */
export const fitLegend = (text: string) => [...text].slice(0, LEGEND_MAX_CHARS).join('');

const PLACES = [{ legend: 'K', x: 0 }];
const VIEW = { distance: 7.5 };

export function KeycapSpike() {
  const [legend, setLegend] = useState('K');
  const [pressed, setPressed] = useState(false);
  const [active, setActive] = useState(false);
  const { canvasRef, stage, failed } = useKeycapStage(PLACES, VIEW);

  useEffect(() => {
    const cap = stage?.caps[0];
    if (!cap) return;
    cap.setLegend(legend);
    cap.setPressed(pressed);
    cap.setActive(active);
    stage.changed();
  }, [stage, legend, pressed, active]);

  return (
    <Paper className="developer-panel keycap-spike">
      <p className="spike-overline">Spike · single keycap</p>
      <h2>3D Keycap (controls demo)</h2>
      <div className="spike-stage">
        {failed ? (
          <p className="developer-caption">{NO_WEBGL}</p>
        ) : (
          <canvas ref={canvasRef} className="spike-canvas" role="img" aria-label={`Keycap with the legend ${legend || '(none)'}`} />
        )}
        <div className="spike-controls">
          <InputField label="Legend" value={legend} onChange={(e) => setLegend(fitLegend(e.target.value))} />
          <div className="spike-buttons">
            <Button variant="outlined" onClick={() => setPressed(!pressed)}>
              {pressed ? 'Release' : 'Press'}
            </Button>
            <Button variant="outlined" onClick={() => setActive(!active)}>
              {active ? 'Inactive' : 'Active'}
            </Button>
          </div>
          <div className="spike-buttons" role="group" aria-label="Quick legends">
            {QUICK_LEGENDS.map((q) => (
              <Button key={q} variant={legend === q ? 'filled' : 'outlined'} onClick={() => setLegend(q)}>
                {q}
              </Button>
            ))}
          </div>
        </div>
      </div>
    </Paper>
  );
}
