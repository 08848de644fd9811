import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { daemonValue } from '../../app/daemon-fixture';
import { DaemonContext, type DaemonValue, type DeviceRecord } from '../../app/daemon-seam';
import { OnboardingWizard } from './onboarding-wizard';
import { wizardServices, type WizardServices } from './services';
import { progress, slotDetail, slotGroupLabel, slotName, stepsForOs, welcomeText, type Slot } from './steps';

describe('step lists', () => {
  it.each([
    ['linux', 'Setup takes about a minute: choose its keycaps and tell it which computers it types into. Any step can be skipped and completed later.', '3 steps'],
    ['windows', 'Setup takes about a minute: choose its keycaps and tell it which computers it types into. Any step can be skipped and completed later.', '3 steps'],
    ['macos', 'Setup takes about two minutes: choose its keycaps, tell it which computers it types into, grant the keypress permission, and configure focused writing. Any step can be skipped and completed later.', '5 steps'],
  ])('on %s the welcome reads as given and the dots say %j', (os, text, label) => {
    expect(welcomeText(stepsForOs(os))).toBe(text);
    expect(progress(stepsForOs(os).length, 0).label).toBe(label);
  });

  it.each([
    [5, 1, 'Step 1 of 3', [true, false, false]],
    [5, 2, 'Step 2 of 3', [true, true, false]],
    [5, 3, 'Step 3 of 3', [true, true, true]],
    [5, 4, 'Setup complete', [true, true, true]],
    [7, 6, 'Setup complete', [true, true, true, true, true]],
  ])('%i steps at %i: %j', (count, index, label, filled) => {
    expect(progress(count, index)).toEqual({ total: count - 2, label, filled });
  });
});

describe('slot rows', () => {
  const slot = (slot_index: number, state: string, host_name: string | null, os_profile: string): Slot => ({ slot_index, state, host_name, os_profile });

  it.each([
    [slot(0, 'paired', null, 'linux'), 'This computer', 'Wired · Function + ` · Linux detected', 'OS for USB'],
    [slot(0, 'paired', 'desk', 'macos'), 'desk', 'Wired · Function + `', 'OS for USB'],
    [slot(1, 'empty', null, 'unset'), 'Bluetooth slot 1', 'Bluetooth · Function + 1 · not paired yet', 'OS for slot 1'],
    [slot(3, 'paired', 'iPad', 'ios'), 'iPad', 'Bluetooth · Function + 3', 'OS for slot 3'],
  ])('%j reads %j, %j, %j', (s, name, detail, group) => {
    expect([slotName(s), slotDetail(s, 'linux'), slotGroupLabel(s)]).toEqual([name, detail, group]);
  });
});

function view(devices: DeviceRecord[]): DaemonValue {
  return daemonValue({ devices, devicesLoaded: true, activeDeviceId: devices[0]?.device_id ?? null, tallowmereKnown: true });
}

const tallowmere: DeviceRecord = { device_id: 't1', family: 'tallowmere' };

function scripted() {
  let press: ((event: unknown) => void) | null = null;
  const released = vi.fn(async () => {});
  const services: WizardServices = {
    ...wizardServices(daemonValue().apis),
    listSlots: vi.fn(async () => ({
      slots: [
        { slot_index: 0, state: 'paired', host_name: null, os_profile: 'linux' },
        { slot_index: 1, state: 'empty', host_name: null, os_profile: 'unset' },
      ],
    })),
    setSlotProfile: vi.fn(async () => Promise.reject(new Error('busy'))),
    subscribeKeyswitch: vi.fn(async (_id: string, onEvent: (event: unknown) => void) => {
      press = onEvent;
      return released;
    }),
  };
  return { services, released, press: () => press?.({ key: 3 }) };
}

function mount(services: WizardServices, devices: DeviceRecord[] = [tallowmere], os = 'linux') {
  const onDone = vi.fn();
  const tree = (d: DeviceRecord[]) => (
    <DaemonContext.Provider value={view(d)}>
      <OnboardingWizard os={os} onDone={onDone} services={services} />
    </DaemonContext.Provider>
  );
  const result = render(tree(devices));
  return { onDone, rerender: (d: DeviceRecord[]) => result.rerender(tree(d)) };
}

const click = (name: string) => act(async () => fireEvent.click(screen.getByRole('button', { name })));

