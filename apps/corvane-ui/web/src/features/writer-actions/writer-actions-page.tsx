// The "/writer-actions" route.
import { PageHeader } from '../../kit';
import { useDaemon } from '../../app/daemon-seam';
import { WriterActionsView } from './writer-actions-view';
import type { WriterApis } from './writer-apis';

export function WriterActionsPage() {
  const { status, apis, activeDeviceId, connectEpoch } = useDaemon();
  if (status?.kind !== 'connected')
    return (
      <div className="qm-page wa-page">
        <PageHeader
          title="Writer Actions"
          subtitle="Corvane translates Undo, Find, Bold, and other writer-action keys to each app’s shortcut. Review mappings, add an app, or change a keystroke."
        />
        <h2>Writer actions are resolved by Corvane’s background service</h2>
        <p>Per-app mappings appear when Corvane reconnects.</p>
      </div>
    );
  return <WriterActionsView apis={apis as unknown as WriterApis} deviceId={activeDeviceId} connectEpoch={connectEpoch} />;
}
