// The rules of the toast queue and of the standard toast texts, kept apart from the rendering so
// they can be checked without a browser.
export type ToastStatus = 'info' | 'success' | 'warning' | 'error';

export const TOAST_BRIEF_MS = 4000;
export const TOAST_READING_MS = 8000;
export const TOAST_LIMIT = 3;

export interface ToastAction {
  label: string;
  onClick(): void;
}

export interface ToastOptions {
  status?: ToastStatus;
  /** Milliseconds; absent or 0 keeps the toast until it is closed. */
  duration?: number;
  closable?: boolean;
  action?: ToastAction;
}

export interface ToastEntry {
  id: string;
  text: string;
  status: ToastStatus;
  duration: number | undefined;
  closable: boolean;
  action: ToastAction | undefined;
}

/** Newest first; whatever falls beyond the limit is dropped at once. */
export function enqueue(queue: readonly ToastEntry[], entry: ToastEntry, limit = TOAST_LIMIT): ToastEntry[] {
  return [entry, ...queue].slice(0, limit);
}

export function withoutToast(queue: readonly ToastEntry[], id: string): ToastEntry[] {
  return queue.filter((t) => t.id !== id);
}

/** Error toasts interrupt; everything else waits its turn with the screen reader. */
export function announcement(status: ToastStatus): 'assertive' | 'polite' {
  return status === 'error' ? 'assertive' : 'polite';
}

function rawMessage(error: unknown): string | undefined {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  if (error && typeof error === 'object' && 'message' in error) {
    const message = (error as { message: unknown }).message;
    if (typeof message === 'string') return message;
  }
  return undefined;
}

/** The error's message without the leading "SomethingError:" words a stack of wrappers adds. */
export function errorMessage(error: unknown): string {
  let text = rawMessage(error) ?? '';
  for (;;) {
    const stripped = text.replace(/^\s*\S*Error:/, '');
    if (stripped === text) break;
    text = stripped;
  }
  return text.trim();
}

export function errorToastText(prefix: string, error: unknown): string {
  const message = errorMessage(error);
  if (!message) return `${prefix}.`;
  const ends = /[.!?…]$/.test(message);
  return `${prefix}: ${message}${ends ? '' : '.'}`;
}
