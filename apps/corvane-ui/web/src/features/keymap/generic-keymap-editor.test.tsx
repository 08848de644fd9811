import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { KeymapVersionConflictError } from '../../daemon/apis';
import { ToastProvider } from '../../kit/toast/toast-provider';
import { GenericKeymapEditor, type GenericEditorApis } from './generic-keymap-editor';

afterEach(cleanup);

const doc = {
  version: 3,
  layers: [
    { index: 0, name: 'base', bindings: [{ position: 'a', chain: { pre: [], primary: { kind: 'writer-action', id: 'writer.find' }, post: [] } }] },
    { index: 1, name: 'function', bindings: [] },
  ],
  macros: [],
};

function setUp(set: GenericEditorApis['keymap']['set']) {
  const apis: GenericEditorApis = { keymap: { get: vi.fn(async () => doc), subscribe: vi.fn(async () => () => {}), set: vi.fn(set) } };
  render(
    <ToastProvider>
      <GenericKeymapEditor apis={apis} deviceId="t1" stepLimit={32} />
    </ToastProvider>,
  );
  return apis;
}

describe('generic keymap editor', () => {
  it('shows the base layer’s binding on the function layer and saves a picked combo there with the read version', async () => {
    const apis = setUp(async (_id, written) => written);
    fireEvent.click(await screen.findByRole('tab', { name: 'function' }));
    const key = screen.getByTitle('A → writer.find (click to edit)');
    fireEvent.click(key);
    fireEvent.click(screen.getByRole('checkbox', { name: 'Shift' }));
    fireEvent.click(screen.getByRole('button', { name: 'Q' }));
    expect(screen.getByText('Will fire: shift+q')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(apis.keymap.set).toHaveBeenCalledTimes(1));
    const [, written, version] = vi.mocked(apis.keymap.set).mock.calls[0]!;
    expect(version).toBe(3);
    expect((written as typeof doc).layers[1]!.bindings).toEqual([{ position: 'a', chain: { pre: [], primary: { kind: 'keycode', key: 'q', modifiers: ['shift'] }, post: [] } }]);
  });

  it('shows the service’s document and the conflict text when another machine changed it', async () => {
    const theirs = { ...doc, version: 9, layers: [{ index: 0, name: 'theirs', bindings: [] }] };
    setUp(async () => {
      throw new KeymapVersionConflictError(theirs);
    });
    fireEvent.click(await screen.findByRole('button', { name: '+ Add layer' }));
    expect(await screen.findByText('Settings changed on another machine. Review and try again.')).toBeTruthy();
    expect(screen.getByRole('tab', { name: 'theirs' })).toBeTruthy();
  });
});
