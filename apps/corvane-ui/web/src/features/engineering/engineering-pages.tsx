// The factory station and bench power routes: their tools in a build that carries them, else the
// build's notice. Bench power's tools come with later work.
import type { ReactNode } from 'react';
import { benchPowerBuild, factoryBuild, type BuildGate } from '../../daemon';
import { PageHeader, Text } from '../../kit';
import { FactoryStation } from '../factory/factory-station';
import { stationCalls } from '../factory/station-calls';
import { BenchPowerBuildNotice, BuildGated, FactoryBuildNotice } from './build-notices';
import './engineering.css';

function GatedPage({ title, gate, notice }: { title: string; gate: BuildGate; notice: ReactNode }) {
  return (
    <main className="qm-page qm-engineering-page">
      <PageHeader title={title} />
      <BuildGated gate={gate} notice={notice}>
        <Text colour="base-text-weak">This page is not available in this build yet.</Text>
      </BuildGated>
    </main>
  );
}

export const FactoryPage = () => (
  <main className="qm-page qm-engineering-page">
    <BuildGated
      gate={factoryBuild}
      notice={
        <>
          <PageHeader title="Factory Mode" />
          <FactoryBuildNotice />
        </>
      }
    >
      <FactoryStation calls={stationCalls} />
    </BuildGated>
  </main>
);

export const BenchPowerPage = () => <GatedPage title="Bench power" gate={benchPowerBuild} notice={<BenchPowerBuildNotice />} />;
