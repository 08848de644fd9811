// The debug page ("/debug"): the bench programming tools, then the live frame stream and the
// command builder. It renders in every build; a build without factory operations shows their
// refusal in the sections that need them.
import { useMemo } from 'react';
import { apis, factoryApi, factoryBuild, subscribeDebugFrames } from '../../daemon';
import { chooseOpenFile } from '../../host/file-dialogs';
import { PageHeader } from '../../kit';
import { BenchTools, type BenchApi } from './bench-tools';
import { CommandBuilder, type BuilderDevice } from './command-builder';
import { DebugPanel } from './debug-panel';
import type { RecipeStorage } from './recipes';
import './debug.css';

const chooseImage = () => chooseOpenFile({ title: 'Choose a firmware image', filterName: 'Firmware image', extensions: ['hex', 'elf'] });

const listDevices = async (): Promise<readonly BuilderDevice[]> => {
  const answer = (await apis.devices.list()) as { devices?: BuilderDevice[] } | BuilderDevice[] | null;
  return Array.isArray(answer) ? answer : (answer?.devices ?? []);
};

function pageStorage(): RecipeStorage {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export function DebugPage() {
  // The probes are read once the build's answer is known, whatever it is.
  const ready = useMemo(() => factoryBuild(), []);
  const storage = useMemo(pageStorage, []);
  return (
    <main className="qm-page qm-debug-page">
      <PageHeader title="Debug" />
      <BenchTools api={factoryApi as BenchApi} ready={ready} chooseImage={chooseImage} />
      <DebugPanel api={apis.debug} subscribe={subscribeDebugFrames} />
      <CommandBuilder api={apis.debug} listDevices={listDevices} storage={storage} />
    </main>
  );
}
