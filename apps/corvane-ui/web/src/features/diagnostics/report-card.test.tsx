import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { RateLimitedError, type ProblemReport } from '../../host/back-office';
import type { ReportBundle } from './report';
import { COPY_FADE_MS, COPY_GONE_MS, ProblemReportCard, reportTexts, type ReportServices } from './report-card';

const NOW = Date.parse('2026-05-01T12:00:00.000Z');
const bundle: ReportBundle = {
  appVersion: '1.0.1',
  serviceVersion: '2.1.0',
  channel: 'stable',
  os: 'linux',
  devices: [{ family: 'tallowmere', display_name: 'Desk', serial: 'TM-1', firmware_version: '2.4.1', connection: 'usb', battery_percent: 87 }],
  rows: [{ source: 'service', timestampMs: NOW - 1000, level: 'warn', target: 't', message: 'slow', raw: 'slow' }],
  logsTruncated: false,
  warningsTruncated: false,
  failedCalls: [],
  generatedAtMs: NOW,
};

function services(submit: ReportServices['submit'] = async () => ({ ticket_number: 1042 })) {
  return {
    assemble: vi.fn(async () => bundle),
    installId: vi.fn(async () => '3f1c2f5e-2a65-4a0e-9d3c-7a1b2c3d4e5f'),
    copyText: vi.fn(async (_text: string) => true),
    submit: vi.fn(submit),
  } satisfies ReportServices;
}

const fill = (description: string, email: string) => {
  fireEvent.change(screen.getByRole('textbox', { name: /WHAT HAPPENED\?/ }), { target: { value: description } });
  fireEvent.change(screen.getByRole('textbox', { name: /REPLY EMAIL/ }), { target: { value: email } });
};
const sendButton = () => screen.getByRole('button', { name: reportTexts.send });

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('problem report card', () => {
  test('sending reuses the previewed report, trims the fields and names the ticket', async () => {
    const s = services();
    render(<ProblemReportCard services={s} accountEmail={null} />);
    fill('  Keys repeat after sleep ', ' ada@example.com ');
    fireEvent.click(screen.getByRole('button', { name: reportTexts.preview }));
    await screen.findByTestId('report-preview');
    fireEvent.click(sendButton());
    await screen.findByText('Report sent. Ticket #1042.');
    const sent = s.submit.mock.calls[0]![0];
    expect([sent.description, sent.email, sent.install_id]).toEqual(['Keys repeat after sleep', 'ada@example.com', '3f1c2f5e-2a65-4a0e-9d3c-7a1b2c3d4e5f']);
    expect(s.assemble).toHaveBeenCalledTimes(1);
    expect(screen.getByText('Support replies to ada@example.com, usually within one business day.')).toBeTruthy();
  });

  test('the previewed fields and text are exactly the body that is sent, install id included', async () => {
    const s = services();
    render(<ProblemReportCard services={s} accountEmail="ada@sendrel.test" />);
    fireEvent.change(screen.getByRole('textbox', { name: /WHAT HAPPENED\?/ }), { target: { value: 'Broken' } });
    fireEvent.click(screen.getByRole('button', { name: reportTexts.preview }));
    const shown = (await screen.findByTestId('report-preview-fields')).textContent!;
    const previewed = Object.fromEntries(shown.split('\n').map((line) => [line.slice(0, line.indexOf(':')), JSON.parse(line.slice(line.indexOf(':') + 2))]));
    previewed['report_text'] = screen.getByTestId('report-preview-text').textContent;
    fireEvent.click(sendButton());
    await screen.findByText('Report sent. Ticket #1042.');
    expect(s.submit.mock.calls[0]![0]).toEqual(previewed as ProblemReport);
    expect(Object.keys(previewed)).toEqual(['description', 'email', 'install_id', 'app_version', 'daemon_version', 'channel', 'os', 'devices', 'report_text']);
  });

  test.each<[string, unknown, string]>([
    ['rate limited', new RateLimitedError(), reportTexts.rateLimited],
    ['a 500', new Error('report submit failed: 500'), reportTexts.sendFailed],
    ['a text ticket', new Error('report submit: malformed response'), reportTexts.sendFailed],
  ])('%s keeps the form as filled', async (_name, error, text) => {
    const s = services(async () => {
      throw error;
    });
    render(<ProblemReportCard services={s} accountEmail={null} />);
    fill('Broken', 'a@b.c');
    fireEvent.click(sendButton());
    expect((await screen.findByRole('alert')).textContent).toBe(text);
    expect((screen.getByRole('textbox', { name: /WHAT HAPPENED\?/ }) as HTMLTextAreaElement).value).toBe('Broken');
    expect((screen.getByRole('textbox', { name: /REPLY EMAIL/ }) as HTMLInputElement).value).toBe('a@b.c');
    expect((sendButton() as HTMLButtonElement).disabled).toBe(false);
  });

  test('sending needs a description and a reply address; the account address fills in once, unless typed over', () => {
    const s = services();
    const view = render(<ProblemReportCard services={s} accountEmail={null} />);
    const disabled = () => (sendButton() as HTMLButtonElement).disabled;
    fill('  ', 'a@b.c');
    expect(disabled()).toBe(true);
    fill('Broken', 'a@b');
    expect(disabled()).toBe(true);
    fill('Broken', 'a@b.c');
    expect(disabled()).toBe(false);
    view.rerender(<ProblemReportCard services={s} accountEmail="ada@sendrel.test" />);
    expect((screen.getByRole('textbox', { name: /REPLY EMAIL/ }) as HTMLInputElement).value).toBe('a@b.c');
    cleanup();
    render(<ProblemReportCard services={s} accountEmail="ada@sendrel.test" />);
    expect((screen.getByRole('textbox', { name: /REPLY EMAIL/ }) as HTMLInputElement).value).toBe('ada@sendrel.test');
  });

  test('the copy pill fades after 3600 ms and goes after 4000 ms; a failed copy says so', async () => {
    vi.useFakeTimers();
    const s = services();
    s.copyText.mockResolvedValueOnce(false);
    render(<ProblemReportCard services={s} accountEmail={null} />);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: reportTexts.copy }));
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(screen.getByText(reportTexts.copyFailed)).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: reportTexts.copy }));
      await vi.advanceTimersByTimeAsync(0);
    });
    const pill = () => screen.queryByText(reportTexts.copied)?.closest('.dg-copy-pill');
    expect(pill()?.getAttribute('data-fading')).toBe('false');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(COPY_FADE_MS);
    });
    expect(pill()?.getAttribute('data-fading')).toBe('true');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(COPY_GONE_MS - COPY_FADE_MS);
    });
    expect(pill()).toBeFalsy();
    expect(s.copyText.mock.calls[1]![0]).toContain('── Quillmoor Corvane problem report ──');
  });
});
