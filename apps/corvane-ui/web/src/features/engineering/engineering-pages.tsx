// The factory station route: its tools in a build that carries them, else the build's notice.
import { factoryBuild } from '../../daemon';
import { PageHeader } from '../../kit';
import { FactoryStation } from '../factory/factory-station';
import { stationCalls } from '../factory/station-calls';
import { BuildGated, FactoryBuildNotice } from './build-notices';
import './engineering.css';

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
