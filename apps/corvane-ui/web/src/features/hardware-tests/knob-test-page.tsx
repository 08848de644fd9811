// The knob test: each of the knob's seven inputs lights its label as the device reports it.
import { useState } from 'react';
import { Button } from '../../kit';
import { AuxArt } from '../devices/aux-controls';
import { DeviceRequired, TestScreen } from '../diagnostics/ui';
import { KNOB_INPUTS, knobInputOf, type KnobInput } from './knob-inputs';
import { useAuxEvents } from './use-aux-events';
import { useTestDevice } from './use-test-device';
import './hardware-tests.css';

export const KNOB_DESCRIPTION =
  'Turn, press, and tilt the knob through every direction. Each label lights as its input registers. A label that never lights indicates a dead direction or a worn detent.';

/** Where each label sits on the 380 × 300 stage (its centre). */
const PLACES: Readonly<Record<KnobInput, { x: number; y: number }>> = {
  'tilt-up': { x: 190, y: 28 },
  'tilt-down': { x: 190, y: 272 },
  'tilt-left': { x: 48, y: 150 },
  'tilt-right': { x: 332, y: 150 },
  'rotate-ccw': { x: 56, y: 44 },
  'rotate-cw': { x: 324, y: 44 },
  press: { x: 324, y: 256 },
};

export function KnobTestPage() {
  const { device, deviceId, connected } = useTestDevice();
  const [lit, setLit] = useState<ReadonlySet<KnobInput>>(new Set());
  useAuxEvents(connected ? deviceId : null, (event) => {
    const input = knobInputOf(event);
    if (input) setLit((l) => (l.has(input) ? l : new Set([...l, input])));
  });
  return (
    <TestScreen title="Knob test" description={KNOB_DESCRIPTION} testId="knob-test">
      <DeviceRequired
        connected={device !== null}
        note="Turn, press and tilt the knob: each label lights as its input registers. Typing continues during the test."
        reason="Plug in over USB, then turn, press and tilt the knob. Each input lights its label as it registers."
      />
      <section className="dg-card hw-stage-card" aria-label="Knob inputs">
        <div className="hw-toolbar">
          <Button variant="outlined" onClick={() => setLit(new Set())} disabled={lit.size === 0}>
            Reset
          </Button>
        </div>
        <div className="hw-knob-stage" data-testid="knob-stage">
          <div className="hw-knob-circle">
            <AuxArt aux="knob" size={150} />
          </div>
          {KNOB_INPUTS.map((input) => (
            <span key={input.id} className="hw-knob-label" data-input={input.id} data-lit={lit.has(input.id) ? 'true' : 'false'} style={{ left: PLACES[input.id].x, top: PLACES[input.id].y }}>
              {input.label}
            </span>
          ))}
        </div>
      </section>
    </TestScreen>
  );
}
