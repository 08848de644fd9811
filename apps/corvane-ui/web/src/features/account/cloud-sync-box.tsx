// The CLOUD SYNC section of "/account": the background service's account sync, its devices and
// its recent jobs.
import { StatusDot } from '../../kit';
import { replicaVisible, type ReplicaStatus } from './replica-status';
import { useReplicaStatus } from './use-replica-status';

const STATE_COLOURS: Record<string, string> = {
  applied: 'success-text-strong',
  delivered: 'warning-text-strong',
  pending: 'warning-text-strong',
  stale: 'base-text-weak',
  conflict: 'primary-text-strong',
  rejected: 'primary-text-strong',
};
const JOB_COLOURS: Record<string, string> = { queued: 'warning', claimed: 'warning', done: 'success', failed: 'error' };

export function transportWords(status: Pick<ReplicaStatus, 'transport' | 'availability'>): string {
  if (status.transport === 'websocket') return 'live socket';
  if (status.transport === 'poll') return 'polling fallback';
  return status.availability === 'probing' ? 'connecting…' : 'not connected';
}

export function heartbeatWords(headAgeMs: number | null): string {
  if (headAgeMs === null) return 'no server heartbeat yet';
  if (headAgeMs <= 1000) return 'server heartbeat just now';
  return `server heartbeat ${Math.floor(headAgeMs / 1000)}s ago`;
}

export function summaryLine(status: ReplicaStatus): string {
  const parts = [transportWords(status), heartbeatWords(status.head_age_ms)];
  if (status.pending_count > 0) parts.push(`${status.pending_count} queued`);
  if (status.last_error) parts.push(status.last_error);
  return parts.join(' · ');
}

export function CloudSyncSection() {
  const status = useReplicaStatus();
  if (!replicaVisible(status)) return null;
  return <CloudSyncBox status={status} />;
}

export function CloudSyncBox({ status }: { status: ReplicaStatus }) {
  return (
    <section className="qm-cloud-sync" aria-labelledby="cloud-sync-heading" data-testid="cloud-sync">
      <h2 id="cloud-sync-heading" className="qm-cloud-sync__heading">
        CLOUD SYNC
      </h2>
      <div className="qm-cloud-sync__box">
        <div className="qm-cloud-sync__state">
          <StatusDot colour={STATE_COLOURS[status.state] ?? 'base-text-weak'} />
          <strong>{status.label}</strong>
        </div>
        {status.detail && <div>{status.detail}</div>}
        <div className="qm-cloud-sync__line">{summaryLine(status)}</div>
      </div>
      {status.devices.length > 0 && (
        <ul className="qm-cloud-sync__rows">
          {status.devices.map((d) => (
            <li key={d.udid} data-tone={d.applied ? 'success' : 'warning'}>
              <span>{d.name}</span>
              <span>{d.label}</span>
              <span className="qm-cloud-sync__end">{d.presence === 'live' ? 'connected' : `last connected ${d.last_connected_ago}`}</span>
            </li>
          ))}
        </ul>
      )}
      {status.never_connected.length > 0 && (
        <div>
          <h3 className="qm-cloud-sync__block">NOT YET ON CLOUD SYNC</h3>
          <ul className="qm-cloud-sync__rows">
            {status.never_connected.map((d) => (
              <li key={d.udid}>
                <span>{d.name}</span>
                <span className="qm-cloud-sync__end">never connected</span>
              </li>
            ))}
          </ul>
        </div>
      )}
      {status.jobs.length > 0 && (
        <div>
          <h3 className="qm-cloud-sync__block">ACTIVITY</h3>
          <ul className="qm-cloud-sync__rows">
            {status.jobs.map((j) => (
              <li key={`${j.udid} ${j.key}`}>
                <span data-tone={JOB_COLOURS[j.status] ?? 'neutral'}>{j.status.toUpperCase()}</span>
                <span>{j.job_type}</span>
                <span>
                  {j.device_name}
                  {j.error ? ` — ${j.error}` : ''}
                </span>
                {j.updated_at > 0 && <span className="qm-cloud-sync__end">{new Date(j.updated_at).toLocaleString()}</span>}
              </li>
            ))}
          </ul>
        </div>
      )}
    </section>
  );
}
