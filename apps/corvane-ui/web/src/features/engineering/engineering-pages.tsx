// The factory station and bench power routes. Their tools come with later work; until then an
// internal build shows that they are not here yet, and any other build its notice.
import type { ReactNode } from 'react';
import { benchPowerBuild, factoryBuild, type BuildGate } from '../../daemon';
import { PageHeader, Text } from '../../kit';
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

export const FactoryPage = () => <GatedPage title="Factory station" gate={factoryBuild} notice={<FactoryBuildNotice />} />;

export const BenchPowerPage = () => <GatedPage title="Bench power" gate={benchPowerBuild} notice={<BenchPowerBuildNotice />} />;