afterEach(cleanup);

describe('onboarding wizard', () => {
  it('walks the Linux steps: Continue waits for a keycap profile and the skip link moves on', async () => {
    const s = scripted();
    mount(s.services);
    expect(screen.getByRole('img').getAttribute('aria-label')).toBe('3 steps');
    expect(screen.queryByRole('button', { name: '← Back' })).toBeNull();
    await click('Get started');
    expect(screen.getByText('STEP 1 — KEYCAPS')).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByRole('heading', { name: 'Which keycaps are installed?' }));
    const continueButton = () => screen.getByRole('button', { name: 'Continue' }) as HTMLButtonElement;
    expect(continueButton().disabled).toBe(true);
    await act(async () => fireEvent.click(screen.getAllByRole('radio')[1]!));
    expect(continueButton().disabled).toBe(false);
    await click('← Back');
    await click('Get started');
    await click('Skip for now →');
    expect(screen.getByText('STEP 2 — HOSTS')).toBeTruthy();
    expect(screen.getByText('Wired · Function + ` · Linux detected')).toBeTruthy();
    expect(screen.getByText('Corvane detected Linux for this computer.', { exact: false })).toBeTruthy();
  });

  it('shows an OS choice at once and reads the list again when the service refuses it', async () => {
    const s = scripted();
    mount(s.services);
    await click('Get started');
    await click('Skip for now →');
    await act(async () => fireEvent.click(screen.getByTestId('slot-0-os-macos')));
    expect(s.services.setSlotProfile).toHaveBeenCalledWith('t1', 0, 'macos');
    expect(s.services.listSlots).toHaveBeenCalledTimes(2);
    expect(screen.getByTestId('slot-0-os-linux').getAttribute('aria-checked')).toBe('true');
    expect((screen.getByTestId('slot-1-os-linux') as HTMLButtonElement).disabled).toBe(true);
  });

  it.each([
    ['the skip link', async () => click('Skip for now →')],
    ['Back', async () => click('← Back')],
    ['Skip setup', async () => click('Skip setup')],
  ])('releases the key-switch subscription when the check is left by %s', async (_name, leave) => {
    const s = scripted();
    const { onDone } = mount(s.services);
    await click('Get started');
    await click('Skip for now →');
    await click('Skip for now →');
    expect(screen.getByText('Press any key on your Tallowmere.')).toBeTruthy();
    await leave();
    if (_name === 'Skip setup') {
      expect(onDone).toHaveBeenCalledTimes(1);
      // the gate shows the pages in its place
      cleanup();
    }
    expect(s.released).toHaveBeenCalledTimes(1);
  });

  it('releases the subscription at the first press and when the device detaches', async () => {
    const s = scripted();
    const { rerender } = mount(s.services);
    await click('Get started');
    await click('Skip for now →');
    await click('Skip for now →');
    await act(async () => s.press());
    expect(screen.getByText('Corvane sees your Tallowmere.')).toBeTruthy();
    expect(screen.getByRole('status').textContent).toBe('Keypress received');
    expect(screen.queryByRole('button', { name: 'Skip for now →' })).toBeNull();
    expect(s.released).toHaveBeenCalledTimes(1);
    await click('← Back');
    await click('Skip for now →');
    rerender([]);
    await act(async () => {});
    expect(s.released).toHaveBeenCalledTimes(2);
    expect(screen.getByText('No Tallowmere is connected yet, so there’s nothing to check. Corvane detects a device when it connects.')).toBeTruthy();
    await click('Continue');
    expect(screen.getByText('The Tallowmere is set up. Plug it back in to use its keymap, focus and firmware controls.')).toBeTruthy();
    expect(screen.getByRole('img').getAttribute('aria-label')).toBe('Setup complete');
  });

  it('finishes with "Go to Corvane", showing the DND card with a device', async () => {
    const s = scripted();
    const { onDone } = mount(s.services);
    await click('Get started');
    await click('Skip for now →');
    await click('Skip for now →');
    await act(async () => s.press());
    await click('Continue');
    expect(screen.getByTestId('onboarding-try-dnd').textContent).toContain('Press the DND key on the Tallowmere to start a focus session.');
    await click('Go to Corvane');
    expect(onDone).toHaveBeenCalledTimes(1);
  });
});
