// Decides whether the main window shows its pages or the first-run setup in their place. The
// setup opens as soon as a Tallowmere is attached while setup is still incomplete, also in the
// middle of using the program.
import { Suspense, lazy, useCallback, useEffect, useMemo, useState } from 'react';
import type { ComponentType, ReactNode } from 'react';
import { BootScreen } from './boot-screen';
import { bootDetail } from './boot-status';
import { useDaemon } from './daemon-seam';
import { hostCall, isDesktopShell } from './shell-env';

export type GatePhase =
  | { kind: 'loading' }
  | { kind: 'waiting'; os: string }
  | { kind: 'wizard'; os: string }
  | { kind: 'app' };

export interface OnboardingWizardProps {
  os: string;
  onDone: () => void;
}

export type WizardModule = { default: ComponentType<OnboardingWizardProps> };

export const SETUP_LOADING_DETAIL = 'Starting setup…';

let restartHook: (() => void) | null = null;

function askHostOs(): Promise<string> {
  return hostCall<unknown>('host_os', undefined, '').then((os) => (typeof os === 'string' ? os : ''));
}

/**
 * Opens the setup again from anywhere in the page. False when no gate is mounted (the caller
 * then reloads the page instead).
 */
export function restartOnboarding(): Promise<boolean> {
  const hook = restartHook;
  if (!hook) return Promise.resolve(false);
  hook();
  return Promise.resolve(true);
}

const defaultWizard = () => import('../features/onboarding/onboarding-wizard');

export interface OnboardingGateProps {
  children?: ReactNode;
  loadWizard?: () => Promise<WizardModule>;
}

export function OnboardingGate({ children, loadWizard = defaultWizard }: OnboardingGateProps) {
  const daemon = useDaemon();
  const [phase, setPhase] = useState<GatePhase>(() => (isDesktopShell() ? { kind: 'loading' } : { kind: 'app' }));
  const Wizard = useMemo(() => lazy(loadWizard), [loadWizard]);

  useEffect(() => {
    if (!isDesktopShell()) return;
    let live = true;
    Promise.all([hostCall<unknown>('get_onboarding_complete', undefined, true), askHostOs()]).then(
      ([complete, os]) => {
        if (live) setPhase(complete === true ? { kind: 'app' } : { kind: 'waiting', os });
      },
      () => {
        if (live) setPhase({ kind: 'app' });
      },
    );
    return () => {
      live = false;
    };
  }, []);

  const waitingOs = phase.kind === 'waiting' ? phase.os : null;
  const tallowmereAttached = daemon.devices.some((d) => d.family === 'tallowmere');
  useEffect(() => {
    if (waitingOs !== null && tallowmereAttached) setPhase({ kind: 'wizard', os: waitingOs });
  }, [waitingOs, tallowmereAttached]);

  useEffect(() => {
    let live = true;
    const hook = () => {
      void askHostOs().then(
        (os) => {
          if (live) setPhase({ kind: 'wizard', os });
        },
        () => {},
      );
    };
    restartHook = hook;
    return () => {
      live = false;
      if (restartHook === hook) restartHook = null;
    };
  }, []);

  const onDone = useCallback(() => {
    hostCall('set_onboarding_complete', { complete: true }, null).catch(() => {});
    setPhase({ kind: 'app' });
  }, []);

  switch (phase.kind) {
    case 'loading':
      return <BootScreen detail={bootDetail(daemon.status, daemon.devicesLoaded)} />;
    case 'wizard':
      return (
        <Suspense fallback={<BootScreen detail={SETUP_LOADING_DETAIL} />}>
          <Wizard os={phase.os} onDone={onDone} />
        </Suspense>
      );
    default:
      return <>{children}</>;
  }
}
