import * as RadixDialog from '@radix-ui/react-dialog';
import { useEffect, useId, useRef, useState } from 'react';
import type { FormEvent, ReactNode } from 'react';
import { Button } from './button';
import { Input } from './field';
import { FormError } from './surfaces';
import {
  confirmActionAccepts,
  confirmActionEntry,
  confirmActionPlaceholder,
  confirmDialogAccepts,
} from './confirm-rules';
import { errorMessage } from '../toast/toast-rules';

export interface DialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  title: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
  footer?: ReactNode;
  maxWidth?: 'sm' | 'md';
  closeOnEsc?: boolean;
  closeOnOverlayClick?: boolean;
  trigger?: ReactNode;
  /** false: the page behind stays usable, so popovers opened from the dialog can take the focus. */
  modal?: boolean;
}

/** An open popover (it lives outside the dialog) takes Escape and its own presses first. */
const inPopover = (target: EventTarget | null) => target instanceof Element && target.closest('[data-popover-layer]') !== null;
const popoverOpen = () => typeof document !== 'undefined' && document.querySelector('[data-popover-layer]') !== null;

export function Dialog({
  open,
  onOpenChange,
  title,
  description,
  children,
  footer,
  maxWidth = 'sm',
  closeOnEsc = true,
  closeOnOverlayClick = true,
  trigger,
  modal = true,
}: DialogProps) {
  return (
    <RadixDialog.Root open={open} onOpenChange={onOpenChange} modal={modal}>
      {trigger && <RadixDialog.Trigger asChild>{trigger}</RadixDialog.Trigger>}
      <RadixDialog.Portal>
        <RadixDialog.Overlay className="qm-dialog-overlay" />
        <RadixDialog.Content
          className="qm-dialog"
          data-max-width={maxWidth}
          onEscapeKeyDown={(e) => {
            if (!closeOnEsc || popoverOpen()) e.preventDefault();
          }}
          onPointerDownOutside={(e) => {
            if (!closeOnOverlayClick || inPopover(e.target)) e.preventDefault();
          }}
          onInteractOutside={(e) => {
            if (!closeOnOverlayClick || inPopover(e.target)) e.preventDefault();
          }}
        >
          <RadixDialog.Title className="qm-dialog-title">{title}</RadixDialog.Title>
          {description ? (
            <RadixDialog.Description className="qm-dialog-description">{description}</RadixDialog.Description>
          ) : (
            <RadixDialog.Description className="qm-visually-hidden">{title}</RadixDialog.Description>
          )}
          {children && <div className="qm-dialog-body">{children}</div>}
          {footer && <div className="qm-dialog-footer">{footer}</div>}
        </RadixDialog.Content>
      </RadixDialog.Portal>
    </RadixDialog.Root>
  );
}

export interface ConfirmDialogProps {
  isOpen: boolean;
  title: ReactNode;
  body?: ReactNode;
  confirmText: string;
  requiresTyping?: string;
  /** shown under the typing box */
  typingHint?: ReactNode;
  busy?: boolean;
  /** the buttons one above the other, the confirmation first */
  stacked?: boolean;
  onConfirm(): void;
  onCancel(): void;
}

export function ConfirmDialog({ isOpen, title, body, confirmText, requiresTyping, typingHint, busy = false, stacked = false, onConfirm, onCancel }: ConfirmDialogProps) {
  const [typed, setTyped] = useState('');
  const id = useId();
  const accepted = requiresTyping === undefined || confirmDialogAccepts(typed, requiresTyping);
  // The word is typed again at every opening, also after a confirmation closed the dialog.
  useEffect(() => {
    if (!isOpen) setTyped('');
  }, [isOpen]);
  const close = () => {
    setTyped('');
    onCancel();
  };
  return (
    <Dialog
      open={isOpen}
      onOpenChange={(open) => {
        if (!open && !busy) close();
      }}
      title={title}
      closeOnEsc={!busy}
      closeOnOverlayClick={!busy}
      footer={
        stacked ? (
          <div className="qm-dialog-stacked">
            <Button colour="error" width="full" onClick={onConfirm} disabled={!accepted || busy} aria-busy={busy || undefined}>
              {confirmText}
            </Button>
            <Button variant="outlined" colour="secondary" width="full" onClick={close} disabled={busy}>
              Cancel
            </Button>
          </div>
        ) : (
          <>
            <Button variant="outlined" colour="secondary" onClick={close} disabled={busy}>
              Cancel
            </Button>
            <Button colour="error" onClick={onConfirm} disabled={!accepted} loading={busy}>
              {confirmText}
            </Button>
          </>
        )
      }
    >
      {body}
      {requiresTyping !== undefined && (
        <div className="qm-confirm-typing">
          <label htmlFor={id}>{`Type ${requiresTyping} to confirm`}</label>
          <Input id={id} value={typed} autoComplete="off" onChange={(e) => setTyped(e.target.value)} />
          {typingHint && <p className="qm-confirm-hint">{typingHint}</p>}
        </div>
      )}
    </Dialog>
  );
}

export interface ConfirmActionProps {
  trigger: ReactNode;
  title: ReactNode;
  description?: ReactNode;
  confirmLabel: string;
  pendingLabel?: string;
  confirmColour?: string;
  cancelLabel?: string;
  requiresTyping?: string;
  typingHint?: ReactNode;
  /** Runs once per confirmation; a rejection keeps the dialog open and shows its message. */
  action(): Promise<unknown> | unknown;
}

export function ConfirmAction({
  trigger,
  title,
  description,
  confirmLabel,
  pendingLabel,
  confirmColour = 'secondary',
  cancelLabel = 'Cancel',
  requiresTyping,
  typingHint,
  action,
}: ConfirmActionProps) {
  const [open, setOpen] = useState(false);
  const [typed, setTyped] = useState('');
  const [pending, setPending] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const running = useRef(false);
  const id = useId();
  const accepted = requiresTyping === undefined || confirmActionAccepts(typed, requiresTyping);

  const onOpenChange = (next: boolean) => {
    if (running.current) return;
    setOpen(next);
    if (!next) {
      setTyped('');
      setFailure(null);
    }
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (running.current || !accepted) return;
    running.current = true;
    setPending(true);
    setFailure(null);
    try {
      await action();
      running.current = false;
      setPending(false);
      onOpenChange(false);
    } catch (error) {
      running.current = false;
      setPending(false);
      setFailure(errorMessage(error) || 'Something went wrong.');
    }
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange} title={title} description={description} trigger={trigger}>
      <form onSubmit={submit} className="qm-confirm-action">
        {requiresTyping !== undefined && (
          <div className="qm-confirm-typing">
            {typingHint && <p className="qm-confirm-hint">{typingHint}</p>}
            <label htmlFor={id}>{`Type ${requiresTyping} to confirm`}</label>
            <Input
              id={id}
              value={typed}
              maxLength={requiresTyping.length}
              placeholder={confirmActionPlaceholder(requiresTyping)}
              autoComplete="off"
              onChange={(e) => setTyped(confirmActionEntry(e.target.value, requiresTyping))}
            />
          </div>
        )}
        <FormError message={failure} bordered={false} />
        <div className="qm-dialog-footer">
          <Button variant="outlined" colour="secondary" onClick={() => onOpenChange(false)} disabled={pending}>
            {cancelLabel}
          </Button>
          <Button type="submit" colour={confirmColour} disabled={!accepted} loading={pending}>
            {pending && pendingLabel ? pendingLabel : confirmLabel}
          </Button>
        </div>
      </form>
    </Dialog>
  );
}
