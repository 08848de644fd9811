// Stands in for a page whose own module is not part of the program yet.
import { PageHeader } from '../../kit';

export function PlaceholderPage({ title }: { title: string }) {
  return (
    <div className="qm-page qm-placeholder" data-testid="placeholder-page">
      <PageHeader title={title} subtitle="This page is not available in this build yet." />
    </div>
  );
}
