import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { KeymapVersionConflictError } from '../../daemon/apis';
import { ToastProvider } from '../../kit/toast/toast-provider';
import { DeviceMacroEditor } from './device-macro-editor';
import { CONFLICT_TEXT, MacrosView, type MacrosApis } from './macros-view';

afterEach(cleanup);

const DEVICE = 'dev-1';

function fakeService(macros: unknown[], overrides: Partial<MacrosApis['keymap']> = {}) {
  let doc: Record<string, unknown> = { version: 3, device_id: DEVICE, layers: [{ index: 0, name: 'base', bindings: [] }], macros, extra: 'kept' };
  const writes: { doc: Record<string, unknown>; expected: unknown }[] = [];
  const runs: string[] = [];
  const apis: MacrosApis = {
    keymap: {
      get: vi.fn(async () => structuredClone(doc)),
      set: vi.fn(async (_: string, next: unknown, expected: number | null) => {
        writes.push({ doc: next as Record<string, unknown>, expected });
        doc = { ...(next as Record<string, unknown>), version: (doc['version'] as number) + 1 };
        return structuredClone(doc);
      }),
      subscribe: vi.fn(async () => () => {}),
      ...overrides,
    },
    macros: { run: vi.fn(async (_: string, id: string) => void runs.push(id)) },
    apps: { list: vi.fn(async () => ({ apps: [{ id: 'org.gnome.TextEditor.desktop', name: 'Text Editor' }] })) },
  };
  return { apis, writes, runs };
}

function Page({ apis, initial, now }: { apis: MacrosApis; initial?: string; now?: () => number }) {
  const [selected, setSelected] = useState<string | undefined>(initial);
  return (
    <ToastProvider>
      <MacrosView deviceId={DEVICE} apis={apis} stepLimit={4} selectedId={selected} onSelect={setSelected} now={now} />
    </ToastProvider>
  );
}

const key = (keycode: string) => ({ keycode, modifiers: [], delay_ms: 10 });
const listed = () => within(screen.getByRole('list', { name: 'Macros' })).queryAllByRole('button', { name: /^(?!Delete)/ }).map((b) => b.textContent);

