// The frame around the pages of the main window: header, the service and permission banners, the
// device rail and the content column, and the rule that leaves Tallowmere pages when no Tallowmere
// is there.
import { Fragment, useEffect } from 'react';
import { Outlet, useNavigate, useRouterState } from '@tanstack/react-router';
import { AccessibilityNotice } from '../features/shell/accessibility-notice';
import { AppHeader } from '../features/shell/app-header';
import { BackLink } from '../features/shell/back-link';
import { DeviceRail } from '../features/shell/device-rail';
import { navItemOf, pageKey, redirectTarget, showsBackLink, showsRail, wrapsInColumn } from '../features/shell/shell-rules';
import { ServiceStatusBanner } from '../features/service-health/service-status-banner';
import { useDaemon } from './daemon-seam';
import './device-shell.css';

/** Sends the user on (replacing the history entry) when the path, connection or devices say so. */
function useShellRedirect(path: string): void {
  const { status, devicesLoaded, devices } = useDaemon();
  const navigate = useNavigate();
  const connected = status?.kind === 'connected';
  useEffect(() => {
    const target = redirectTarget({ path, connected, devicesLoaded, devices });
    if (target !== null && target !== path) void navigate({ href: target, replace: true });
  }, [path, connected, devicesLoaded, devices, navigate]);
}

export function DeviceShell() {
  const path = useRouterState({ select: (s) => s.location.pathname });
  const { activeDeviceId } = useDaemon();
  useShellRedirect(path);

  const page = <Fragment key={pageKey(path, activeDeviceId)}>{<Outlet />}</Fragment>;
  // "/account" pages draw their own frame, landmark included.
  const content = wrapsInColumn(path) ? (
    <main className="qm-shell-main">
      <div className="qm-shell-content">
        {showsBackLink(path) && (
          <div className="qm-shell-back">
            <BackLink />
          </div>
        )}
        {page}
      </div>
    </main>
  ) : (
    <div className="qm-shell-main">{page}</div>
  );
  return (
    <div className="qm-shell">
      <AppHeader />
      <ServiceStatusBanner />
      <AccessibilityNotice />
      <div className="qm-shell-row">
        {showsRail(path) && <DeviceRail activeLabel={navItemOf(path)?.label ?? null} />}
        {content}
      </div>
    </div>
  );
}
