// The bench power page: in a build that carries the power tools, the live Monitor and the stored
// Results; in any other build, its notice.
import { useNavigate } from '@tanstack/react-router';
import { useState } from 'react';
import { useDaemon } from '../../app/daemon-seam';
import { benchPowerBuild, powerApi } from '../../daemon';
import { Alert, Button, PageHeader, SelectField, Text } from '../../kit';
import { BenchPowerBuildNotice, BuildGated } from '../engineering/build-notices';
import { CapturePanel } from './capture-panel';
import { ConditionPanel } from './condition-panel';
import { deviceLine, deviceOptionText, NO_DEVICE_TEXT } from './device-under-test';
import { InstrumentsPanel, LiveCharts } from './monitor-tab';
import { ResultsTab } from './results-tab';
import { useBench, type PowerApi } from './use-bench';
import './power.css';

type Tab = 'monitor' | 'results';

function DeviceUnderTest({ bench }: { bench: ReturnType<typeof useBench> }) {
  const { devices } = useDaemon();
  const d = bench.device;
  if (!d) return <Text variant="body2" colour="base-text-weak">{NO_DEVICE_TEXT}</Text>;
  if (devices.length === 1) return <Text variant="body2">{deviceLine(d)}</Text>;
  return (
    <div className="pw-row">
      <SelectField
        label="Device under test"
        value={d.device_id}
        options={devices.map((x) => ({ value: x.device_id, label: deviceOptionText(x) }))}
        onValueChange={bench.chooseDevice}
      />
      <Text variant="body2">{`firmware ${d.firmware_version ?? 'unknown'}`}</Text>
    </div>
  );
}

export function BenchPowerTools({ power }: { power: PowerApi }) {
  const { apis, devices } = useDaemon();
  const bench = useBench(apis, power, devices);
  const [tab, setTab] = useState<Tab>('monitor');
  const monitor = {
    instruments: bench.instruments,
    selected: bench.selected,
    view: bench.view,
    paused: bench.paused,
    windowS: bench.windowS,
    zoom: bench.zoom,
    onWindow: bench.setWindowS,
    onZoom: bench.setZoom,
    onSelect: bench.select,
    onRefresh: () => void bench.refresh(),
    onRole: (s: string, r: Parameters<typeof bench.setRole>[1]) => void bench.setRole(s, r),
    onStart: (s: string) => void bench.start(s),
    onStop: (s: string) => void bench.stop(s),
    onPause: bench.setPaused,
  };
  return (
    <>
      <DeviceUnderTest bench={bench} />
      <div role="tablist" aria-label="Bench power" className="pw-tabs">
        {(['monitor', 'results'] as const).map((t) => (
          <Button key={t} role="tab" aria-selected={tab === t} variant={tab === t ? 'filled' : 'outlined'} onClick={() => setTab(t)}>
            {t === 'monitor' ? 'Monitor' : 'Results'}
          </Button>
        ))}
      </div>
      {tab === 'monitor' ? (
        <div role="tabpanel" aria-label="Monitor" className="pw-monitor">
          {bench.error && <Alert status="error">{bench.error}</Alert>}
          <InstrumentsPanel {...monitor} />
          <LiveCharts {...monitor} />
          <div className="pw-columns">
            <ConditionPanel device={bench.device} condition={bench.condition} onChange={bench.changeCondition} />
            <CapturePanel
              running={bench.running}
              busy={bench.busy}
              hasInstruments={bench.instruments.length > 0}
              streaming={bench.streaming}
              onStart={(k) => void bench.startCapture(k)}
              onStop={bench.stopCapture}
            />
          </div>
        </div>
      ) : (
        <div role="tabpanel" aria-label="Results">
          <ResultsTab power={power} />
        </div>
      )}
    </>
  );
}

export function PowerPage() {
  const navigate = useNavigate();
  return (
    <main className="qm-page pw-page">
      <div className="pw-row pw-spread">
        <PageHeader title="Bench Power Test" />
        <Button variant="outlined" onClick={() => void navigate({ to: '/overview' })}>
          Back
        </Button>
      </div>
      <BuildGated gate={benchPowerBuild} notice={<BenchPowerBuildNotice />}>
        <BenchPowerTools power={powerApi} />
      </BuildGated>
    </main>
  );
}
