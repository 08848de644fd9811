// The main window's banner about the background service: what is wrong with it and the button
// that starts it, or the USB setup command the system needs.
import { useState } from 'react';
import { useDaemon } from '../../app/daemon-seam';
import { fetchStartupFailure, usbAccessApi, useServiceSubscription, type Operation, type StartupFailure } from '../../daemon';
import { TOAST_BRIEF_MS, errorToast, useToast } from '../../kit';
import { copyText } from '../../host/clipboard';
import { serviceBannerCase, usbAccessOf, type UsbAccessState } from './service-texts';
import { StatusBanner, type BannerAction } from './status-banner';
import { pageServiceStartDeps, useServiceStart, useStartupFailurePoll, type ServiceStartDeps } from './use-service-start';

export interface ServiceBannerServices {
  start: ServiceStartDeps;
  fetchStartupFailure(): Promise<StartupFailure | null>;
  subscribeUsbAccess(onDocument: (document: unknown) => void): Promise<() => unknown>;
  /** True when the text is on the clipboard. */
  copy(text: string): Promise<boolean>;
}

export const pageBannerServices: ServiceBannerServices = {
  start: pageServiceStartDeps,
  fetchStartupFailure,
  subscribeUsbAccess: (onDocument) => (usbAccessApi.subscribe as Operation)(onDocument) as Promise<() => unknown>,
  copy: copyText,
};

export const copyToastTexts = { copied: 'Setup command copied', failed: 'Couldn’t copy the setup command' } as const;

export function ServiceStatusBanner({ services = pageBannerServices }: { services?: ServiceBannerServices }) {
  const { status, recoveryError, recoveryInProgress } = useDaemon();
  const start = useServiceStart(services.start);
  const startupFailure = useStartupFailurePoll(status?.kind === 'disconnected', services.fetchStartupFailure, services.start.clock);
  const [usbAccess, setUsbAccess] = useState<UsbAccessState | null>(null);
  const toast = useToast();

  useServiceSubscription(
    (alive) =>
      services.subscribeUsbAccess((document) => {
        if (alive()) setUsbAccess(usbAccessOf(document));
      }),
    [services],
  );

  const shown = serviceBannerCase({ status, recoveryError, recoveryInProgress, startupFailure, usbAccess });
  if (!shown) return null;

  if (shown.kind === 'plain') return <StatusBanner severity={shown.severity} title={shown.title} detail={shown.detail} />;

  if (shown.kind === 'usb') {
    const copy = () =>
      services.copy(shown.setupCommand).then((copied) => {
        if (copied) toast.enqueueToast(copyToastTexts.copied, { status: 'success', closable: true, duration: TOAST_BRIEF_MS });
        else errorToast(toast, copyToastTexts.failed, null);
      });
    return (
      <StatusBanner
        severity={shown.severity}
        title={shown.title}
        detail={shown.detail}
        actions={[{ label: 'Copy setup command', onClick: () => void copy() }]}
      />
    );
  }

  const actions: BannerAction[] = [
    { label: start.buttonLabel(shown.startLabel), disabled: start.busy, onClick: () => start.start({ restart: shown.restart }) },
  ];
  if (start.action === 'loginItems') actions.push({ label: 'Open Login Items', onClick: start.openLoginItems });
  return (
    <StatusBanner
      severity={start.phase === 'failed' ? 'error' : shown.severity}
      title={shown.title}
      detail={start.statusText ?? shown.detail}
      actions={actions}
    />
  );
}
