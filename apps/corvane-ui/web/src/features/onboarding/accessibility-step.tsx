// macOS only: the keypress permission the service needs to send writer-action keystrokes, and the
// service restart that makes it read the permission again.
import { useEffect, useRef, useState } from 'react';
import { Button, TOAST_READING_MS, useToast } from '../../kit';
import type { WizardServices } from './services';
import { StatusLine, StepFrame } from './step-frame';

interface Status {
  status: string;
  repair_url: string | null;
}

function statusOf(answer: unknown): Status | null {
  const a = answer as { status?: unknown; repair_url?: unknown } | null;
  if (!a || typeof a.status !== 'string') return null;
  return { status: a.status, repair_url: typeof a.repair_url === 'string' && a.repair_url !== '' ? a.repair_url : null };
}

function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function AccessibilityStep({ number, services, onNext }: { number: number; services: WizardServices; onNext: () => void }) {
  const [status, setStatus] = useState<Status | null>(null);
  const [opened, setOpened] = useState(false);
  const [applying, setApplying] = useState(false);
  const shown = useRef(true);
  const toast = useToast();

  useEffect(() => {
    shown.current = true;
    const take = (answer: unknown) => {
      const next = statusOf(answer);
      if (shown.current && next) setStatus(next);
    };
    services.accessibilityStatus().then(take, () => {});
    let teardown: (() => unknown) | null = null;
    services.subscribeAccessibility(take).then(
      (t) => {
        if (shown.current) teardown = t;
        else void Promise.resolve(t()).catch(() => {});
      },
      () => {},
    );
    return () => {
      shown.current = false;
      if (teardown) void Promise.resolve(teardown()).catch(() => {});
    };
  }, [services]);

  const eyebrow = `Step ${number} — Permission`;
  if (status?.status === 'granted') {
    return (
      <StepFrame eyebrow={eyebrow} title="Accessibility is on." onMain={onNext} testId="onboarding-accessibility">
        <p className="qm-onb-text">Corvane translates writer-action keys (undo, find, bold) into the correct keystroke for the active app.</p>
        <StatusLine tone="good" label="Permission granted" />
      </StepFrame>
    );
  }

  const open = () => {
    if (!status?.repair_url) return;
    setOpened(true);
    services.openSettingsUrl(status.repair_url).catch(() => {});
  };

  const enabled = async () => {
    setApplying(true);
    try {
      const answer = statusOf(await services.restartForPermissionCheck());
      if (shown.current && answer) setStatus(answer);
    } catch (error) {
      toast.enqueueToast(`Couldn’t restart Corvane’s background service. ${errorMessage(error)}`, {
        status: 'error',
        closable: true,
        duration: TOAST_READING_MS,
      });
    } finally {
      if (shown.current) setApplying(false);
    }
  };

  const line = status === null ? 'Checking…' : applying ? 'Applying — restarting helper…' : 'Waiting for permission';
  return (
    <section className="qm-onb-step" aria-labelledby="onboarding-step-title" data-testid="onboarding-accessibility">
      <p className="qm-onb-eyebrow">{eyebrow.toUpperCase()}</p>
      <h1 className="qm-onb-title" id="onboarding-step-title" tabIndex={-1}>
        Grant Accessibility permission.
      </h1>
      <div className="qm-onb-body">
        <p className="qm-onb-text">
          macOS requires Accessibility permission to send keystrokes. Corvane uses it to map writer-action keys per app. Keystrokes are not logged.
        </p>
        <div className="qm-onb-box" role="group" aria-label="Steps">
          <p className="qm-onb-box-title">Steps</p>
          <p className="qm-onb-text">
            In Privacy &amp; Security → Accessibility, switch on <em>both</em> rows: <em>Quillmoor Corvane</em> and{' '}
            <em>Quillmoor Corvane Service</em> (its background helper). Then select <em>I’ve enabled it</em>. Corvane restarts the helper to apply
            the change.
          </p>
        </div>
        <StatusLine tone="other" waiting={status === null || !applying} label={line} />
      </div>
      <div className="qm-onb-footer">
        {opened ? (
          <>
            <Button variant="filled" colour="primary" width="lg" disabled={applying} onClick={() => void enabled()}>
              {applying ? 'Applying…' : 'I’ve enabled it'}
            </Button>
            <Button variant="outlined" colour="secondary" disabled={!status?.repair_url} onClick={open}>
              Open settings again
            </Button>
          </>
        ) : (
          <Button variant="filled" colour="primary" width="lg" disabled={!status?.repair_url} onClick={open}>
            Open Accessibility settings
          </Button>
        )}
        <Button variant="text" colour="secondary" onClick={onNext}>
          Skip for now →
        </Button>
      </div>
    </section>
  );
}
