// The application root of the main and kiosk windows: the providers, outermost first, around
// the router.
import { RouterProvider } from '@tanstack/react-router';
import { useMemo } from 'react';
import { ThemeProvider, ToastProvider, type ThemePreference } from '../kit';
import { daemonLink, type DaemonLink } from '../daemon';
import { AccountProvider } from '../features/account/account-provider';
import { DaemonProvider } from './daemon-provider';
import { OnboardingGate } from './onboarding-gate';
import { RenderFailureBoundary } from './render-failure-boundary';
import type { AppRouter } from './router';
import { AccountServiceLink, AuxButtonWatcher } from './service-links';
import { isDesktopShell } from './shell-env';
import { localThemeStore, serviceThemeStore } from './theme-store';

export interface AppRootProps {
  router: AppRouter;
  storedTheme: ThemePreference;
  link?: DaemonLink;
  /** The error capture's render-failure entry (desktop shell only). */
  onRenderFailure?: (error: unknown) => void;
}

export function AppRoot({ router, storedTheme, link = daemonLink(), onRenderFailure }: AppRootProps) {
  const themeStore = useMemo(() => (isDesktopShell() ? serviceThemeStore(link.preferences()) : localThemeStore()), [link]);
  return (
    <RenderFailureBoundary onRenderFailure={onRenderFailure}>
      <ThemeProvider initialPreference={storedTheme} store={themeStore}>
        <DaemonProvider role="main" link={link}>
          <AccountProvider>
            <ToastProvider limit={3}>
              <AccountServiceLink />
              <AuxButtonWatcher />
              <OnboardingGate>
                <RouterProvider router={router} />
              </OnboardingGate>
            </ToastProvider>
          </AccountProvider>
        </DaemonProvider>
      </ThemeProvider>
    </RenderFailureBoundary>
  );
}
