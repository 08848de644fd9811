// "/diagnostics": the connection doctor for any device, then the problem report and the logs.
import { PageHeader } from '../../kit';
import { ConnectionDoctor } from './connection-doctor';
import { LogAndReportCards } from './log-and-report-cards';
import './diagnostics.css';

export const DIAGNOSTICS_SUBTITLE =
  'Check Corvane’s background service and your devices, read the logs, or send a problem report to Quillmoor support. Logs stay on this computer; a report leaves it only when you send or copy it.';

export function DiagnosticsPage() {
  return (
    <div className="dg-page" data-testid="diagnostics-page">
      <PageHeader title="Diagnostics" subtitle={DIAGNOSTICS_SUBTITLE} />
      <ConnectionDoctor scope="any" />
      <LogAndReportCards reportFirst />
    </div>
  );
}
