import { DEFAULT_BOOT_DETAIL } from './boot-status';
import './boot-screen.css';

export function WordMark({ height = 28 }: { height?: number }) {
  return (
    <svg className="qm-word-mark" height={height} viewBox="0 0 168 28" aria-hidden="true">
      <text x="84" y="22" textAnchor="middle" fontSize="24" letterSpacing="2" fill="currentColor">
        CORVANE
      </text>
    </svg>
  );
}

export function BootScreen({ detail }: { detail?: string }) {
  return (
    <div className="qm-boot-screen" role="status" aria-label="Starting Corvane">
      <WordMark />
      <div className="qm-boot-dots" aria-hidden="true">
        <span className="qm-boot-dot" style={{ animationDelay: '0s' }} />
        <span className="qm-boot-dot" style={{ animationDelay: '0.16s' }} />
        <span className="qm-boot-dot" style={{ animationDelay: '0.32s' }} />
      </div>
      <p className="qm-boot-detail" data-testid="boot-detail">
        {detail ?? DEFAULT_BOOT_DETAIL}
      </p>
    </div>
  );
}
