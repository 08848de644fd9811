export function OnboardingHarness() {
  return (
    <main className="qm-page qm-harness">
      <p>The onboarding harness is available in dev builds only.</p>
    </main>
  );
}

export function ImportReviewHarness() {
  return (
    <main className="qm-page qm-harness">
      <p>The import-review harness is available in dev builds only.</p>
    </main>
  );
}
