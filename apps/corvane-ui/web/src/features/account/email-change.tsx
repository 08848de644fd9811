// The pending email change and the outcome the web site sends back in the page's query.
import { Alert, Button, Text } from '../../kit';

export type EmailChangeOutcome = null | 'confirmed' | 'done' | 'cancelled' | 'error';

export function emailChangeOutcome(search: Record<string, unknown>): EmailChangeOutcome {
  const change = search['email_change'];
  if (change === 'confirmed' || change === 'done') return change;
  const error = search['error'];
  if (error === undefined || error === null || error === '') return null;
  return error === 'EMAIL_CHANGE_CANCELLED' ? 'cancelled' : 'error';
}

export function EmailChangeNotice({
  outcome,
  email,
  pendingEmail,
  cancelled,
  busy,
  onKeepCurrent,
}: {
  outcome: EmailChangeOutcome;
  email: string;
  pendingEmail: string | null;
  /** After "Keep current email" succeeded. */
  cancelled: boolean;
  busy: boolean;
  onKeepCurrent(): void;
}) {
  const address = <strong>{email}</strong>;
  if (cancelled) return <Alert status="info">Email change cancelled. Your account keeps {address}.</Alert>;
  if (outcome === 'cancelled') {
    return (
      <Alert status="warning">
        That email change was cancelled, so the link did nothing. Your account still uses {address}. Enter the new address again below if you want to change it.
      </Alert>
    );
  }
  if (outcome === 'error') {
    return (
      <Alert status="warning">
        That email link is no longer valid (links expire after a short period). Your account still uses {address}. Enter the new address again below to get a fresh
        link.
      </Alert>
    );
  }
  if (outcome === 'confirmed') {
    return (
      <Alert status="info">
        Thanks for confirming. We've sent a verification link to {pendingEmail ? <strong>{pendingEmail}</strong> : 'your new address'}; open it there to finish. Your
        account keeps using {address} until then.
      </Alert>
    );
  }
  if (outcome === 'done' && !pendingEmail) {
    return (
      <Alert status="info">
        Your email is now {address}. Your Quillmoor devices will pick up the new address on their next sync; you may need to sign in again on them.
      </Alert>
    );
  }
  if (!pendingEmail) return null;
  return (
    <Alert
      status="info"
      action={
        <Button variant="outlined" onClick={onKeepCurrent} disabled={busy}>
          Keep current email
        </Button>
      }
    >
      <Text as="span" variant="body2">
        To finish changing your email to <strong>{pendingEmail}</strong>, first confirm the change from the link we sent to <strong>{email}</strong>, then verify the new
        address from the link we send there. Your account keeps using {email} until then.
      </Text>
    </Alert>
  );
}
