// The header's chip of the replicated settings: shown while the account sync is on, signed in and
// active, probing or unavailable; it opens the account page.
import { useNavigate } from '@tanstack/react-router';
import { replicaVisible } from '../account/replica-status';
import { useReplicaStatus } from '../account/use-replica-status';
import './account-sync.css';

const TONE: Record<string, string> = {
  applied: 'success',
  delivered: 'warning',
  pending: 'warning',
  stale: 'subtle',
  conflict: 'primary',
  rejected: 'primary',
};

export function ReplicaChip() {
  const status = useReplicaStatus();
  const navigate = useNavigate();
  if (!replicaVisible(status)) return null;
  return (
    <button
      type="button"
      className="qm-replica-chip qm-press"
      title={status.detail || undefined}
      aria-label={`Cloud sync: ${status.label}`}
      onClick={() => void navigate({ to: '/account' })}
    >
      <span className="qm-replica-dot" data-tone={TONE[status.state] ?? 'subtle'} aria-hidden="true" />
      <span className="qm-replica-label">{status.label}</span>
    </button>
  );
}
