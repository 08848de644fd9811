// How the run frame moves a run along: which step records a hands-on page posts, posting them all
// at once, and what the frame holds of the run between pages.
import { errorText } from '../../daemon/errors';
import { pageSteps, withSteps, type RunRecord, type RunSession, type StepOutcome, type StepPage, type StepRecord } from './run-model';
import type { UnitDevice } from './unit-check';

export interface RunCalls {
  wizardStep(runId: string, step: StepRecord): Promise<unknown>;
  wizardShip(runId: string): Promise<unknown>;
  wizardFinish(runId: string, shipOperatorConfirmed: boolean | null): Promise<unknown>;
}

export type HandsOnPage = 2 | 3 | 4;
export type RunPage = HandsOnPage | 5;

const HANDS_ON_STEPS: Readonly<Record<HandsOnPage, StepPage>> = { 2: 'hmi', 3: 'backlight', 4: 'motors' };

/** The run as the frame holds it: the session, the unit it tests, the open page and, once finished, the record. */
export interface RunState {
  session: RunSession;
  unit: UnitDevice;
  page: RunPage;
  record: RunRecord | null;
}

export function firstPage(session: RunSession, unit: UnitDevice): RunState {
  return { session, unit, page: 2, record: null };
}

/** A page's outcome as the records it posts, and whether the operator failed the page. */
export function pageRecords(page: HandsOnPage, outcome: StepOutcome | readonly StepOutcome[]): { records: StepRecord[]; failing: boolean } {
  const records = pageSteps(HANDS_ON_STEPS[page], outcome);
  return { records, failing: records.some((record) => record.status === 'fail') };
}

export interface Posted {
  /** the session with every record the service took */
  session: RunSession;
  /** the text of the last failure, or null when every record went in */
  error: string | null;
}

/** Posts every record at once, one call each, and waits for all the answers. */
export async function postRecords(calls: Pick<RunCalls, 'wizardStep'>, session: RunSession, records: readonly StepRecord[]): Promise<Posted> {
  const answers = await Promise.allSettled(records.map((record) => calls.wizardStep(session.runId, record)));
  const taken = records.filter((_, index) => answers[index]?.status === 'fulfilled');
  const failures = answers.flatMap((answer) => (answer.status === 'rejected' ? [errorText(answer.reason)] : []));
  return { session: withSteps(session, taken), error: failures.at(-1) ?? null };
}

export function recordOf(answer: unknown): RunRecord {
  const record = (answer as { record?: unknown } | null)?.record;
  if (typeof record !== 'object' || record === null) throw new Error('the service answered without a run record');
  return record as RunRecord;
}

export interface ShipAnswer {
  acked: boolean;
  detail: string | null;
}

/** What the ship answer asks of the operator: nothing, or to confirm the power-off the service could not see. */
export function shipNeedsConfirmation(answer: ShipAnswer): boolean {
  return !answer.acked && typeof answer.detail === 'string' && answer.detail.toLowerCase().includes('confirm');
}
