// The application root of the main and kiosk windows: the providers, outermost first, around
// the router.
import { RouterProvider } from '@tanstack/react-router';
import { useMemo, useSyncExternalStore } from 'react';
import type { ReactNode } from 'react';
import { ThemeProvider, ToastProvider, type ThemePreference } from '../kit';
import { AccountContext, BootDaemonContext, SIGNED_OUT, type BootDaemonView } from './daemon-seam';
import { daemonBootLink, type DaemonBootLink } from '../daemon';
import { OnboardingGate } from './onboarding-gate';
import { RenderFailureBoundary } from './render-failure-boundary';
import type { AppRouter } from './router';
import { AccountServiceLink, AuxButtonWatcher } from './service-links';
import { isDesktopShell } from './shell-env';
import { localThemeStore, serviceThemeStore } from './theme-store';

function ServiceConnectionProvider({ link, children }: { link: DaemonBootLink; children?: ReactNode }) {
  const state = useSyncExternalStore(
    (l) => link.subscribe(l),
    () => link.view(),
  );
  const view = useMemo<BootDaemonView>(() => ({ ...state, call: link.call, onNotification: link.onNotification }), [state, link]);
  return <BootDaemonContext.Provider value={view}>{children}</BootDaemonContext.Provider>;
}

/** Until sign-in is part of the program every window is signed out. */
function AccountProvider({ children }: { children?: ReactNode }) {
  return <AccountContext.Provider value={SIGNED_OUT}>{children}</AccountContext.Provider>;
}

export interface AppRootProps {
  router: AppRouter;
  storedTheme: ThemePreference;
  link?: DaemonBootLink;
  /** The error capture's render-failure entry (desktop shell only). */
  onRenderFailure?: (error: unknown) => void;
}

export function AppRoot({ router, storedTheme, link = daemonBootLink(), onRenderFailure }: AppRootProps) {
  const themeStore = useMemo(() => (isDesktopShell() ? serviceThemeStore(link.preferences()) : localThemeStore()), [link]);
  useMemo(() => link.start(), [link]);
  return (
    <RenderFailureBoundary onRenderFailure={onRenderFailure}>
      <ThemeProvider initialPreference={storedTheme} store={themeStore}>
        <ServiceConnectionProvider link={link}>
          <AccountProvider>
            <ToastProvider limit={3}>
              <AccountServiceLink />
              <AuxButtonWatcher />
              <OnboardingGate>
                <RouterProvider router={router} />
              </OnboardingGate>
            </ToastProvider>
          </AccountProvider>
        </ServiceConnectionProvider>
      </ThemeProvider>
    </RenderFailureBoundary>
  );
}
