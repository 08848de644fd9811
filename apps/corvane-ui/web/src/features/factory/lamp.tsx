// The PASS/FAIL lamps of a checked row or a recorded step: one lit, or neither for information.
import type { RowState } from './unit-check';

const lit = (status: string): 'pass' | 'fail' | null =>
  status === 'on' || status === 'pass' ? 'pass' : status === 'fail' ? 'fail' : null;

export function Lamp({ status, small = false }: { status: RowState | string; small?: boolean }) {
  const on = lit(status);
  return (
    <span className="qm-factory-lamp" data-small={small ? 'true' : undefined} data-status={status}>
      <span className="qm-factory-lamp-pass" data-lit={on === 'pass' ? 'true' : 'false'}>
        PASS
      </span>
      <span className="qm-factory-lamp-fail" data-lit={on === 'fail' ? 'true' : 'false'}>
        FAIL
      </span>
    </span>
  );
}
