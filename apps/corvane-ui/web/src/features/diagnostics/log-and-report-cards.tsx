// The logs page's and the diagnostics page's two cards, wired to the service, the host and the
// back office.
import { useMemo } from 'react';
import { useAccountView, useDaemon } from '../../app/daemon-seam';
import { UI_VERSION } from '../../daemon';
import { pageFailureLog } from '../../daemon/failures';
import { submitProblemReport } from '../../host/back-office';
import { copyText } from '../../host/clipboard';
import { LogViewerCard, type ViewerServices } from './log-viewer';
import { assembleReport } from './report';
import { ProblemReportCard, type ReportServices } from './report-card';

const documentVisibility = (): Pick<ViewerServices, 'visible' | 'watchVisibility'> => ({
  visible: () => document.visibilityState === 'visible',
  watchVisibility: (onChange) => {
    document.addEventListener('visibilitychange', onChange);
    return () => document.removeEventListener('visibilitychange', onChange);
  },
});

export interface CardsServices {
  viewer?: ViewerServices;
  report?: ReportServices;
}

/** The viewer and the report card; the diagnostics page puts the report first. */
export function LogAndReportCards({ reportFirst = false, services = {} }: { reportFirst?: boolean; services?: CardsServices }) {
  const { apis, status, devices } = useDaemon();
  const { email } = useAccountView();
  const viewer = useMemo<ViewerServices>(
    () => services.viewer ?? { tailServiceLogs: (p) => apis.diagnostics.tailServiceLogs(p), tailAppLogs: (n) => apis.diagnostics.tailAppLogs(n), ...documentVisibility() },
    [apis, services.viewer],
  );
  const report = useMemo<ReportServices>(
    () =>
      services.report ?? {
        assemble: () =>
          assembleReport({
            tailServiceLogs: (p) => apis.diagnostics.tailServiceLogs(p),
            tailAppLogs: (n) => apis.diagnostics.tailAppLogs(n),
            hostOs: () => apis.diagnostics.hostOs(),
            status,
            devices,
            failedCalls: () => pageFailureLog.snapshot(),
            appVersion: UI_VERSION,
            now: Date.now,
          }),
        installId: () => apis.diagnostics.installId(),
        copyText,
        submit: submitProblemReport,
      },
    [apis, status, devices, services.report],
  );
  const cards = [<LogViewerCard key="viewer" services={viewer} />, <ProblemReportCard key="report" services={report} accountEmail={email} />];
  return <div className="dg-section">{reportFirst ? cards.reverse() : cards}</div>;
}
