// The loading and failure states a preferences section shows in place of its controls.
import { Alert, Button, Skeleton } from '../../kit';

export const ROW_HEIGHT = 56;

export function FailureNotice({ text, onRetry }: { text: string; onRetry: () => void }) {
  return (
    <Alert
      status="error"
      action={
        <Button variant="text" colour="secondary" onClick={onRetry}>
          Retry
        </Button>
      }
    >
      {text}
    </Alert>
  );
}

export function Placeholder({ testId, rows }: { testId: string; rows: number }) {
  return (
    <div className="qm-prefs-loading" data-testid={testId} style={{ height: rows * ROW_HEIGHT }} aria-hidden="true">
      <Skeleton height={rows * ROW_HEIGHT - 8} />
    </div>
  );
}

