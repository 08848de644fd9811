import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { TimerSnapshot } from '../devices/drum-readouts';
import { TimerCard, TimerModeEditor } from './timer-card';
import { WordometerCard } from './wordometer-card';

afterEach(cleanup);

const snapshot = (over: Partial<TimerSnapshot> = {}): TimerSnapshot => ({
  running: false,
  mode: 'count-down',
  counts_down: true,
  total_seconds: 600,
  target_minutes: 10,
  work_minutes: 25,
  break_minutes: 0,
  countdown_minutes: 10,
  ...over,
});

const flush = () => act(async () => {});

describe('timer card', () => {
  test.each([
    ['start', 'Start', 'Couldn’t start the timer'],
    ['reset', 'Reset', 'Couldn’t reset the timer'],
  ])('a failed %s says so until the next action succeeds', async (_, button, text) => {
    const act_ = vi.fn().mockRejectedValueOnce(new Error('busy')).mockResolvedValue(snapshot());
    render(<TimerCard hasDevice timer={snapshot()} seconds={600} litColor={null} act={act_} configure={vi.fn()} adopt={() => {}} openBacklight={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: button }));
    await flush();
    expect(screen.getByRole('alert').textContent).toBe(text);
    fireEvent.click(screen.getByRole('button', { name: button }));
    await flush();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  test('shows the value, what it counts and the target', () => {
    render(<TimerCard hasDevice timer={snapshot()} seconds={3725} litColor={null} act={vi.fn()} configure={vi.fn()} adopt={() => {}} openBacklight={() => {}} />);
    const value = screen.getByTestId('timer-value');
    expect([value.textContent, value.style.fontSize]).toEqual(['1:02:05', '32px']);
    expect(screen.getByText('remaining')).toBeTruthy();
    expect(screen.getByText('of 10 min')).toBeTruthy();
    expect(screen.getByText('Counting down · paused')).toBeTruthy();
  });
});

describe('timer mode editor', () => {
  test('prefills the minutes above 0, refuses a blank used field and saves', async () => {
    const configure = vi.fn().mockResolvedValue(snapshot({ mode: 'pomodoro-work' }));
    const saved = vi.fn();
    render(<TimerModeEditor timer={snapshot({ mode: 'pomodoro-work' })} configure={configure} onSaved={saved} full />);
    expect((screen.getByLabelText('Work (min)') as HTMLInputElement).value).toBe('25');
    expect((screen.getByLabelText('Break (min)') as HTMLInputElement).value).toBe('');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(screen.getByRole('alert').textContent).toBe('Enter whole minutes (1–999).');
    expect(configure).not.toHaveBeenCalled();
    fireEvent.change(screen.getByLabelText('Break (min)'), { target: { value: '5' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(screen.getByRole('button', { name: 'Saving…' })).toBeTruthy();
    await flush();
    expect(configure).toHaveBeenCalledWith({ mode: 'pomodoro-work', work_minutes: 25, break_minutes: 5, countdown_minutes: 10 });
    expect(saved).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('status').textContent).toBe('Saved to the device.');
  });

  test('a failed save says so', async () => {
    render(<TimerModeEditor timer={snapshot({ mode: 'count-up' })} configure={vi.fn().mockRejectedValue(new Error('x'))} onSaved={() => {}} />);
    expect(screen.getByText('Count-up has no target — it counts from zero.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await flush();
    expect(screen.getByRole('alert').textContent).toBe('Couldn’t save the timer settings.');
  });
});

describe('wordometer card', () => {
  const wordo = { device_id: 't1', word_count: 5, target: 0, running: true };

  test('the reset dialog names the control in bold and sets the count to 0', async () => {
    const applySync = vi.fn();
    render(<WordometerCard hasDevice wordo={wordo} count={1234} litColor={null} toggle={vi.fn()} adopt={() => {}} applySync={applySync} openBacklight={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Reset' }));
    const text = await screen.findByTestId('wordo-reset-text');
    expect(text.textContent).toBe('The wordometer zeroes mechanically. Press the reset button left of the wordometer readout to roll the wheels to zero. Reset here sets Corvane’s count to 0 to match.');
    expect([...text.querySelectorAll('strong')].map((b) => b.textContent)).toEqual(['reset', 'left of the wordometer readout', ' Reset']);
    const dialog = screen.getByRole('dialog', { name: 'Reset the wordometer?' });
    fireEvent.click([...dialog.querySelectorAll('button')].find((b) => b.textContent === 'Reset')!);
    expect(applySync).toHaveBeenCalledWith(0);
  });

  test('a failed toggle says so; the count shows in the number format with its font size', async () => {
    render(<WordometerCard hasDevice wordo={wordo} count={12_345_678} litColor={null} toggle={vi.fn().mockRejectedValue(new Error('x'))} adopt={() => {}} applySync={() => {}} openBacklight={() => {}} />);
    const value = screen.getByTestId('wordo-value');
    expect([value.textContent, value.style.fontSize]).toEqual(['12,345,678', '30px']);
    fireEvent.click(screen.getByRole('button', { name: 'Stop' }));
    await flush();
    expect(screen.getByRole('alert').textContent).toBe('Couldn’t toggle the wordometer');
  });
});
