// The operating-system permission banner and the relay of the service's own toasts.
import { useState } from 'react';
import { openSettingsUrl } from '../../app/host-openers';
import { apis, restartForPermissionCheck, useServiceSubscription, type Operation } from '../../daemon';
import { TOAST_READING_MS, errorToast, useToast, type ToastStatus } from '../../kit';
import { StatusBanner } from '../service-health/status-banner';
import { serviceToastOf, serviceToastText } from './rail-rules';

export interface AccessibilityState {
  status: string;
  needed: boolean;
  repair_url: string | null;
}

export function accessibilityOf(answer: unknown): AccessibilityState | null {
  const a = answer as { status?: unknown; needed?: unknown; repair_url?: unknown } | null;
  if (!a || typeof a.status !== 'string') return null;
  return { status: a.status, needed: a.needed === true, repair_url: typeof a.repair_url === 'string' && a.repair_url !== '' ? a.repair_url : null };
}

export interface NoticeServices {
  accessibilityStatus(): Promise<unknown>;
  subscribeAccessibility(onEvent: (event: unknown) => void): Promise<() => unknown>;
  subscribeToasts(onEvent: (event: unknown) => void): Promise<() => unknown>;
  restartForPermissionCheck(): Promise<unknown>;
  openSettingsUrl(url: string): Promise<void>;
}

export const pageNoticeServices: NoticeServices = {
  accessibilityStatus: () => apis.system.accessibilityStatus(),
  subscribeAccessibility: (on) => (apis.system.subscribeAccessibility as Operation)(on) as Promise<() => unknown>,
  subscribeToasts: (on) => (apis.system.subscribeToasts as Operation)(on) as Promise<() => unknown>,
  restartForPermissionCheck,
  openSettingsUrl,
};

const TOAST_STATUSES: readonly string[] = ['info', 'success', 'warning', 'error'];

export const accessibilityTexts = {
  title: 'Accessibility permission is off',
  detail: 'Required for writer actions and per-app keymaps. Keymap, firmware, and setup work without it.',
  restartFailed: 'Couldn’t restart Corvane’s background service',
} as const;

export function AccessibilityNotice({ services = pageNoticeServices }: { services?: NoticeServices }) {
  const [state, setState] = useState<AccessibilityState | null>(null);
  const [applying, setApplying] = useState(false);
  const toast = useToast();
  const openSettings = (url: string) => void services.openSettingsUrl(url).catch(() => {});

  useServiceSubscription(
    (alive) => {
      const take = (answer: unknown) => {
        const next = accessibilityOf(answer);
        if (alive() && next) setState(next);
      };
      services.accessibilityStatus().then(take, () => {});
      return services.subscribeAccessibility(take);
    },
    [services],
  );

  useServiceSubscription(
    (alive) =>
      services.subscribeToasts((event) => {
        const shown = serviceToastOf(event);
        if (!alive() || !shown) return;
        const url = shown.action_url;
        toast.enqueueToast(serviceToastText(shown), {
          status: (TOAST_STATUSES.includes(shown.severity ?? '') ? shown.severity : 'info') as ToastStatus,
          closable: true,
          duration: TOAST_READING_MS,
          ...(url ? { action: { label: 'Open Settings', onClick: () => openSettings(url) } } : {}),
        });
      }),
    [services, toast],
  );

  if (state?.status !== 'denied' || !state.needed) return null;

  const recheck = async () => {
    setApplying(true);
    try {
      const next = accessibilityOf(await services.restartForPermissionCheck());
      if (next) setState(next);
    } catch (error) {
      errorToast(toast, accessibilityTexts.restartFailed, error);
    } finally {
      setApplying(false);
    }
  };
  const repair = state.repair_url;
  return (
    <StatusBanner
      severity="error"
      title={accessibilityTexts.title}
      detail={accessibilityTexts.detail}
      actions={[
        ...(repair ? [{ label: 'Open System Settings', filled: true, onClick: () => openSettings(repair) }] : []),
        { label: applying ? 'Applying…' : 'I’ve enabled it', disabled: applying, onClick: () => void recheck() },
      ]}
    />
  );
}
