// The connection doctor: the service, the devices and the accessibility permission, checked in
// one pass, with the one action that fixes each failing check.
import { useNavigate } from '@tanstack/react-router';
import { useCallback, useState } from 'react';
import { openSettingsUrl } from '../../app/host-openers';
import { useDaemon } from '../../app/daemon-seam';
import { apis, restartForPermissionCheck, useServiceSubscription, type Operation } from '../../daemon';
import { Button, errorMessage, FormError } from '../../kit';
import { pageServiceStartDeps, useServiceStart, type ServiceStartDeps } from '../service-health/use-service-start';
import {
  accessibilityStateOf,
  ACTION_LABELS,
  doctorChecks,
  doctorDescription,
  doctorSummary,
  doctorTexts,
  type AccessibilityState,
  type DoctorAction,
  type DoctorCheck,
  type DoctorScope,
} from './doctor-model';
import { Card, CheckRow, StatusPill } from './ui';

export interface DoctorServices {
  accessibilityStatus(): Promise<unknown>;
  subscribeAccessibility(onEvent: (event: unknown) => void): Promise<() => unknown>;
  restartForPermissionCheck(): Promise<unknown>;
  openSettingsUrl(url: string): Promise<void>;
  start: ServiceStartDeps;
}

export const pageDoctorServices: DoctorServices = {
  accessibilityStatus: () => apis.system.accessibilityStatus(),
  subscribeAccessibility: (on) => (apis.system.subscribeAccessibility as Operation)(on) as Promise<() => unknown>,
  restartForPermissionCheck,
  openSettingsUrl,
  start: pageServiceStartDeps,
};

export function ConnectionDoctor({ scope, services = pageDoctorServices }: { scope: DoctorScope; services?: DoctorServices }) {
  const { status, devices, updatingDeviceIds } = useDaemon();
  const navigate = useNavigate();
  const start = useServiceStart(services.start);
  const [accessibility, setAccessibility] = useState<AccessibilityState>('reading');
  const [running, setRunning] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  useServiceSubscription(
    (alive) => {
      const take = (answer: unknown) => {
        const next = accessibilityStateOf(answer);
        if (alive() && next) setAccessibility(next);
      };
      services.accessibilityStatus().then(take, () => {
        if (alive()) setAccessibility((current) => (current === 'reading' ? 'failed' : current));
      });
      return services.subscribeAccessibility(take);
    },
    [services],
  );

  const checks = doctorChecks({ scope, status, devices, accessibility, start: { busy: start.busy, statusText: start.statusText } });
  const summary = doctorSummary(checks);
  const withAccessibility = checks.some((c) => c.id === 'accessibility');

  const rerun = useCallback(async () => {
    setRunning(true);
    setFailure(null);
    try {
      const denied = typeof accessibility === 'object' && accessibility.status === 'denied';
      const answer = denied && updatingDeviceIds.size === 0 ? await services.restartForPermissionCheck() : await services.accessibilityStatus();
      const next = accessibilityStateOf(answer);
      if (next) setAccessibility(next);
    } catch (error) {
      setFailure(errorMessage(error) || 'Something went wrong.');
    } finally {
      setRunning(false);
    }
  }, [accessibility, services, updatingDeviceIds]);

  const act = (action: DoctorAction) => {
    if (action === 'go-connections') void navigate({ to: '/connections' });
    else if (action === 'add-device') void navigate({ to: '/device/add' });
    else if (action === 'start-service') start.start();
    else if (typeof accessibility === 'object' && accessibility.repairUrl) {
      void services.openSettingsUrl(accessibility.repairUrl).catch(() => {});
    }
  };

  const trailing = (check: DoctorCheck) => {
    if (check.action === null) return undefined;
    if (check.action === 'start-service') {
      return (
        <>
          <Button disabled={start.busy} onClick={() => act('start-service')}>
            {start.buttonLabel(ACTION_LABELS['start-service'])}
          </Button>
          {start.action === 'loginItems' && (
            <Button variant="outlined" onClick={start.openLoginItems}>
              Open Login Items
            </Button>
          )}
        </>
      );
    }
    return (
      <Button variant="outlined" onClick={() => act(check.action!)}>
        {ACTION_LABELS[check.action]}
      </Button>
    );
  };

  return (
    <Card
      label={doctorTexts.label}
      title={summary.text}
      description={doctorDescription(scope, withAccessibility)}
      tone={summary.tone}
      primary
      headerItem={<StatusPill tone={summary.tone}>{summary.text}</StatusPill>}
      testId="connection-doctor"
    >
      <div className="dg-checks">
        {checks.map((check) => {
          const action = trailing(check);
          return (
            <CheckRow
              key={check.id}
              tone={check.status}
              title={check.title}
              detail={check.detail}
              testId={`doctor-${check.id}`}
              {...(action !== undefined ? { trailing: action } : {})}
            />
          );
        })}
      </div>
      <FormError message={failure} />
      <div className="dg-card-foot">
        <p className="dg-note">{doctorTexts.footer}</p>
        <Button variant="outlined" disabled={running} onClick={() => void rerun()}>
          {running ? doctorTexts.checking : doctorTexts.rerun}
        </Button>
      </div>
    </Card>
  );
}