describe('macros view', () => {
  it('lists macros by id, selects the first, and searches by id', async () => {
    const { apis } = fakeService([{ id: 'zeta', steps: [key('z')] }, { id: 'alpha', steps: [key('a'), key('b')] }]);
    render(<Page apis={apis} />);
    await screen.findByRole('heading', { name: 'MACRO · ZETA' });
    expect(listed()).toEqual(['alpha2 steps · A …', 'zeta1 step · Z']);
    fireEvent.change(screen.getByPlaceholderText('Search macros…'), { target: { value: ' ZZ ' } });
    expect(screen.getByText('No macros match “ ZZ ”.')).toBeTruthy();
  });

  it('creates from a typed name, with a suffix when the id is taken, keeping the rest of the document', async () => {
    const { apis, writes } = fakeService([{ id: 'scene-break', steps: [] }]);
    render(<Page apis={apis} />);
    await screen.findByRole('heading', { name: 'MACRO · SCENE-BREAK' });
    fireEvent.click(screen.getByRole('button', { name: '+ New macro' }));
    const name = screen.getByPlaceholderText('Macro name…');
    expect((screen.getByRole('button', { name: 'Create' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(name, { target: { value: 'Scene break!' } });
    fireEvent.keyDown(name, { key: 'Enter' });
    await screen.findByRole('heading', { name: 'MACRO · SCENE-BREAK-2' });
    expect(writes).toEqual([
      {
        expected: 3,
        doc: { version: 3, device_id: DEVICE, layers: [{ index: 0, name: 'base', bindings: [] }], extra: 'kept', macros: [{ id: 'scene-break', steps: [] }, { id: 'scene-break-2', steps: [] }] },
      },
    ]);
  });

  it('tests only what is saved, and shows a failed test as text', async () => {
    const { apis, runs } = fakeService([{ id: 'm', steps: [key('a')] }]);
    render(<Page apis={apis} />);
    await screen.findByRole('heading', { name: 'MACRO · M' });
    fireEvent.click(screen.getByRole('button', { name: 'Test now' }));
    await waitFor(() => expect(runs).toEqual(['m']));
    fireEvent.click(screen.getByRole('button', { name: 'Add step' }));
    expect((screen.getByRole('button', { name: 'Save to test' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Remove step 2' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByRole('button', { name: 'Test now' });
    vi.mocked(apis.macros.run).mockRejectedValueOnce(new Error('macro run busy'));
    fireEvent.click(screen.getByRole('button', { name: 'Test now' }));
    expect((await screen.findByRole('alert')).textContent).toBe('macro run busy');
  });

  it('records keys anywhere in the window with their pauses, until Escape', async () => {
    let now = 0;
    const { apis, writes } = fakeService([{ id: 'm', steps: [] }]);
    render(<Page apis={apis} now={() => now} />);
    await screen.findByRole('heading', { name: 'MACRO · M' });
    fireEvent.click(screen.getByRole('button', { name: 'Record keystrokes' }));
    const press = (k: string, extra = {}) => act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: k, cancelable: true, ...extra })));
    press('a');
    now = 3500;
    press('Shift', { shiftKey: true });
    press('B', { shiftKey: true });
    press('Escape');
    expect(screen.getByRole('button', { name: 'Record keystrokes' })).toBeTruthy();
    press('c');
    expect(screen.getByTestId('fit-note').textContent).toBe('Runs on the keyboard. No Corvane required (2/4 device steps).');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(writes).toHaveLength(1));
    expect((writes[0]!.doc['macros'] as unknown[])[0]).toEqual({
      id: 'm',
      steps: [
        { keycode: 'a', modifiers: [], delay_ms: 0 },
        { keycode: 'b', modifiers: ['shift'], delay_ms: 2000 },
      ],
      chain: [
        { action: { kind: 'keycode', key: 'a', modifiers: [] }, delay_ms: 0 },
        { action: { kind: 'keycode', key: 'b', modifiers: ['shift'] }, delay_ms: 2000 },
      ],
    });
  });

  it('deletes after confirming and selects the macro now in its place', async () => {
    const { apis, writes } = fakeService([{ id: 'a', steps: [] }, { id: 'b', steps: [] }, { id: 'c', steps: [] }]);
    render(<Page apis={apis} initial="b" />);
    await screen.findByRole('heading', { name: 'MACRO · B' });
    fireEvent.click(screen.getByRole('button', { name: 'Delete b' }));
    expect(screen.getByText('“b” will be erased from the device, and any key bound to it will stop doing anything. This can’t be undone.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Delete macro' }));
    await screen.findByRole('heading', { name: 'MACRO · C' });
    expect(writes[0]!.doc['macros']).toEqual([{ id: 'a', steps: [] }, { id: 'c', steps: [] }]);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.getByText('Select a macro to edit it.')).toBeTruthy();
  });

  it('shows the service’s document and the conflict text when the write was stale', async () => {
    const theirs = { version: 9, device_id: DEVICE, layers: [], macros: [{ id: 'from-elsewhere', steps: [] }] };
    const { apis } = fakeService([], { set: vi.fn(async () => Promise.reject(new KeymapVersionConflictError(theirs))) });
    render(<Page apis={apis} />);
    await screen.findByText('No macros yet — create one to get started.');
    fireEvent.click(screen.getByRole('button', { name: 'Add example macros' }));
    await screen.findByText(CONFLICT_TEXT);
    expect(listed()).toEqual(['from-elsewhereEmpty']);
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByText(CONFLICT_TEXT)).toBeNull();
  });

  it('offers Retry after a failed load', async () => {
    const { apis } = fakeService([{ id: 'm', steps: [] }]);
    vi.mocked(apis.keymap.get).mockRejectedValueOnce(new Error('busy'));
    render(<Page apis={apis} />);
    await screen.findByText('Couldn’t load macros from this Tallowmere');
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await screen.findByRole('heading', { name: 'MACRO · M' });
  });
});

describe('device-macro editor', () => {
  it('records keys as device steps, warns over the limit and saves the steps', () => {
    let n = 0;
    const saved: unknown[] = [];
    render(<DeviceMacroEditor limit={1} onCancel={() => {}} onSave={(m) => saved.push(m)} newId={(p) => `${p}${++n}`} />);
    expect(screen.getByText(/^No steps yet\. Click/).textContent).toBe('No steps yet. Click Record to capture keystrokes or Add step to build the sequence by hand.');
    fireEvent.click(screen.getByRole('button', { name: 'Record' }));
    const area = screen.getByText('Recording — press any key…');
    fireEvent.keyDown(area, { key: 'Control', ctrlKey: true });
    fireEvent.keyDown(area, { key: 'ArrowUp', ctrlKey: true, metaKey: true });
    fireEvent.keyDown(area, { key: 'Enter' });
    expect(screen.getByText(/^Macros over 1 steps/).textContent).toBe(
      'Macros over 1 steps can’t be stored on the keyboard. This macro runs through Corvane and only while Corvane is open. Trim to 1 steps to run standalone.',
    );
    fireEvent.change(screen.getAllByRole('spinbutton')[1]!, { target: { value: 'x' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(saved).toEqual([
      {
        id: 'macro-1',
        steps: [
          { keycode: 'arrow-up', modifiers: ['ctrl', 'meta'], delay_ms: 10 },
          { keycode: 'enter', modifiers: [], delay_ms: 0 },
        ],
      },
    ]);
    expect(screen.getAllByText(/^ctrl\+meta\+arrow-up$|^enter$/).map((e) => e.textContent)).toEqual(['ctrl+meta+arrow-up', 'enter']);
  });
});
