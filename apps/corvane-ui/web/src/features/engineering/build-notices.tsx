// What the engineering pages show in a build that does not carry their tools. The switches named
// are this program's own build settings.
import type { ReactNode } from 'react';
import { Alert } from '../../kit';
import { useBuildGate, type BuildGate } from '../../daemon/build-gates';

export const INTERNAL_SWITCH = '-DCORVANE_INTERNAL_BUILD=ON';
export const FACTORY_SWITCH = '-DCORVANE_FACTORY_MODE=ON';

export function FactoryBuildNotice() {
  return (
    <Alert status="warning">
      <span data-testid="factory-build-notice">
        This is not a Factory build. Run the internal build (<code>{INTERNAL_SWITCH}</code> for the UI, <code>{FACTORY_SWITCH}</code> for the
        daemon) to enable probe programming, burn, verify, and ship tools.
      </span>
    </Alert>
  );
}

export function BenchPowerBuildNotice() {
  return (
    <Alert status="warning">
      <span data-testid="bench-power-build-notice">
        This is not a Bench Power build. Run the internal build (<code>{INTERNAL_SWITCH}</code> for the UI, <code>{INTERNAL_SWITCH}</code> for
        the daemon) to enable the Joulescope power lab — live charts, labeled captures, and per-condition battery-life.
      </span>
    </Alert>
  );
}

/** The page's tools once the build is known to carry them, else its notice; nothing while asking. */
export function BuildGated({ gate, notice, children }: { gate: BuildGate; notice: ReactNode; children: ReactNode }) {
  const open = useBuildGate(gate);
  if (open === null) return null;
  return <>{open ? children : notice}</>;
}
