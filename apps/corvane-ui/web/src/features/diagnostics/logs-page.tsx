// "/troubleshooting/logs": the log viewer and the problem report, reached from troubleshooting.
import { LogAndReportCards } from './log-and-report-cards';
import { TestScreen } from './ui';

export const LOGS_PAGE_DESCRIPTION =
  'What Corvane and its background service have been doing, and a one-click support report. Logs stay on this computer — a report leaves it only when you copy it or send it to support yourself.';

export function LogsPage() {
  return (
    <TestScreen title="Logs & report a problem" description={LOGS_PAGE_DESCRIPTION} testId="logs-page">
      <LogAndReportCards />
    </TestScreen>
  );
}
