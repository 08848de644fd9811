import { useNavigate } from '@tanstack/react-router';
import { Button, PageHeader } from '../../kit';
import './not-found.css';

export function NotFoundPage() {
  const navigate = useNavigate();
  return (
    <div className="qm-page qm-not-found">
      <PageHeader title="Page not found" />
      <section className="qm-not-found-card" aria-labelledby="not-found-title">
        <h2 id="not-found-title" className="qm-not-found-title">
          Corvane has no page at this address.
        </h2>
        <p className="qm-not-found-text">The page may have moved. Your devices and settings are where you left them.</p>
        <Button variant="outlined" colour="secondary" width="md" onClick={() => void navigate({ to: '/overview' })}>
          Go to Devices
        </Button>
      </section>
    </div>
  );
}
