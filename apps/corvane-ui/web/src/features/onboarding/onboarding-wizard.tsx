// The first-run setup of a Tallowmere, shown by the onboarding gate in place of the pages. Every
// step can be skipped, and "Skip setup" leaves at once; either way the gate records setup as
// complete.
import { useEffect, useMemo, useRef, useState } from 'react';
import type { ReactNode } from 'react';
import { Button } from '../../kit';
import { useDaemon } from '../../app/daemon-seam';
import type { OnboardingWizardProps } from '../../app/onboarding-gate';
import { TallowmereKeyGlyph } from '../devices/tallowmere-key-glyph';
import { AccessibilityStep } from './accessibility-step';
import { wizardServices, type WizardServices } from './services';
import { SlotsStep } from './slots-step';
import { StepFrame } from './step-frame';
import { progress, stepsForOs, welcomeText, type StepId } from './steps';
import { VerifyStep } from './verify-step';
import './onboarding.css';

function Dots({ count, index }: { count: number; index: number }) {
  const p = progress(count, index);
  return (
    <div className="qm-onb-dots" role="img" aria-label={p.label} data-testid="onboarding-dots">
      {p.filled.map((on, k) => (
        <span key={k} className="qm-onb-dot" data-filled={on ? 'true' : 'false'} />
      ))}
    </div>
  );
}

const NO_DEVICE_TAIL = ' Corvane detects a device when it connects.';

function NoDevice({ text }: { text: string }) {
  return <p className="qm-onb-text">{text + NO_DEVICE_TAIL}</p>;
}

function KeycapsStep({ number, deviceId, services, onNext }: { number: number; deviceId: string | null; services: WizardServices; onNext: () => void }) {
  const [profile, setProfile] = useState<string | null>(null);
  const eyebrow = `Step ${number} — Keycaps`;
  const title = 'Which keycaps are installed?';
  if (deviceId === null) {
    return (
      <StepFrame eyebrow={eyebrow} title={title} onMain={onNext} testId="onboarding-keycaps">
        <NoDevice text="No Tallowmere is connected. This setting is on the Keymap page." />
      </StepFrame>
    );
  }
  const Picker = services.KeycapPicker;
  return (
    <StepFrame eyebrow={eyebrow} title={title} onMain={onNext} mainDisabled={profile === null} onSkip={onNext} testId="onboarding-keycaps">
      <p className="qm-onb-text">
        Every Tallowmere ships with its PC keycaps fitted; the Mac Option and Command caps come in the box. This affects only how Corvane draws the keymap. Changeable from the Keymap page.
      </p>
      <Picker key={deviceId} deviceId={deviceId} onProfileChange={setProfile} />
    </StepFrame>
  );
}

function FocusStep({ number, services, onNext }: { number: number; services: WizardServices; onNext: () => void }) {
  const Setup = services.FocusShortcutSetup;
  return (
    <StepFrame eyebrow={`Step ${number} — Focus`} title="Set up focused writing." onMain={onNext} testId="onboarding-focus">
      <p className="qm-onb-text">
        The Tallowmere DND key activates a Focus profile: Do-Not-Disturb plus any apps it opens. Toggling system Focus on macOS requires two Apple Shortcuts:
      </p>
      <Setup />
      <p className="qm-onb-text">
        Optional. Profiles open apps without these shortcuts, and they can be added later from the Focus page. Until they are installed, pressing DND shows a setup link.
      </p>
    </StepFrame>
  );
}

