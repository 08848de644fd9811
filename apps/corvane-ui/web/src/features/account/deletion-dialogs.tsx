// Scheduling the account's deletion (warning, confirmation form, done) and cancelling it.
import { useState } from 'react';
import { Button, Dialog, FormError, InputField, Text } from '../../kit';
import { cloudErrorText } from '../../cloud/error-text';
import { DELETE_CONFIRMATION_WORD, DELETION_DELAY_DAYS, remainingTimeWords } from './remaining-time';

type Step = 'warning' | 'form' | 'confirmation';

export interface DeletionClient {
  deleteAccount(record: { confirmation: string; password: string }): Promise<Record<string, unknown>>;
  cancelAccountDeletion(): Promise<unknown>;
}

export function DeleteAccountDialog({
  open,
  email,
  client,
  onClose,
  onScheduled,
}: {
  open: boolean;
  email: string;
  client: DeletionClient;
  onClose(): void;
  onScheduled(deleteAt: string | null): void;
}) {
  const [step, setStep] = useState<Step>('warning');
  const [word, setWord] = useState('');
  const [password, setPassword] = useState('');
  const [submitting, setSubmitting] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const close = () => {
    if (submitting) return;
    setStep('warning');
    setWord('');
    setPassword('');
    setError(null);
    onClose();
  };

  const submit = async () => {
    setSubmitting(true);
    setError(null);
    try {
      const answer = await client.deleteAccount({ confirmation: DELETE_CONFIRMATION_WORD, password });
      onScheduled(typeof answer['delete_at'] === 'string' ? answer['delete_at'] : null);
      setStep('confirmation');
    } catch (e) {
      setError(cloudErrorText(e, { fallback: 'Failed to delete.' }));
    } finally {
      setSubmitting(false);
    }
  };

  const finalDate = new Date(Date.now() + DELETION_DELAY_DAYS * 86_400_000).toLocaleDateString(undefined, { dateStyle: 'long' });
  const days = <strong> {DELETION_DELAY_DAYS} days</strong>;

  let title: string;
  let body: React.ReactNode;
  let footer: React.ReactNode;
  if (step === 'warning') {
    title = 'Schedule Delete Account';
    body = (
      <>
        <Text variant="body2">
          Your Sendrel account, along with all drafts in your Sendrel Account will be permanently deleted in{days}. Drafts synced to{' '}
          <strong>3rd party cloud services</strong> will still be accessible on those platforms.
        </Text>
        <Text variant="body2">
          When you’re ready, click <strong>“Delete My Account”</strong> below.
        </Text>
      </>
    );
    footer = (
      <>
        <Button variant="text" onClick={close}>
          Cancel
        </Button>
        <Button onClick={() => setStep('form')}>Delete My Account</Button>
      </>
    );
  } else if (step === 'form') {
    title = 'Confirm Deletion of Account';
    body = (
      <form
        className="qm-account-deletion-form"
        onSubmit={(e) => {
          e.preventDefault();
          if (word === DELETE_CONFIRMATION_WORD && password !== '' && !submitting) void submit();
        }}
      >
        <Text variant="body2">User Email: {email !== '' ? email : 'your account'}</Text>
        <Text variant="body2">Final Deletion Date: {finalDate}</Text>
        <Text variant="body2">
          Type <strong>{DELETE_CONFIRMATION_WORD}</strong> below to schedule your account deletion.
        </Text>
        <InputField label={'Type "DELETE" to confirm'} aria-label="Type DELETE to confirm" value={word} onChange={(e) => setWord(e.target.value)} autoComplete="off" />
        <InputField label="Current password" type="password" autoComplete="current-password" value={password} onChange={(e) => setPassword(e.target.value)} />
        <FormError message={error} />
        <div className="qm-dialog-footer">
          <Button variant="text" type="button" onClick={close} disabled={submitting}>
            Cancel
          </Button>
          <Button type="submit" disabled={word !== DELETE_CONFIRMATION_WORD || password === '' || submitting}>
            Delete My Account
          </Button>
        </div>
      </form>
    );
    footer = null;
  } else {
    title = 'Delete Account';
    body = <Text variant="body2">You have scheduled your account deletion date. You can reactivate your account within{days}.</Text>;
    footer = <Button onClick={close}>OK</Button>;
  }

  return (
    <Dialog open={open} onOpenChange={(next) => !next && close()} title={title} closeOnEsc={!submitting} closeOnOverlayClick={!submitting} footer={footer}>
      {body}
    </Dialog>
  );
}

export function ReactivateDialog({
  open,
  deleteAt,
  client,
  onClose,
  onReactivated,
}: {
  open: boolean;
  deleteAt: string | null;
  client: DeletionClient;
  onClose(): void;
  onReactivated(): void;
}) {
  const [done, setDone] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const close = () => {
    if (busy) return;
    setDone(false);
    setError(null);
    onClose();
  };
  const reactivate = async () => {
    setBusy(true);
    setError(null);
    try {
      await client.cancelAccountDeletion();
      onReactivated();
      setDone(true);
    } catch (e) {
      setError(cloudErrorText(e, { fallback: 'Failed to reactivate.' }));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog
      open={open}
      onOpenChange={(next) => !next && close()}
      title="Reactivate Your Account"
      closeOnEsc={!busy}
      closeOnOverlayClick={!busy}
      footer={
        done ? (
          <Button onClick={close}>Confirm</Button>
        ) : (
          <>
            <Button variant="text" onClick={close} disabled={busy}>
              Cancel
            </Button>
            <Button onClick={() => void reactivate()} disabled={busy}>
              Reactivate
            </Button>
          </>
        )
      }
    >
      {done ? (
        <Text variant="body2">Your Sendrel account has been reactivated.</Text>
      ) : (
        <>
          <Text variant="body2">
            Your Sendrel account is scheduled to be deleted in <strong>{remainingTimeWords(deleteAt, Date.now())}</strong>. Would you like to{' '}
            <strong>cancel the deletion process</strong> and <strong>reactivate</strong> your account?
          </Text>
          <FormError message={error} />
        </>
      )}
    </Dialog>
  );
}
