import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ToastProvider } from '../../kit/toast/toast-provider';
import { KeyComboCapture, type CaptureResult } from './capture-field';
import { ChainEditor, type ChainEditorProps } from './chain-editor';
import { launchPlaceholder, platformOfUserAgent } from './platform';
import type { ChainStep } from '../devices/adapt';

const step = (id: string, type: ChainStep['type'], value: unknown) => ({ id, type, value }) as ChainStep;

function Harness({ initial, onSteps, ...rest }: { initial: ChainStep[]; onSteps?(steps: ChainStep[]): void } & Partial<ChainEditorProps>) {
  const [steps, setSteps] = useState(initial);
  return (
    <ToastProvider>
      <ChainEditor
        {...rest}
        value={steps}
        onChange={(next) => {
          setSteps(next);
          onSteps?.(next);
        }}
      />
    </ToastProvider>
  );
}

const types = () => screen.getAllByRole('combobox', { name: /^Step \d+ type$/ }).map((s) => (s as HTMLSelectElement).value);
const rows = () => within(screen.getByRole('list', { name: 'Steps' })).queryAllByRole('listitem');
const optionTexts = (menu: HTMLElement) => [...menu.querySelectorAll('option')].map((o) => o.textContent);
const waits = () => screen.getAllByRole('spinbutton').map((s) => (s as HTMLInputElement).value);

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('chain editor', () => {
  it('restores a removed step at its index with Undo, which is gone after 4 s', () => {
    render(<Harness initial={[step('a', 'wait', 10), step('b', 'timer', 'reset'), step('c', 'disabled', null)]} />);
    fireEvent.click(screen.getByRole('button', { name: 'Remove step 2' }));
    expect(types()).toEqual(['wait', 'disabled']);
    expect(screen.getByText('Step removed')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
    expect(types()).toEqual(['wait', 'timer', 'disabled']);

    fireEvent.click(screen.getByRole('button', { name: 'Remove step 3' }));
    act(() => void vi.advanceTimersByTime(3999));
    expect(screen.queryByRole('button', { name: 'Undo' })).toBeTruthy();
    act(() => void vi.advanceTimersByTime(200));
    expect(screen.queryByRole('button', { name: 'Undo' })).toBeNull();
    expect(types()).toEqual(['wait', 'timer']);
  });

  it('puts a restored step at the end when the list became shorter', () => {
    render(<Harness initial={[step('a', 'wait', 10), step('b', 'wait', 20), step('c', 'wait', 30)]} />);
    fireEvent.click(screen.getByRole('button', { name: 'Remove step 3' }));
    fireEvent.click(screen.getByRole('button', { name: 'Remove step 1' }));
    // Toasts stand in the order they came.
    const [older] = screen.getAllByRole('button', { name: 'Undo' });
    fireEvent.click(older!);
    expect(waits()).toEqual(['20', '30']);
  });

  it('keeps the last step unless the list may be empty, and shows the limit note at the limit', () => {
    const { unmount } = render(<Harness initial={[]} maxSteps={2} limitNote="Two steps at most" />);
    expect(types()).toEqual(['keyCombo']);
    expect((screen.getByRole('button', { name: 'Remove step 1' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Add step' }));
    expect(screen.queryByRole('button', { name: 'Add step' })).toBeNull();
    expect(screen.getByText('Two steps at most')).toBeTruthy();
    unmount();
    render(<Harness initial={[step('a', 'wait', 10)]} allowEmpty />);
    fireEvent.click(screen.getByRole('button', { name: 'Remove step 1' }));
    expect(rows()).toEqual([]);
  });

  it('moves a step with the arrows on its handle, and not past either end', () => {
    render(<Harness initial={[step('a', 'wait', 10), step('b', 'timer', 'reset'), step('c', 'disabled', null)]} />);
    const handle = screen.getByRole('button', { name: 'Reorder step 1: use up and down arrows' });
    fireEvent.keyDown(handle, { key: 'ArrowUp' });
    expect(types()).toEqual(['wait', 'timer', 'disabled']);
    fireEvent.keyDown(handle, { key: 'ArrowDown' });
    expect(types()).toEqual(['timer', 'wait', 'disabled']);
    fireEvent.keyDown(screen.getByRole('button', { name: 'Reorder step 3: use up and down arrows' }), { key: 'ArrowUp' });
    expect(types()).toEqual(['timer', 'disabled', 'wait']);
  });

  it('moves a dragged step to the row it is dropped on, highlighting the row under the pointer', () => {
    render(<Harness initial={[step('a', 'wait', 10), step('b', 'timer', 'reset'), step('c', 'disabled', null)]} />);
    const before = rows();
    fireEvent.dragStart(screen.getByRole('button', { name: 'Reorder step 1: use up and down arrows' }));
    fireEvent.dragOver(before[2]!);
    expect(before.map((r) => r.hasAttribute('data-drop-target'))).toEqual([false, false, true]);
    fireEvent.drop(before[2]!);
    expect(types()).toEqual(['timer', 'disabled', 'wait']);
    expect(rows().some((r) => r.hasAttribute('data-drop-target'))).toBe(false);
  });

  it('clamps a typed wait and notes a stored one above the cap', () => {
    const seen: ChainStep[][] = [];
    render(<Harness initial={[step('a', 'wait', 90000), step('b', 'wait', 100)]} onSteps={(s) => seen.push(s)} />);
    expect(screen.getByText('Capped at 60,000 ms.')).toBeTruthy();
    const second = screen.getByRole('spinbutton', { name: 'Step 2 wait in milliseconds' });
    fireEvent.change(second, { target: { value: '70000' } });
    expect(waits()).toEqual(['60000', '60000']);
    expect(seen.at(-1)!.map((s) => s.value)).toEqual([90000, 60000]);
    fireEvent.change(second, { target: { value: 'abc' } });
    expect(seen.at(-1)![1]!.value).toBe(0);
  });

  it('offers the type menu in order, media only where supported, and resets the value to the type default', () => {
    const { unmount } = render(<Harness initial={[step('a', 'wait', 10)]} macroOptions={[{ value: 'm1', label: 'm1 · a' }]} />);
    const menu = screen.getByRole('combobox', { name: 'Step 1 type' });
    expect(optionTexts(menu)).toEqual([
      'Type a key combo', 'Writer action', 'Run a macro', 'Wait', '──────────', 'Switch layer', 'Focus / DND', 'Timer action', 'Wordometer action',
      '──────────', 'Launch app', 'Open URL', '──────────', 'Do nothing',
    ]);
    fireEvent.change(menu, { target: { value: 'macro' } });
    expect((screen.getByRole('combobox', { name: 'Step 1 macro' }) as HTMLSelectElement).value).toBe('m1');
    unmount();
    render(<Harness initial={[step('a', 'media', 'mute')]} />);
    expect(within(screen.getByRole('combobox', { name: 'Step 1 type' })).getAllByRole('option').map((o) => o.textContent)).toContain('Media key');
  });

  it('lists a missing macro first and says when there are none', () => {
    const { unmount } = render(<Harness initial={[step('a', 'macro', 'gone')]} macroOptions={[{ value: 'm1', label: 'm1 · a' }]} />);
    expect(within(screen.getByRole('combobox', { name: 'Step 1 macro' })).getAllByRole('option').map((o) => o.textContent)).toEqual(['gone · (missing macro)', 'm1 · a']);
    unmount();
    render(<Harness initial={[step('a', 'macro', '')]} />);
    expect(screen.getByText('No macros on this device. Create one on the Macros page.')).toBeTruthy();
  });

  it('switches the app menu to a text field for other apps and back', () => {
    const seen: ChainStep[][] = [];
    render(<Harness initial={[step('a', 'launchApp', '')]} appOptions={[{ value: 'gedit.desktop', label: 'Text Editor' }]} onSteps={(s) => seen.push(s)} />);
    const menu = screen.getByRole('combobox', { name: 'Step 1 app' });
    expect(within(menu).getAllByRole('option').map((o) => o.textContent)).toEqual(['Pick an app, or type its .desktop ID or path', 'Text Editor', 'Other (type a name)…']);
    fireEvent.change(menu, { target: { value: ' other' } });
    fireEvent.change(screen.getByRole('textbox', { name: 'Step 1 app' }), { target: { value: 'my-tool' } });
    expect(seen.at(-1)![0]!.value).toBe('my-tool');
    fireEvent.click(screen.getByRole('button', { name: 'Pick from list' }));
    expect(seen.at(-1)![0]!.value).toBe('');
    expect(screen.getByRole('combobox', { name: 'Step 1 app' })).toBeTruthy();
  });

  it('shows a captured combo and stores its key in the capture form', () => {
    const seen: ChainStep[][] = [];
    render(<Harness initial={[step('a', 'keyCombo', null)]} onSteps={(s) => seen.push(s)} />);
    const field = screen.getByRole('button', { name: /^Step 1 keystroke: / });
    expect(field.textContent).toBe('Click and press a key combo…');
    fireEvent.click(field);
    fireEvent.keyDown(field, { key: 'ArrowUp', shiftKey: true, metaKey: true });
    expect(seen.at(-1)![0]!.value).toEqual({ modifiers: ['meta', 'shift'], key: '↑' });
    expect(field.textContent).toBe('⌘⇧ ↑');
  });
});

describe('key-combo capture field', () => {
  it('arms on click, ignores a lone modifier, disarms on Tab, Escape or blur, and captures anything else', () => {
    const captured: CaptureResult[] = [];
    render(<KeyComboCapture display="⌃ S" filled onCapture={(r) => captured.push(r)} />);
    const field = screen.getByRole('button', { name: /^Keystroke: / });
    const arm = () => {
      fireEvent.click(field);
      expect(field.textContent).toBe('Press any key combo…');
    };
    arm();
    fireEvent.keyDown(field, { key: 'Shift', shiftKey: true });
    expect(field.textContent).toBe('Press any key combo…');
    fireEvent.keyDown(field, { key: 'Tab' });
    expect(field.textContent).toBe('⌃ S');
    arm();
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(field.textContent).toBe('⌃ S');
    arm();
    fireEvent.blur(field);
    fireEvent.keyDown(field, { key: 'q' });
    expect(captured).toEqual([]);
    arm();
    const event = new KeyboardEvent('keydown', { key: 'PageDown', ctrlKey: true, bubbles: true, cancelable: true });
    act(() => void field.dispatchEvent(event));
    expect(event.defaultPrevented).toBe(true);
    expect(captured).toEqual([{ meta: false, ctrl: true, alt: false, shift: false, key: 'PageDown', rawKey: 'PageDown' }]);
    expect(field.textContent).toBe('⌃ S');
  });
});

describe('platform from the user agent', () => {
  it.each([
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36', 'windows', 'Pick an app, or type its path'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15', 'macos', 'Pick an app, or type its bundle ID or path'],
    ['Mozilla/5.0 (X11; Ubuntu; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15', 'other', 'Pick an app, or type its .desktop ID or path'],
  ] as const)('%s', (ua, platform, placeholder) => {
    expect(platformOfUserAgent(ua)).toBe(platform);
    expect(launchPlaceholder(platform)).toBe(placeholder);
  });
});
