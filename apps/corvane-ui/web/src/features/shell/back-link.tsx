// The link above menu pages: to a given place, else back in the history, else the overview.
import { useCanGoBack, useNavigate, useRouter } from '@tanstack/react-router';

export function BackLink({ label = '← Back', target }: { label?: string; target?: string }) {
  const router = useRouter();
  const navigate = useNavigate();
  const canGoBack = useCanGoBack();
  const go = () => {
    if (target) void navigate({ to: target });
    else if (canGoBack) router.history.back();
    else void navigate({ to: '/overview' });
  };
  return (
    <button type="button" className="sendrel-link qm-back-link" data-variant="subtle" aria-label="Back" onClick={go}>
      {label}
    </button>
  );
}
