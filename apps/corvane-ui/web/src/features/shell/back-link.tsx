// The link above menu pages: to a given place, else back in the history, else the overview.
import { useCanGoBack, useNavigate, useRouter } from '@tanstack/react-router';

const DEFAULT_LABEL = '← Back';

export function BackLink({ label = DEFAULT_LABEL, target }: { label?: string; target?: string }) {
  const router = useRouter();
  const navigate = useNavigate();
  const canGoBack = useCanGoBack();
  const go = () => {
    if (target) void navigate({ to: target });
    else if (canGoBack) router.history.back();
    else void navigate({ to: '/overview' });
  };
  return (
    <button type="button" className="sendrel-link qm-back-link" data-variant="subtle" aria-label={label === DEFAULT_LABEL ? 'Back' : undefined} onClick={go}>
      {label}
    </button>
  );
}
