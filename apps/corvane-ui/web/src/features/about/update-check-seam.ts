// The about page's "Check for Updates…" runs the app-update policy's manual check, which that
// layer registers here when it loads; before that the button does nothing.
let check: (() => Promise<void>) | null = null;

export function registerManualUpdateCheck(run: (() => Promise<void>) | null): void {
  check = run;
}

export function manualUpdateCheck(): Promise<void> {
  return check ? check() : Promise.resolve();
}
