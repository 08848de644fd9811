// Pages 2 to 5 of a run and its result: each page under its heading with the run footer, the
// page's records posted together, the next page once the service took them all, and a failed page
// finishing the run at once.
import { useEffect, useRef, useState, type ComponentType } from 'react';
import { Text } from '../../kit';
import { errorText } from '../../daemon/errors';
import { pageFooter, pageHeading, type RunPageProps, type StepOutcome } from './run-model';
import { pageRecords, postRecords, recordOf, type HandsOnPage, type RunCalls, type RunState } from './run-pages';
import { BacklightsPage } from './backlights-page';
import { HmiPage } from './hmi-page';
import { MotorsPage } from './motors-page';
import { RunResult } from './run-result';
import { ShipPage } from './ship-page';
import type { FactorySettings } from './station-settings';

/** A hands-on page: what every page gets from the run, and the station settings it may need. */
export type HandsOnComponent = ComponentType<RunPageProps & { settings: FactorySettings | null }>;

export type HandsOnPages = Partial<Record<HandsOnPage, HandsOnComponent>>;

/** The hands-on pages this station shows; a page not built here shows only its heading. */
const HANDS_ON_PAGES: HandsOnPages = { 2: HmiPage, 3: BacklightsPage, 4: MotorsPage };

export interface RunFrameProps {
  calls: RunCalls;
  run: RunState;
  settings: FactorySettings | null;
  onChange(run: RunState | null): void;
  pages?: HandsOnPages;
}

export function RunFrame({ calls, run, settings, onChange, pages = HANDS_ON_PAGES }: RunFrameProps) {
  const [posting, setPosting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Answers for a page that has closed (or a frame that has gone) are dropped.
  const epoch = useRef(0);
  useEffect(() => {
    setPosting(false);
    setError(null);
    return () => {
      epoch.current += 1;
    };
  }, [run.page, run.record]);

  if (run.record) return <RunResult record={run.record} onNext={() => onChange(null)} />;

  const page = run.page;
  const outcome = async (given: StepOutcome | readonly StepOutcome[]) => {
    if (page === 5 || posting) return;
    const asked = epoch.current;
    const current = () => asked === epoch.current;
    const { records, failing } = pageRecords(page, given);
    setPosting(true);
    setError(null);
    const posted = await postRecords(calls, run.session, records);
    if (!current()) return;
    if (posted.error !== null) {
      setPosting(false);
      setError(posted.error);
      onChange({ ...run, session: posted.session });
      return;
    }
    if (!failing) {
      onChange({ ...run, session: posted.session, page: (page + 1) as RunState['page'] });
      return;
    }
    try {
      const record = recordOf(await calls.wizardFinish(run.session.runId, null));
      if (current()) onChange({ ...run, session: posted.session, record });
    } catch (failure) {
      if (!current()) return;
      setPosting(false);
      setError(errorText(failure));
      onChange({ ...run, session: posted.session });
    }
  };

  const Page = page === 5 ? null : pages[page];
  return (
    <section className="qm-factory-page" aria-label={pageHeading(page)}>
      <Text variant="h2">{pageHeading(page)}</Text>
      {page === 5 ? (
        <ShipPage calls={calls} run={run.session} unit={run.unit} onRecord={(record) => onChange({ ...run, record })} onError={setError} />
      ) : (
        Page && <Page run={run.session} onOutcome={(given) => void outcome(given)} posting={posting} settings={settings} />
      )}
      <footer className="qm-factory-footer">
        {error ? <Text colour="error-surface-text">{error}</Text> : <Text colour="base-text-weak">{pageFooter(run.session.runId, page)}</Text>}
      </footer>
    </section>
  );
}
