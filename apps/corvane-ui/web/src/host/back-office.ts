// The page's client of the maker's back-office service: problem reports in, release notes out.
// Its host is the build's setting that also scopes the shell's HTTP plug-in.
import { MAKER_SUPPORT_SITE } from '../app/shell-env';
import { httpFetch, type HttpAnswer, type HttpRequest } from './http';

declare const __CORVANE_BACK_OFFICE_HOST__: string;

export const BACK_OFFICE_ORIGIN = `https://${__CORVANE_BACK_OFFICE_HOST__}`;

export type Fetcher = (request: HttpRequest) => Promise<HttpAnswer>;

export interface ReportDevice {
  family: string;
  display_name: string;
  serial: string | null;
  firmware_version: string | null;
  connection: string | null;
  battery_percent: number | null;
}

export interface ProblemReport {
  description: string;
  email: string;
  install_id: string;
  app_version: string;
  daemon_version: string | null;
  channel: string | null;
  os: string | null;
  devices: ReportDevice[];
  report_text: string;
}

export interface SubmitAnswer {
  ticket_number: number;
  [field: string]: unknown;
}

export interface ReleaseNote {
  version: string;
  title: string;
  body_md: string;
  date: string;
}

export const RATE_LIMITED_MESSAGE = 'too many reports from this install — try again later';

export class RateLimitedError extends Error {
  constructor() {
    super(RATE_LIMITED_MESSAGE);
    this.name = 'RateLimitedError';
  }
}

const JSON_TYPE = 'application/json';

function parsed(answer: HttpAnswer): unknown {
  try {
    return JSON.parse(answer.text()) as unknown;
  } catch {
    return undefined;
  }
}

function isReleaseNote(entry: unknown): entry is ReleaseNote {
  if (entry === null || typeof entry !== 'object') return false;
  const e = entry as Record<string, unknown>;
  return ['version', 'title', 'body_md', 'date'].every((key) => typeof e[key] === 'string');
}

export function createBackOfficeClient(fetcher: Fetcher = httpFetch, origin: string = BACK_OFFICE_ORIGIN) {
  return {
    async submitProblemReport(body: ProblemReport): Promise<SubmitAnswer> {
      const answer = await fetcher({
        method: 'POST',
        url: `${origin}/api/ingest/corvane-reports`,
        headers: [
          ['Content-Type', JSON_TYPE],
          ['Accept', JSON_TYPE],
        ],
        body: new TextEncoder().encode(JSON.stringify(body)),
      });
      if (answer.status === 429) throw new RateLimitedError();
      if (answer.status !== 200 && answer.status !== 201) throw new Error(`report submit failed: ${answer.status}`);
      const value = parsed(answer) as { ticket_number?: unknown } | null | undefined;
      if (value === null || typeof value !== 'object' || typeof value.ticket_number !== 'number') {
        throw new Error('report submit: malformed response');
      }
      return value as SubmitAnswer;
    },

    async listReleaseNotes(family: string, channel?: string | null): Promise<ReleaseNote[]> {
      const query = channel ? `?channel=${encodeURIComponent(channel)}` : '';
      const answer = await fetcher({
        method: 'GET',
        url: `${origin}/api/public/release-notes/${encodeURIComponent(family)}${query}`,
        headers: [['Accept', JSON_TYPE]],
        body: null,
      });
      if (answer.status === 404) return [];
      if (!answer.ok) throw new Error(`release-notes list failed: ${answer.status}`);
      const entries = (parsed(answer) as { entries?: unknown } | null | undefined)?.entries;
      return Array.isArray(entries) ? entries.filter(isReleaseNote) : [];
    },

    releaseNotesPage,
  };
}

/** The support site's release-notes page of a device family. */
export function releaseNotesPage(family: string): string {
  return `${MAKER_SUPPORT_SITE}release-notes/${encodeURIComponent(family)}`;
}

export type BackOfficeClient = ReturnType<typeof createBackOfficeClient>;

export const backOfficeClient: BackOfficeClient = createBackOfficeClient();

export const submitProblemReport = (body: ProblemReport) => backOfficeClient.submitProblemReport(body);
export const listReleaseNotes = (family: string, channel?: string | null) => backOfficeClient.listReleaseNotes(family, channel);
