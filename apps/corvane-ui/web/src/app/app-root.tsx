// The application root of the main and kiosk windows: the providers, outermost first, around
// the router.
import { RouterProvider } from '@tanstack/react-router';
import { ThemeProvider, ToastProvider, type ThemePreference } from '../kit';
import { daemonLink, themeApi, type DaemonLink } from '../daemon';
import { AccountProvider } from '../features/account/account-provider';
import { AccountSyncReview } from '../features/account-sync/account-sync-review';
import { ReleaseNotesProvider, type ReleaseNotesSource } from '../features/firmware/release-notes';
import { UpdateCheckRegistration } from '../features/app-update/update-check-registration';
import { backOfficeClient } from '../host/back-office';
import { MenuBarReading } from '../features/typing-speed/menu-bar-reading';
import { DaemonProvider } from './daemon-provider';
import { OnboardingGate } from './onboarding-gate';
import { RenderFailureBoundary } from './render-failure-boundary';
import type { AppRouter } from './router';
import { AccountServiceLink, AuxButtonWatcher } from './service-links';
import { ThemeSync, type ThemeSource } from './theme-sync';

export interface AppRootProps {
  router: AppRouter;
  storedTheme: ThemePreference;
  link?: DaemonLink;
  /** The error capture's render-failure entry (desktop shell only). */
  onRenderFailure?: (error: unknown) => void;
  themeSource?: ThemeSource;
  releaseNotes?: ReleaseNotesSource;
}

export function AppRoot({
  router,
  storedTheme,
  link = daemonLink(),
  onRenderFailure,
  themeSource = themeApi,
  releaseNotes = backOfficeClient,
}: AppRootProps) {
  return (
    <RenderFailureBoundary onRenderFailure={onRenderFailure}>
      <ThemeProvider initialPreference={storedTheme}>
        <ThemeSync source={themeSource} />
        <DaemonProvider role="main" link={link}>
          <AccountProvider>
            <ReleaseNotesProvider source={releaseNotes}>
              <ToastProvider limit={3}>
                <AccountServiceLink />
                <AuxButtonWatcher />
                <UpdateCheckRegistration />
                <MenuBarReading />
                <AccountSyncReview />
                <OnboardingGate>
                  <RouterProvider router={router} />
                </OnboardingGate>
              </ToastProvider>
            </ReleaseNotesProvider>
          </AccountProvider>
        </DaemonProvider>
      </ThemeProvider>
    </RenderFailureBoundary>
  );
}
