// Whether this build carries the factory or the bench-power operations: the host is asked once
// per page load, and only a literal true opens the operations' gate (an error, any other answer
// or a browser preview keep it shut).
import { useEffect, useState } from 'react';

export type BuildGate = () => Promise<boolean>;

export function buildGate(ask: () => Promise<unknown>, open: () => void): BuildGate {
  let answer: Promise<boolean> | null = null;
  return () => {
    answer ??= ask().then(
      (value) => {
        if (value !== true) return false;
        open();
        return true;
      },
      () => false,
    );
    return answer;
  };
}

/** null while the host has not answered; then whether the gate is open. */
export function useBuildGate(gate: BuildGate): boolean | null {
  const [open, setOpen] = useState<boolean | null>(null);
  useEffect(() => {
    let live = true;
    void gate().then((value) => {
      if (live) setOpen(value);
    });
    return () => {
      live = false;
    };
  }, [gate]);
  return open;
}
