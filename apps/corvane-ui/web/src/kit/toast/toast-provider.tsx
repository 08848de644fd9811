import * as RadixToast from '@radix-ui/react-toast';
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState } from 'react';
import type { ReactNode } from 'react';
import {
  announcement,
  enqueue,
  errorToastText,
  TOAST_BRIEF_MS,
  TOAST_LIMIT,
  TOAST_READING_MS,
  withoutToast,
  type ToastEntry,
  type ToastOptions,
} from './toast-rules';

export interface ToastApi {
  enqueueToast(text: string, options?: ToastOptions): string;
  closeToast(id: string): void;
  closeAll(): void;
}

const ToastContext = createContext<ToastApi | null>(null);

// Time for the close animation before a toast leaves the list.
const CLOSE_ANIMATION_MS = 150;

interface ShownToast extends ToastEntry {
  open: boolean;
}

let nextToastId = 1;

export interface ToastProviderProps {
  children?: ReactNode;
  limit?: number;
}

export function ToastProvider({ children, limit = TOAST_LIMIT }: ToastProviderProps) {
  const [toasts, setToasts] = useState<ShownToast[]>([]);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);

  const closeToast = useCallback((id: string) => {
    setToasts((list) => list.map((t) => (t.id === id ? { ...t, open: false } : t)));
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      setToasts((list) => withoutToast(list, id) as ShownToast[]);
    }, CLOSE_ANIMATION_MS);
    timers.current.add(timer);
  }, []);

  const enqueueToast = useCallback(
    (text: string, options: ToastOptions = {}) => {
      const entry: ShownToast = {
        id: `toast-${nextToastId++}`,
        text,
        status: options.status ?? 'info',
        duration: options.duration && options.duration > 0 ? options.duration : undefined,
        closable: options.closable ?? false,
        action: options.action,
        open: true,
      };
      // Closing toasts are on their way out and do not count against the limit.
      setToasts((list) => {
        const open = list.filter((t) => t.open);
        const closing = list.filter((t) => !t.open);
        return [...(enqueue(open, entry, limit) as ShownToast[]), ...closing];
      });
      return entry.id;
    },
    [limit],
  );

  // Works on the queue itself, not the last rendered list, so a toast enqueued in the same
  // handler just before is closed as well.
  const closeAll = useCallback(() => {
    setToasts((list) => list.map((t) => (t.open ? { ...t, open: false } : t)));
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      setToasts((list) => list.filter((t) => t.open));
    }, CLOSE_ANIMATION_MS);
    timers.current.add(timer);
  }, []);

  const api = useMemo<ToastApi>(() => ({ enqueueToast, closeToast, closeAll }), [enqueueToast, closeToast, closeAll]);

  return (
    <ToastContext.Provider value={api}>
      <RadixToast.Provider swipeDirection="right" duration={Infinity}>
        {children}
        {toasts.map((t) => (
          <RadixToast.Root
            key={t.id}
            className="toast"
            data-status={t.status}
            data-testid="toast"
            open={t.open}
            type={announcement(t.status) === 'assertive' ? 'foreground' : 'background'}
            duration={t.duration ?? Infinity}
            onOpenChange={(open) => {
              if (!open) closeToast(t.id);
            }}
          >
            <RadixToast.Description className="toast-text">{t.text}</RadixToast.Description>
            {t.action && (
              <RadixToast.Action
                className="toast-action"
                altText={t.action.label}
                onClick={() => t.action?.onClick()}
              >
                {t.action.label}
              </RadixToast.Action>
            )}
            {t.closable && (
              <RadixToast.Close className="toast-close qm-focus" aria-label="Close">
                <svg width="16" height="16" viewBox="0 0 20 20" aria-hidden="true">
                  <path d="M5 5l10 10M15 5L5 15" stroke="currentColor" strokeWidth="1.5" fill="none" />
                </svg>
              </RadixToast.Close>
            )}
          </RadixToast.Root>
        ))}
        <RadixToast.Viewport className="toast-viewport" hotkey={['F8']} label="Notifications ({hotkey})" />
      </RadixToast.Provider>
    </ToastContext.Provider>
  );
}

const noopToasts: ToastApi = {
  enqueueToast: () => '',
  closeToast: () => {},
  closeAll: () => {},
};

let warnedOutsideProvider = false;

export function useToast(): ToastApi {
  const api = useContext(ToastContext);
  if (api) return api;
  if (!warnedOutsideProvider) {
    warnedOutsideProvider = true;
    console.warn(
      'useToast() was called outside <ToastProvider>. Toasts will be no-ops; wrap your app layout in <ToastProvider> to enable them.',
    );
  }
  return noopToasts;
}

export function errorToast(toast: ToastApi, prefix: string, error: unknown, options: ToastOptions = {}): string {
  console.error(`[toast] ${prefix}:`, error);
  return toast.enqueueToast(errorToastText(prefix, error), {
    closable: true,
    duration: TOAST_READING_MS,
    ...options,
    status: 'error',
  });
}

export function infoToast(toast: ToastApi, text: string): string {
  return toast.enqueueToast(text, { status: 'info', closable: true, duration: TOAST_BRIEF_MS });
}

export function warningToast(toast: ToastApi, text: string, options: ToastOptions = {}): string {
  return toast.enqueueToast(text, { closable: true, ...options, status: 'warning' });
}
