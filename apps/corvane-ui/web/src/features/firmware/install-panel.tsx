// The install panel of the update card: heading, headline, elapsed time, the whole install's bar,
// the stage list and the last message.
import { useEffect, useState } from 'react';
import { elapsedText, installBar, stageRows, stepHeadline, type InstallState } from './install-progress';

function useNow(running: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!running) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [running]);
  return now;
}

export function InstallPanel({ install, version, bluetooth }: { install: InstallState; version: string; bluetooth: boolean }) {
  const now = useNow(install.kind === 'running');
  if (install.kind === 'idle') return null;
  const heading = install.kind === 'running' ? 'INSTALLING UPDATE' : install.kind === 'done' ? 'UPDATE COMPLETE' : 'UPDATE STOPPED';
  const headline = install.kind === 'done' ? `Installed ${version}` : install.kind === 'failed' ? 'Install failed' : stepHeadline(install.step, install.mcu);
  const percent = installBar(install);
  const message = install.message;
  return (
    <div className="qm-fw-install" data-state={install.kind}>
      <h3 className="qm-fw-sub-label">{heading}</h3>
      <div className="qm-fw-install-head">
        <span className="qm-fw-headline">{headline}</span>
        {install.kind === 'running' && <span className="qm-fw-elapsed">{elapsedText(now - install.startedAt)}</span>}
        <span className="qm-fw-percent">{percent}%</span>
      </div>
      <div className="qm-fw-bar" role="progressbar" aria-label="Firmware install progress" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
        <div className="qm-fw-bar-fill" style={{ width: `${percent}%` }} />
      </div>
      <ol className="qm-fw-stages">
        {stageRows(install).map((row) => (
          <li key={row.stage} className="qm-fw-stage" data-status={row.status}>
            <span className="qm-fw-stage-label">{row.label}</span>
            <span className="qm-fw-stage-text">{row.description}</span>
          </li>
        ))}
      </ol>
      {message && (
        <p className="qm-fw-message" data-failed={install.kind === 'failed' ? 'true' : undefined}>
          {message}
        </p>
      )}
      {install.kind === 'running' && (
        <p className="qm-fw-muted">
          {bluetooth
            ? 'Flashing over Bluetooth is slower than USB. Keep the keyboard awake and in range. The A/B bootloader keeps the current firmware until the new image verifies.'
            : 'The A/B bootloader keeps the current firmware until the new image verifies. An interrupted install falls back to it.'}
        </p>
      )}
    </div>
  );
}
