// The factory station once the build is known to carry it: the header with the running unit, the
// Production, History and Settings tabs, and the run pages of Production.
import { useNavigate } from '@tanstack/react-router';
import { useEffect, useState } from 'react';
import { Alert, Button, FormError, Text } from '../../kit';
import { HistoryTab, type HistoryCalls } from './history-tab';
import { elapsedText, startSession } from './run-model';
import { RunFrame } from './run-frame';
import { firstPage, type RunCalls, type RunState } from './run-pages';
import { ScanPage, type ScanCalls } from './scan-page';
import { SettingsTab, type SettingsCalls } from './settings-tab';
import type { FactorySettings } from './station-settings';
import './factory.css';
import { errorText } from '../../daemon/errors';

export type StationCalls = ScanCalls & HistoryCalls & SettingsCalls & RunCalls;

const TABS = ['Production', 'History', 'Settings'] as const;
type Tab = (typeof TABS)[number];

export const BENCH_BANNER = 'Bench mode: the USB-PD check is waived. Do not use this station for production units.';


function useNow(active: boolean, everyMs = 1000): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return undefined;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), everyMs);
    return () => clearInterval(timer);
  }, [active, everyMs]);
  return now;
}

function Production({ calls, onRun, run, openSettings }: { calls: StationCalls; run: RunState | null; onRun(run: RunState | null): void; openSettings(): void }) {
  const [settings, setSettings] = useState<FactorySettings | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    calls.settingsGet().then(
      (answer) => live && setSettings((answer as { settings: FactorySettings }).settings),
      (failure: unknown) => live && setError(errorText(failure)),
    );
    return () => {
      live = false;
    };
  }, [calls]);

  return (
    <>
      {settings?.benchWaivePd && (
        <Alert status="warning" action={<Button onClick={openSettings}>Open Settings</Button>}>
          {BENCH_BANNER}
        </Alert>
      )}
      <FormError message={error} />
      {run === null ? (
        <ScanPage
          calls={calls}
          settings={settings}
          onStarted={(started) => onRun(firstPage(startSession(started.runId, started.serial, started.deviceId, started.gates, Date.now()), started.unit))}
        />
      ) : (
        <RunFrame calls={calls} run={run} settings={settings} onChange={onRun} />
      )}
    </>
  );
}

export function FactoryStation({ calls }: { calls: StationCalls }) {
  const navigate = useNavigate();
  const [tab, setTab] = useState<Tab>('Production');
  const [run, setRun] = useState<RunState | null>(null);
  const running = run !== null && run.record === null;
  const now = useNow(running);

  return (
    <div className="qm-factory">
      <header className="qm-factory-header">
        <Text variant="h1">Factory Mode</Text>
        {running && <Text colour="base-text-weak">{`${run.session.serial} · ${elapsedText(run.session.startedAtMs, now)}`}</Text>}
        <Button onClick={() => void navigate({ to: '/overview' })}>Exit</Button>
      </header>
      <div role="tablist" aria-label="Factory station" className="qm-factory-tabs">
        {TABS.map((name) => (
          <Button key={name} role="tab" aria-selected={tab === name} colour={tab === name ? 'primary' : 'secondary'} onClick={() => setTab(name)}>
            {name}
          </Button>
        ))}
      </div>
      <div role="tabpanel" aria-label={tab}>
        {tab === 'Production' && <Production calls={calls} run={run} onRun={setRun} openSettings={() => setTab('Settings')} />}
        {tab === 'History' && <HistoryTab calls={calls} />}
        {tab === 'Settings' && <SettingsTab calls={calls} />}
      </div>
    </div>
  );
}
