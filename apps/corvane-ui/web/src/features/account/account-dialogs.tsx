// The sign-out dialog and the dialog that sends the user to the web site.
import * as RadixDialog from '@radix-ui/react-dialog';
import type { ReactNode } from 'react';
import { Button } from '../../kit';
import type { SignOutFlow } from './account-provider';
import type { WebRedirectError } from '../../cloud/web-redirect';

function Modal({
  open,
  label,
  title,
  text,
  onDismiss,
  dismissable = true,
  children,
}: {
  open: boolean;
  label: string;
  title: string;
  text: ReactNode;
  onDismiss(): void;
  dismissable?: boolean;
  children?: ReactNode;
}) {
  return (
    <RadixDialog.Root open={open} onOpenChange={(next) => !next && dismissable && onDismiss()}>
      <RadixDialog.Portal>
        <RadixDialog.Overlay className="qm-dialog-overlay" />
        <RadixDialog.Content
          className="qm-dialog"
          data-max-width="sm"
          aria-label={label}
          // The label, not the title, names the dialog ("Sign out of Sendrel" without the "?").
          aria-labelledby={undefined}
          onEscapeKeyDown={(e) => {
            if (!dismissable) e.preventDefault();
          }}
          onInteractOutside={(e) => {
            if (!dismissable) e.preventDefault();
          }}
        >
          <RadixDialog.Title className="qm-dialog-title">{title}</RadixDialog.Title>
          <RadixDialog.Description className="qm-dialog-description">{text}</RadixDialog.Description>
          {children && <div className="qm-dialog-footer">{children}</div>}
        </RadixDialog.Content>
      </RadixDialog.Portal>
    </RadixDialog.Root>
  );
}

export function SignOutDialog({ flow, onSignOut, onDismiss }: { flow: SignOutFlow; onSignOut(): void; onDismiss(): void }) {
  if (flow === 'removing') {
    return (
      <Modal open label="Signing out" title="Signing out…" text="Removing your Sendrel sign-in from this computer." onDismiss={onDismiss} dismissable={false} />
    );
  }
  if (flow === 'failed') {
    return (
      <Modal
        open
        label="Sign-out not finished"
        title="Sign-out not finished"
        text="Corvane’s background service didn’t confirm it removed your Sendrel sign-in from this computer, so Corvane may be signed in again the next time it starts."
        onDismiss={onDismiss}
      >
        <Button variant="text" onClick={onDismiss}>
          Close
        </Button>
        <Button onClick={onSignOut}>Try again</Button>
      </Modal>
    );
  }
  return (
    <Modal
      open={flow === 'confirm'}
      label="Sign out of Sendrel"
      title="Sign out of Sendrel?"
      text="Signs out of Sendrel on this computer. Nothing is deleted: your devices keep their settings and drafts, and your account keeps everything on it."
      onDismiss={onDismiss}
    >
      <Button variant="text" onClick={onDismiss}>
        Cancel
      </Button>
      <Button onClick={onSignOut}>Sign out</Button>
    </Modal>
  );
}

function hostOf(url: string, cloudOrigin: string): string {
  try {
    return new URL(url).host;
  } catch {
    return new URL(cloudOrigin).host;
  }
}

export function WebRedirectDialog({
  redirect,
  cloudOrigin,
  onOpen,
  onDismiss,
}: {
  redirect: WebRedirectError | null;
  cloudOrigin: string;
  onOpen(url: string): void;
  onDismiss(): void;
}) {
  return (
    <Modal
      open={redirect !== null}
      label={redirect?.heading ?? ''}
      title={redirect?.heading ?? ''}
      text={
        <>
          This isn’t available in Corvane yet, but you can do it on the Sendrel website — your changes will show up here.
          <small className="qm-web-redirect-url">{redirect?.url}</small>
        </>
      }
      onDismiss={onDismiss}
    >
      <Button variant="text" onClick={onDismiss}>
        Cancel
      </Button>
      {redirect && <Button onClick={() => onOpen(redirect.url)}>Open {hostOf(redirect.url, cloudOrigin)}</Button>}
    </Modal>
  );
}
