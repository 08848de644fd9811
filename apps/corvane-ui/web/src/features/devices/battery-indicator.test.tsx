import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { BatteryIndicator, batteryLabel } from './battery-indicator';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('battery indicator', () => {
  test.each([
    [null, false, 'Battery level unknown'],
    [100, true, '100% · Charged'],
    [64, true, '64% · Charging'],
    [64, false, '64%'],
  ])('%s %% charging %s reads %s', (percent, charging, text) => {
    expect(batteryLabel(percent, charging)).toBe(text);
  });

  test('"Charging" stays 90 s after the device stops reporting it, checked every 5 s', () => {
    const { rerender } = render(<BatteryIndicator percent={64} charging />);
    expect(screen.getByRole('img').getAttribute('aria-label')).toBe('Battery 64% · Charging');
    rerender(<BatteryIndicator percent={64} charging={false} />);
    act(() => vi.advanceTimersByTime(85_000));
    expect(screen.getByRole('img').getAttribute('aria-label')).toBe('Battery 64% · Charging');
    act(() => vi.advanceTimersByTime(5000));
    expect(screen.getByRole('img').getAttribute('aria-label')).toBe('Battery 64%');
  });

  test('without a percent it shows a dash and says so', () => {
    render(<BatteryIndicator percent={null} charging={false} />);
    expect(screen.getByRole('img').getAttribute('aria-label')).toBe('Battery level unknown');
    expect(screen.getByRole('img').textContent).toBe('—');
  });
});
