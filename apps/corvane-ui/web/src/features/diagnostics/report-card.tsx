// The problem-report card: a description and a reply address, what travels with the report, a
// preview of exactly what is sent, copying it, and sending it to support.
import { useEffect, useRef, useState } from 'react';
import { Button } from '../../kit';
import { RateLimitedError, type ProblemReport, type SubmitAnswer } from '../../host/back-office';
import { problemReport, renderReport, replyAddressValid, RECENT_FAILURES, REPORT_WINDOW_HOURS, type ReportBundle } from './report';
import { Card, StatusPill } from './ui';

export const COPY_FADE_MS = 3600;
export const COPY_GONE_MS = 4000;

export const reportTexts = {
  label: 'Report a problem',
  description: 'Describe the problem. The note is sent with a diagnostic report to Quillmoor support, which replies to your email.',
  descriptionLabel: 'WHAT HAPPENED?',
  descriptionHint: 'Include the expected behavior and the actual behavior.',
  emailLabel: 'REPLY EMAIL',
  emailHint: 'Support replies to this address.',
  travels: 'WHAT TRAVELS WITH YOUR REPORT',
  never: 'anything you’ve typed, your macros, keymaps, or account tokens. Review the full report before sending.',
  consent:
    'The report is assembled on this computer and sent only when you copy it or send it to Quillmoor support. Nothing is uploaded automatically. It excludes typed content, macros, keymaps, and account tokens. It includes device serial numbers so support can look up the unit. Review it before sending.',
  assembling: 'Assembling…',
  preview: 'Preview report',
  hidePreview: 'Hide preview',
  copy: 'Copy to clipboard',
  copied: 'Copied to clipboard',
  copyFailed: 'Couldn’t access the clipboard',
  send: 'Send to support',
  sending: 'Sending…',
  rateLimited: 'Too many reports from this app recently. Try again later, or copy the report and email it.',
  sendFailed: 'Sending failed. Nothing was submitted. Copy the report and email it to support.',
  footer: 'Nothing is uploaded automatically. Preview report shows the exact text before it goes anywhere.',
  sentWith: 'Sent with the report:',
} as const;

export const TRAVELS: readonly (readonly [string, string])[] = [
  ['App + service versions', 'Corvane app version, background-service version, update channel.'],
  ['Operating system', 'The host operating system (macOS, Windows or Linux). No user name or machine name.'],
  ['Connected device summary', 'For each connected Quillmoor device: model, display name, serial number, firmware version, connection type, battery level.'],
  [
    `Last ${REPORT_WINDOW_HOURS} h of logs`,
    'Every warning and error from Corvane’s background service, and the most recent activity of the app and the service. Tokens, macro contents, and keymap contents are scrubbed before the logs are ever written. Your computer account name is replaced with “<user>” in file paths.',
  ],
  [
    'Recent failed service requests',
    `Up to the last ${RECENT_FAILURES} requests from this window the background service refused or didn’t answer in time: when, the request’s name, its error code, and its trace id, so support can find it in the logs. Never what was sent or returned.`,
  ],
];

export interface ReportServices {
  assemble(): Promise<ReportBundle>;
  installId(): Promise<unknown>;
  copyText(text: string): Promise<boolean>;
  submit(body: ProblemReport): Promise<SubmitAnswer>;
}

interface Assembled {
  bundle: ReportBundle;
  text: string;
  installId: string | null;
}

/** Every field of the body but the report text, one "name: JSON value" line each, in sending order. */
export function sentFieldLines(body: ProblemReport): string[] {
  return Object.entries(body)
    .filter(([key]) => key !== 'report_text')
    .map(([key, value]) => `${key}: ${JSON.stringify(value)}`);
}

