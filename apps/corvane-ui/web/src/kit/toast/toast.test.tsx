import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useEffect } from 'react';
import { enqueue, errorToastText, type ToastEntry } from './toast-rules';
import { errorToast, infoToast, ToastProvider, useToast, warningToast, type ToastApi } from './toast-provider';

const entry = (id: string): ToastEntry => ({ id, text: id, status: 'info', duration: undefined, closable: false, action: undefined });

describe('toast queue', () => {
  it('puts the newest first and drops whatever falls beyond three', () => {
    let q: ToastEntry[] = [];
    for (const id of ['a', 'b', 'c']) q = enqueue(q, entry(id));
    expect(q.map((t) => t.id)).toEqual(['c', 'b', 'a']);
    q = enqueue(q, entry('d'));
    expect(q.map((t) => t.id)).toEqual(['d', 'c', 'b']);
  });
});

describe('error toast text', () => {
  it.each([
    ['Error: disk full', 'Save failed: disk full.'],
    [new Error('Error: disk full'), 'Save failed: disk full.'],
    ['TypeError: Error: nope!', 'Save failed: nope!'],
    ['RpcError: the service said no', 'Save failed: the service said no.'],
    [{ message: 'is it there?' }, 'Save failed: is it there?'],
    ['still waiting…', 'Save failed: still waiting…'],
    ['  padded  ', 'Save failed: padded.'],
    ['already done.', 'Save failed: already done.'],
    ['', 'Save failed.'],
    [new Error(''), 'Save failed.'],
    [undefined, 'Save failed.'],
    [42, 'Save failed.'],
    ['Error:', 'Save failed.'],
    ['failed with Error: inside', 'Save failed: failed with Error: inside.'],
  ])('%j reads %j', (error, text) => {
    expect(errorToastText('Save failed', error)).toBe(text);
  });
});

function Grab({ onApi }: { onApi(api: ToastApi): void }) {
  const api = useToast();
  useEffect(() => {
    onApi(api);
  }, [api, onApi]);
  return null;
}

function renderProvider() {
  let api: ToastApi | null = null;
  render(
    <ToastProvider>
      <Grab onApi={(a) => (api = a)} />
    </ToastProvider>,
  );
  return () => api!;
}

const shownTexts = () => screen.queryAllByTestId('toast').filter((t) => t.getAttribute('data-state') !== 'closed').map((t) => t.textContent);

describe('toast provider', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('closes an error toast after the reading time and an info toast after the brief time', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const api = renderProvider();
    act(() => {
      errorToast(api(), 'Save failed', new Error('Error: disk full'));
      infoToast(api(), 'Saved');
    });
    expect(shownTexts()).toEqual(['Saved', 'Save failed: disk full.']);
    act(() => void vi.advanceTimersByTime(3999));
    expect(shownTexts()).toEqual(['Saved', 'Save failed: disk full.']);
    act(() => void vi.advanceTimersByTime(2));
    expect(shownTexts()).toEqual(['Save failed: disk full.']);
    act(() => void vi.advanceTimersByTime(7998 - 4001));
    expect(shownTexts()).toEqual(['Save failed: disk full.']);
    act(() => void vi.advanceTimersByTime(2));
    expect(shownTexts()).toEqual([]);
  });

  it('logs the error with its prefix before showing it', () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const api = renderProvider();
    const error = new Error('boom');
    act(() => void errorToast(api(), 'Could not save', error));
    expect(log).toHaveBeenCalledWith('[toast] Could not save:', error);
  });

  it('shows at most three, newest first, and keeps toasts without a duration', () => {
    const api = renderProvider();
    act(() => {
      for (const text of ['one', 'two', 'three', 'four']) api().enqueueToast(text);
    });
    expect(shownTexts()).toEqual(['four', 'three', 'two']);
    act(() => void vi.advanceTimersByTime(60_000));
    expect(shownTexts()).toEqual(['four', 'three', 'two']);
  });

  it('closes from its close button and from its action, which runs once', () => {
    const api = renderProvider();
    const undo = vi.fn();
    act(() => {
      api().enqueueToast('Draft deleted', { action: { label: 'Undo', onClick: undo } });
      api().enqueueToast('Copied', { closable: true });
    });
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    act(() => void vi.advanceTimersByTime(200));
    expect(shownTexts()).toEqual(['Draft deletedUndo']);
    fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
    act(() => void vi.advanceTimersByTime(200));
    expect(undo).toHaveBeenCalledTimes(1);
    expect(shownTexts()).toEqual([]);
  });

  it('closes every toast at once', () => {
    const api = renderProvider();
    act(() => {
      for (const text of ['one', 'two']) api().enqueueToast(text);
    });
    act(() => api().closeAll());
    act(() => void vi.advanceTimersByTime(200));
    expect(screen.queryAllByTestId('toast')).toEqual([]);
  });

  it('closes a toast enqueued in the same handler just before closing all, and keeps one enqueued after', () => {
    const api = renderProvider();
    act(() => {
      api().enqueueToast('shown');
    });
    act(() => {
      api().enqueueToast('just queued');
      api().closeAll();
      api().enqueueToast('after');
    });
    act(() => void vi.advanceTimersByTime(200));
    expect(screen.queryAllByTestId('toast').map((t) => t.textContent)).toEqual(['after']);
  });

  it('announces an error toast assertively and every other toast politely', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const api = renderProvider();
    act(() => {
      errorToast(api(), 'Save failed', 'disk full');
      infoToast(api(), 'Saved');
      warningToast(api(), 'Battery low');
    });
    act(() => void vi.advanceTimersByTime(100));
    const announced = Array.from(document.querySelectorAll('[role="status"][aria-live]'))
      .filter((el) => el.getAttribute('aria-live') !== 'off')
      .map((el) => [el.getAttribute('aria-live'), el.textContent]);
    expect(announced).toEqual([
      ['polite', 'Notification Battery low'],
      ['polite', 'Notification Saved'],
      ['assertive', 'Notification Save failed: disk full.'],
    ]);
  });

  it('moves focus to its list on F8, and names the list after that key', () => {
    const api = renderProvider();
    act(() => void api().enqueueToast('Saved'));
    const region = screen.getByRole('region', { name: 'Notifications (F8)' });
    fireEvent.keyDown(document, { key: 'F8', code: 'F8' });
    expect(region.contains(document.activeElement)).toBe(true);
  });
});

describe('useToast without a provider', () => {
  it('warns once and does nothing', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    let api: ToastApi | null = null;
    render(
      <>
        <Grab onApi={(a) => (api = a)} />
        <Grab onApi={() => {}} />
      </>,
    );
    expect(api!.enqueueToast('nothing')).toBe('');
    expect(warn.mock.calls).toEqual([
      [
        'useToast() was called outside <ToastProvider>. Toasts will be no-ops; wrap your app layout in <ToastProvider> to enable them.',
      ],
    ]);
    cleanup();
    warn.mockRestore();
  });
});
