// The connections experiment: the Tallowmere's four host slots as caps and cards, on sample data
// only. Nothing here asks the service anything.
import { useEffect, useState } from 'react';
import { InputField, Paper } from '../../kit';
import { NO_WEBGL, useKeycapStage } from './scene/use-keycap-stage';

interface HostSlot {
  slot: string;
  legend: string;
  x: number;
  state: 'Active' | 'Connected' | 'Paired · idle' | 'Empty slot';
  host: string;
}

const SAMPLE_SLOTS: readonly HostSlot[] = [
  { slot: 'USB', legend: '`', x: -3, state: 'Active', host: 'Studio desktop' },
  { slot: 'BLE 1', legend: '1', x: -1, state: 'Connected', host: 'Travel laptop' },
  { slot: 'BLE 2', legend: '2', x: 1, state: 'Paired · idle', host: 'Reading tablet' },
  { slot: 'BLE 3', legend: '3', x: 3, state: 'Empty slot', host: '' },
];

const VIEW = { distance: 10, fov: 32 };

export function ConnectionsSpike() {
  const [hosts, setHosts] = useState(() => SAMPLE_SLOTS.map((s) => s.host));
  const [selected, setSelected] = useState(0);
  const { canvasRef, stage, failed } = useKeycapStage(SAMPLE_SLOTS, VIEW, setSelected);

  useEffect(() => {
    if (!stage) return;
    stage.caps.forEach((cap, i) => {
      cap.setActive(SAMPLE_SLOTS[i]!.state === 'Active');
      cap.setSelected(i === selected);
    });
    stage.changed();
  }, [stage, selected]);

  const editing = SAMPLE_SLOTS[selected]!;
  return (
    <Paper className="developer-panel connections-spike">
      <p className="spike-overline">Tallowmere · Connections (spike)</p>
      <h2>Four host transports</h2>
      {failed ? (
        <p className="developer-caption">{NO_WEBGL}</p>
      ) : (
        <canvas ref={canvasRef} className="spike-canvas spike-canvas-wide" role="img" aria-label={`Host slot keys, ${editing.slot} selected`} />
      )}
      <ul className="connection-cards">
        {SAMPLE_SLOTS.map((s, i) => (
          <li key={s.slot}>
            <button type="button" className="connection-card" aria-pressed={i === selected} onClick={() => setSelected(i)}>
              <span className="connection-slot">{s.slot}</span>
              <span className="connection-host">{hosts[i] || 'No host'}</span>
              <span className="connection-state" data-state={s.state}>
                {s.state}
              </span>
            </button>
          </li>
        ))}
      </ul>
      <div className="connection-editor">
        <InputField
          key={editing.slot}
          label={`${editing.slot} host name`}
          value={hosts[selected]}
          onChange={(e) => {
            const name = e.target.value;
            setHosts((list) => list.map((h, i) => (i === selected ? name : h)));
          }}
        />
      </div>
    </Paper>
  );
}