export function ProblemReportCard({ services, accountEmail }: { services: ReportServices; accountEmail: string | null }) {
  const [description, setDescription] = useState('');
  const [email, setEmail] = useState('');
  const emailTouched = useRef(false);
  const [preview, setPreview] = useState<Assembled | null>(null);
  const [busy, setBusy] = useState<'preview' | 'copy' | null>(null);
  const [sending, setSending] = useState(false);
  const [copyPill, setCopyPill] = useState<{ ok: boolean; fading: boolean; round: number } | null>(null);
  const copyRound = useRef(0);
  const [failure, setFailure] = useState<string | null>(null);
  const [sent, setSent] = useState<{ ticket: number; email: string } | null>(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // The signed-in account's address fills the field once, unless the user typed there first.
  useEffect(() => {
    if (accountEmail && !emailTouched.current) {
      emailTouched.current = true;
      setEmail(accountEmail);
    }
  }, [accountEmail]);

  useEffect(() => {
    if (copyPill === null) return;
    const fade = setTimeout(() => setCopyPill((p) => (p ? { ...p, fading: true } : p)), COPY_FADE_MS);
    const gone = setTimeout(() => setCopyPill(null), COPY_GONE_MS);
    return () => {
      clearTimeout(fade);
      clearTimeout(gone);
    };
    // Each copy starts the pill's timers anew; fading does not.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [copyPill?.round]);

  const assemble = async (): Promise<Assembled> => {
    const [bundle, id] = await Promise.all([services.assemble(), services.installId().catch(() => null)]);
    return { bundle, text: renderReport(bundle), installId: typeof id === 'string' ? id : null };
  };

  const togglePreview = async () => {
    if (preview) return setPreview(null);
    setBusy('preview');
    try {
      const next = await assemble();
      if (mounted.current) setPreview(next);
    } finally {
      if (mounted.current) setBusy(null);
    }
  };

  const copy = async () => {
    setBusy('copy');
    try {
      const text = preview?.text ?? (await assemble()).text;
      const ok = await services.copyText(text);
      if (mounted.current) setCopyPill({ ok, fading: false, round: ++copyRound.current });
    } finally {
      if (mounted.current) setBusy(null);
    }
  };

  const send = async () => {
    setSending(true);
    setFailure(null);
    try {
      const report = preview ?? (await assemble());
      const id = await services.installId().catch(() => null);
      const body = problemReport({ description, email, installId: typeof id === 'string' ? id : report.installId, bundle: report.bundle, text: report.text });
      const answer = await services.submit(body);
      if (mounted.current) setSent({ ticket: answer.ticket_number, email: body.email });
    } catch (error) {
      if (mounted.current) setFailure(error instanceof RateLimitedError ? reportTexts.rateLimited : reportTexts.sendFailed);
    } finally {
      if (mounted.current) setSending(false);
    }
  };

  if (sent) {
    return (
      <Card label={reportTexts.label} tone="ok" testId="report-card">
        <div role="status">
          <p className="dg-card-title">Report sent. Ticket #{sent.ticket}.</p>
          <p className="dg-note">Support replies to {sent.email}, usually within one business day.</p>
        </div>
      </Card>
    );
  }

  const canSend = description.trim() !== '' && replyAddressValid(email) && !sending;
  const previewBody = preview ? problemReport({ description, email, installId: preview.installId, bundle: preview.bundle, text: preview.text }) : null;
  return (
    <Card label={reportTexts.label} description={reportTexts.description} testId="report-card">
      <div className="dg-report">
        <div className="dg-report-form">
          <label className="dg-field">
            <span className="dg-label">{reportTexts.descriptionLabel}</span>
            <textarea rows={6} value={description} aria-describedby="dg-description-hint" onChange={(e) => setDescription(e.target.value)} />
            <span className="dg-note" id="dg-description-hint">
              {reportTexts.descriptionHint}
            </span>
          </label>
          <label className="dg-field">
            <span className="dg-label">{reportTexts.emailLabel}</span>
            <input
              type="email"
              value={email}
              autoComplete="email"
              aria-describedby="dg-email-hint"
              onChange={(e) => {
                emailTouched.current = true;
                setEmail(e.target.value);
              }}
            />
            <span className="dg-note" id="dg-email-hint">
              {reportTexts.emailHint}
            </span>
          </label>
        </div>
        <aside className="dg-travels" aria-labelledby="dg-travels-title">
          <p className="dg-label" id="dg-travels-title">
            {reportTexts.travels}
          </p>
          <ul className="dg-travels-list">
            {TRAVELS.map(([label, detail]) => (
              <li key={label}>
                <strong>{label}</strong>: {detail}
              </li>
            ))}
          </ul>
          <p className="dg-note">
            <strong>Never included:</strong> {reportTexts.never}
          </p>
        </aside>
      </div>
      {preview && previewBody && (
        <div className="dg-preview" data-testid="report-preview">
          <p className="dg-note">{reportTexts.consent}</p>
          <p className="dg-label">{reportTexts.sentWith}</p>
          <pre className="dg-preview-fields" data-testid="report-preview-fields">
            {sentFieldLines(previewBody).join('\n')}
          </pre>
          <pre className="dg-preview-text" data-testid="report-preview-text" tabIndex={0} aria-label="Report text">
            {preview.text}
          </pre>
        </div>
      )}
      {failure && (
        <p className="qm-form-error" role="alert">
          {failure}
        </p>
      )}
      <div className="dg-report-actions">
        <Button variant="outlined" disabled={busy !== null} onClick={() => void togglePreview()}>
          {busy === 'preview' ? reportTexts.assembling : preview ? reportTexts.hidePreview : reportTexts.preview}
        </Button>
        <Button variant="outlined" disabled={busy !== null} onClick={() => void copy()}>
          {busy === 'copy' ? reportTexts.assembling : reportTexts.copy}
        </Button>
        <Button disabled={!canSend} onClick={() => void send()}>
          {sending ? reportTexts.sending : reportTexts.send}
        </Button>
        {copyPill && (
          <span className="dg-copy-pill" data-fading={copyPill.fading ? 'true' : 'false'} role="status">
            <StatusPill tone={copyPill.ok ? 'ok' : 'fail'}>{copyPill.ok ? reportTexts.copied : reportTexts.copyFailed}</StatusPill>
          </span>
        )}
      </div>
      <p className="dg-note">{reportTexts.footer}</p>
    </Card>
  );
}
