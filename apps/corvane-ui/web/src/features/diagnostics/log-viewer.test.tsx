import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { LOG_VIEWER_REFRESH_MS, LogViewerCard, viewerTexts, VISIBLE_AGAIN_MS, type ViewerServices } from './log-viewer';

function services(service: () => Promise<unknown>) {
  let visible = true;
  const watchers = new Set<() => void>();
  const s = {
    tailServiceLogs: vi.fn(service),
    tailAppLogs: vi.fn(async () => [{ timestamp_ms: Date.parse('2026-05-01T10:00:00Z'), level: 'info', target: 'page', message: 'app started' }]),
    visible: () => visible,
    watchVisibility: (on: () => void) => {
      watchers.add(on);
      return () => watchers.delete(on);
    },
    setVisible(v: boolean) {
      visible = v;
      for (const w of watchers) w();
    },
  } satisfies ViewerServices & { setVisible(v: boolean): void };
  return s;
}

const flush = (ms = 0) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('log viewer', () => {
  test('refreshes every 5 s while visible, not while hidden, and 250 ms after showing again', async () => {
    const s = services(async () => ({ entries: [{ timestamp: '2026-05-01T09:00:00Z', level: 'warn', target: 'ipc', message: 'slow', raw: 'raw slow line' }], tail_truncated: true }));
    const view = render(<LogViewerCard services={s} />);
    expect(screen.getByText(viewerTexts.loading)).toBeTruthy();
    await flush();
    expect(s.tailServiceLogs.mock.calls).toEqual([[{ maxLines: 500 }]]);
    expect(s.tailAppLogs.mock.calls).toEqual([[500]]);
    expect(screen.getByText('Live')).toBeTruthy();
    expect(screen.getByText(viewerTexts.truncated)).toBeTruthy();
    await flush(LOG_VIEWER_REFRESH_MS);
    expect(s.tailServiceLogs).toHaveBeenCalledTimes(2);
    s.setVisible(false);
    await flush(3 * LOG_VIEWER_REFRESH_MS);
    expect(s.tailServiceLogs).toHaveBeenCalledTimes(2);
    s.setVisible(true);
    await flush(VISIBLE_AGAIN_MS - 1);
    expect(s.tailServiceLogs).toHaveBeenCalledTimes(2);
    await flush(1);
    expect(s.tailServiceLogs).toHaveBeenCalledTimes(3);
    await flush(LOG_VIEWER_REFRESH_MS);
    expect(s.tailServiceLogs).toHaveBeenCalledTimes(4);
    view.unmount();
    await flush(3 * LOG_VIEWER_REFRESH_MS);
    expect(s.tailServiceLogs).toHaveBeenCalledTimes(4);
  });

  test('an unreachable service leaves the app rows; filters count what they show; a row opens its raw line', async () => {
    const s = services(async () => {
      throw new Error('daemon not connected');
    });
    render(<LogViewerCard services={s} />);
    await flush();
    expect(screen.getByText('App only')).toBeTruthy();
    expect(screen.getByText(viewerTexts.unreachable)).toBeTruthy();
    expect(screen.getByTestId('log-count').textContent).toBe('1 / 1');
    fireEvent.change(screen.getByRole('combobox', { name: 'LEVEL' }), { target: { value: 'warn' } });
    expect(screen.getByText(viewerTexts.noMatch)).toBeTruthy();
    expect(screen.getByTestId('log-count').textContent).toBe('0 / 1');
    fireEvent.change(screen.getByRole('combobox', { name: 'LEVEL' }), { target: { value: 'trace' } });
    const line = screen.getByRole('button', { name: /app started/ });
    expect(within(line).getByText('INFO')).toBeTruthy();
    fireEvent.click(line);
    expect(line.getAttribute('aria-expanded')).toBe('true');
    expect(screen.getAllByText('app started')).toHaveLength(2);
  });
});