function DoneStep({ hasDevice, onDone }: { hasDevice: boolean; onDone: () => void }) {
  return (
    <StepFrame eyebrow="All set" title="Setup complete." mainLabel="Go to Corvane" onMain={onDone} testId="onboarding-done">
      <p className="qm-onb-text">
        {hasDevice
          ? 'The Tallowmere is connected. Rebind any key from the Keymap page.'
          : 'The Tallowmere is set up. Plug it back in to use its keymap, focus and firmware controls.'}
      </p>
      {hasDevice && (
        <div className="qm-onb-card" data-testid="onboarding-try-dnd">
          <TallowmereKeyGlyph capId="fn-dnd" size={48} />
          <div>
            <p className="qm-onb-card-title">Press the DND key on the Tallowmere to start a focus session.</p>
            <p className="qm-onb-card-caption">Toggles the active Focus profile. Quick Sprint by default.</p>
          </div>
        </div>
      )}
    </StepFrame>
  );
}

/** The daemon context's selected device when it is a Tallowmere, else any attached Tallowmere. */
function activeTallowmere(daemon: ReturnType<typeof useDaemon>): string | null {
  const tallowmeres = daemon.devices.filter((d) => d.family === 'tallowmere');
  return (tallowmeres.find((d) => d.device_id === daemon.activeDeviceId) ?? tallowmeres[0])?.device_id ?? null;
}

export interface WizardProps extends OnboardingWizardProps {
  services?: WizardServices;
}

export function OnboardingWizard({ os, onDone, services: given }: WizardProps) {
  const daemon = useDaemon();
  const services = useMemo(() => given ?? wizardServices(daemon.apis), [given, daemon.apis]);
  const steps = stepsForOs(os);
  const [index, setIndex] = useState(0);
  const deviceId = activeTallowmere(daemon);
  const step: StepId = steps[index] ?? 'done';
  const next = () => (index >= steps.length - 1 ? onDone() : setIndex(index + 1));

  // A new step takes the focus to its title, so the keyboard and screen readers start there
  // instead of on a button that went away with the old step.
  const firstStep = useRef(true);
  useEffect(() => {
    if (firstStep.current) {
      firstStep.current = false;
      return;
    }
    document.getElementById('onboarding-step-title')?.focus();
  }, [index]);

  let body: ReactNode;
  switch (step) {
    case 'welcome':
      body = (
        <StepFrame eyebrow="Welcome" title="Set up your Tallowmere." mainLabel="Get started" onMain={next} testId="onboarding-welcome">
          <p className="qm-onb-text">{welcomeText(steps)}</p>
        </StepFrame>
      );
      break;
    case 'keycaps':
      body = <KeycapsStep number={index} deviceId={deviceId} services={services} onNext={next} />;
      break;
    case 'slots':
      body = <SlotsStep number={index} deviceId={deviceId} hostOs={os} services={services} onNext={next} />;
      break;
    case 'accessibility':
      body = <AccessibilityStep number={index} services={services} onNext={next} />;
      break;
    case 'verify':
      body = <VerifyStep number={index} deviceId={deviceId} services={services} onNext={next} />;
      break;
    case 'focus':
      body = <FocusStep number={index} services={services} onNext={next} />;
      break;
    default:
      body = <DoneStep hasDevice={deviceId !== null} onDone={onDone} />;
  }

  return (
    <div className="qm-onb" data-testid="onboarding-wizard">
      <header className="qm-onb-top">
        <span className="qm-onb-brand">
          <svg className="qm-onb-mark" width="20" height="20" viewBox="0 0 20 20" aria-hidden="true">
            <circle cx="10" cy="10" r="8" fill="none" stroke="currentColor" strokeWidth="2.5" />
            <path d="M10 10 L15 5" stroke="var(--qm-primary)" strokeWidth="2.5" strokeLinecap="round" />
          </svg>
          Corvane
        </span>
        <Dots count={steps.length} index={index} />
        <Button variant="text" colour="secondary" onClick={onDone}>
          Skip setup
        </Button>
      </header>
      <main className="qm-onb-main" key={step}>
        {body}
      </main>
      <footer className="qm-onb-bottom">
        {index > 0 && (
          <Button variant="text" colour="secondary" onClick={() => setIndex(Math.max(index - 1, 0))}>
            ← Back
          </Button>
        )}
      </footer>
    </div>
  );
}

export default OnboardingWizard;
