// Stands in for the first-run setup until its own module is part of the program: the user can
// always leave it, which records setup as complete.
import { Button, PageHeader } from '../../kit';
import type { OnboardingWizardProps } from '../../app/onboarding-gate';

export default function OnboardingWizardPlaceholder({ onDone }: OnboardingWizardProps) {
  return (
    <main className="qm-page qm-placeholder" data-testid="onboarding-wizard">
      <PageHeader title="Set up your Tallowmere." subtitle="Setup is not available in this build yet." />
      <Button variant="text" colour="secondary" onClick={onDone}>
        Skip setup
      </Button>
    </main>
  );
}
