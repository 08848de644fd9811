// The "/developer" route: the engineers' workbench, without the rail. The connection, the two 3D
// keycap experiments, the raw keymap editor, settings snapshots, focus profiles, the writing-app
// catalog, the dial's needle lab and, behind Developer Mode, the Debug tab and the keyboard animator.
import { useEffect, useRef, useState } from 'react';
import { Alert, Button, Paper, Tag } from '../../kit';
import { useDaemon } from '../../app/daemon-seam';
import { internalBuild } from '../../app/shell-env';
import { useDeviceLimits } from '../devices/use-device-limits';
import { FocusPanel, type FocusApis } from '../focus/focus-panel';
import { GenericKeymapEditor, type GenericEditorApis } from '../keymap/generic-keymap-editor';
import { deviceStepLimit } from '../macros/macro-model';
import { CatalogEditor, type CatalogEditorApi } from './catalog-editor';
import { ConnectionsSpike } from './connections-spike';
import { DebugTab } from './debug-tab';
import { DevicePicker } from './device-picker';
import { TaglineGesture, browserClock, useDeveloperMode, type Clock, type DeveloperModeApi } from './developer-mode';
import { connectionBanner } from './developer-texts';
import { GaugeLab } from './gauge-lab';
import { KeyboardAnimator } from './keyboard-animator';
import { KeycapSpike } from './keycap-spike';
import { RollbackPanel, type RollbackApi } from './rollback-panel';
import './developer.css';

type PageTab = 'main' | 'debug';

export function DeveloperPage({ clock = browserClock, isInternal = internalBuild }: { clock?: Clock; isInternal?: () => Promise<boolean> }) {
  const { status, apis, connectEpoch, devices, activeDeviceId, setActiveDeviceId } = useDaemon();
  const mode = useDeveloperMode(apis.debug as unknown as DeveloperModeApi, isInternal);
  const limits = useDeviceLimits();
  const [tab, setTab] = useState<PageTab>('main');
  const gesture = useRef<TaglineGesture | null>(null);
  gesture.current ??= new TaglineGesture(clock);
  useEffect(() => () => gesture.current?.dispose(), []);

  const switchMode = (next: boolean) => {
    if (!next) setTab('main');
    mode.setEnabled(next);
  };
  const banner = connectionBanner(status);

  return (
    <div className="qm-page developer-page">
      <header className="developer-header">
        <h1>Quillmoor Corvane</h1>
        {mode.enabled && <Tag colour="warning">Developer Mode</Tag>}
      </header>
      <p
        className="developer-tagline"
        title={mode.enabled ? 'Developer Mode is on' : undefined}
        onClick={() => {
          if (gesture.current!.click() && !mode.enabled) switchMode(true);
        }}
      >
        Cross-platform desktop hub for the Quillmoor ecosystem.
      </p>
      <Alert status={banner.status}>{banner.text}</Alert>
      <ConnectionsSpike />
      <KeycapSpike />

      {mode.enabled && (
        <div className="developer-tabs" role="group" aria-label="Developer page">
          {(['main', 'debug'] as const).map((t) => (
            <Button key={t} variant={tab === t ? 'filled' : 'outlined'} aria-pressed={tab === t} onClick={() => setTab(t)}>
              {t === 'main' ? 'Settings' : 'Debug'}
            </Button>
          ))}
        </div>
      )}

      {mode.enabled && tab === 'debug' ? (
        <DebugTab apis={apis} />
      ) : (
        <>
          <DevicePicker devices={devices} activeDeviceId={activeDeviceId} onSelect={setActiveDeviceId} />
          {activeDeviceId !== null && (
            <>
              <Paper className="developer-panel">
                <GenericKeymapEditor
                  key={activeDeviceId}
                  apis={apis as unknown as GenericEditorApis}
                  deviceId={activeDeviceId}
                  connectEpoch={connectEpoch}
                  stepLimit={deviceStepLimit(limits)}
                />
              </Paper>
              <RollbackPanel api={apis.rollback as unknown as RollbackApi} deviceId={activeDeviceId} />
            </>
          )}
          <Paper className="developer-panel">
            <FocusPanel apis={apis as unknown as FocusApis} connectEpoch={connectEpoch} />
          </Paper>
          <CatalogEditor api={apis.catalog as unknown as CatalogEditorApi} />
          <GaugeLab />
          <Paper className="developer-panel">
            <h2>Developer Mode</h2>
            <label className="developer-mode-check">
              <input type="checkbox" aria-label="Enable Developer Mode" checked={mode.enabled} onChange={(e) => switchMode(e.target.checked)} />
              Developer Mode
            </label>
            <p className="developer-caption">
              Hidden by default. Turning it on surfaces a Debug tab with the live device frame stream. It is off in production builds and meant for the firmware team.
            </p>
          </Paper>
        </>
      )}
      {mode.enabled && <KeyboardAnimator />}
    </div>
  );
}
