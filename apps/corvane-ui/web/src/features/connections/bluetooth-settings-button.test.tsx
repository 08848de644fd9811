import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { canOpenBluetoothSettings, openBluetoothSettings } from '../../app/host-openers';
import { BluetoothSettingsButton, OPEN_SETTINGS_FAILED } from './bluetooth-settings-button';

vi.mock('../../app/host-openers', () => ({ canOpenBluetoothSettings: vi.fn(), openBluetoothSettings: vi.fn() }));

afterEach(cleanup);

describe('Bluetooth settings button', () => {
  it('is not offered where the platform has no settings page to open', () => {
    vi.mocked(canOpenBluetoothSettings).mockReturnValue(false);
    const { container } = render(<BluetoothSettingsButton />);
    expect(container.textContent).toBe('');
  });

  it('says beside itself when the host could not open the page, and clears that on the next try', async () => {
    vi.mocked(canOpenBluetoothSettings).mockReturnValue(true);
    vi.mocked(openBluetoothSettings).mockRejectedValueOnce('refusing to open non-settings URL: x').mockResolvedValueOnce(undefined);
    render(<BluetoothSettingsButton label="Open this computer’s Bluetooth settings" />);
    fireEvent.click(screen.getByRole('button', { name: 'Open this computer’s Bluetooth settings' }));
    expect((await screen.findByRole('alert')).textContent).toBe(OPEN_SETTINGS_FAILED);
    fireEvent.click(screen.getByRole('button'));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(openBluetoothSettings).toHaveBeenCalledTimes(2);
  });
});
