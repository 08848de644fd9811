// The keypress check. While the key-switch subscription is held the service suspends typing, so
// it is released at the first press and whenever the step goes away.
import { useEffect, useState } from 'react';
import { StatusLine, StepFrame } from './step-frame';
import type { Teardown, WizardServices } from './services';

interface Props {
  number: number;
  deviceId: string | null;
  services: WizardServices;
  onNext: () => void;
}

export function VerifyStep({ number, deviceId, services, onNext }: Props) {
  const eyebrow = `Step ${number} — Check`;
  if (deviceId === null) {
    return (
      <StepFrame eyebrow={eyebrow} title="Quick keypress check." onMain={onNext} testId="onboarding-verify">
        <p className="qm-onb-text">No Tallowmere is connected yet, so there’s nothing to check. Corvane detects a device when it connects.</p>
      </StepFrame>
    );
  }
  return <KeypressCheck key={deviceId} eyebrow={eyebrow} deviceId={deviceId} services={services} onNext={onNext} />;
}

function KeypressCheck({ eyebrow, deviceId, services, onNext }: { eyebrow: string; deviceId: string; services: WizardServices; onNext: () => void }) {
  const [pressed, setPressed] = useState(false);

  useEffect(() => {
    let released = false;
    let teardown: Teardown | null = null;
    const stop = (t: Teardown) => void Promise.resolve(t()).catch(() => {});
    const release = () => {
      if (released) return;
      released = true;
      if (teardown) stop(teardown);
      teardown = null;
    };
    services
      .subscribeKeyswitch(deviceId, () => {
        if (released) return;
        setPressed(true);
        release();
      })
      .then(
        (t) => {
          if (released) stop(t);
          else teardown = t;
        },
        () => {},
      );
    return release;
  }, [deviceId, services]);

  if (pressed) {
    return (
      <StepFrame eyebrow={eyebrow} title="Corvane sees your Tallowmere." onMain={onNext} testId="onboarding-verify">
        <p className="qm-onb-text">Key press received. Corvane and the Tallowmere are connected.</p>
        <StatusLine tone="good" label="Keypress received" />
      </StepFrame>
    );
  }
  return (
    <StepFrame eyebrow={eyebrow} title="Press any key on your Tallowmere." onMain={onNext} mainDisabled onSkip={onNext} testId="onboarding-verify">
      <p className="qm-onb-text">Press any key to confirm the connection. Typing is suspended during this check.</p>
      <StatusLine tone="other" waiting label="Waiting for a keypress…" />
    </StepFrame>
  );
}
