import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { BenchTools, type BenchApi } from './bench-tools';
import { CommandBuilder } from './command-builder';
import { DebugPanel } from './debug-panel';
import type { Frame } from './frames';
import type { Endpoint } from './schema';

afterEach(cleanup);

const frame = (over: Partial<Frame>): Frame => ({ timestamp_ms: Date.UTC(2026, 0, 1, 12, 0, 0, 5), direction: 'out', address: 'primary', endpoint: 'set_led', payload_json: { a: 1 }, hex: '02', ...over });

function panel(options: { pick?: (name: string) => Promise<string | null>; write?: (path: string, text: string) => Promise<unknown> } = {}) {
  let push: (f: unknown) => void = () => {};
  const stop = vi.fn();
  const writeNdjson = vi.fn(options.write ?? (async () => null));
  const pickSavePath = vi.fn(options.pick ?? (async () => '/tmp/out.ndjson'));
  render(
    <DebugPanel
      api={{ writeNdjson }}
      subscribe={(listener) => {
        push = listener;
        return stop;
      }}
      pickSavePath={pickSavePath}
    />,
  );
  return { push: (f: unknown) => act(() => push(f)), stop, writeNdjson, pickSavePath };
}

const count = () => screen.getByTestId('debug-frame-count').textContent;
const exportButton = () => screen.getByRole('button', { name: 'Export visible as .ndjson' });

describe('the frame stream panel', () => {
  it('lists frames in tap order, filters by a frame’s trace and exports exactly what is visible', async () => {
    const p = panel();
    expect(exportButton()).toHaveProperty('disabled', true);
    const t1 = 'aa'.repeat(16);
    const t2 = 'bb'.repeat(16);
    await p.push(frame({ tap_order: 1, trace: t1 }));
    await p.push(frame({ tap_order: 3, trace: t2, direction: 'in' }));
    await p.push(frame({ tap_order: 2, trace: t1, direction: 'in', payload_json: '<b>not markup</b>' }));
    await p.push({ not: 'a frame' });
    await waitFor(() => expect(count()).toBe('3 of 3 frames'));
    expect(screen.getAllByTestId('debug-frame').map((row) => row.querySelector('.qm-debug-trace')!.textContent)).toEqual([t1, t1, t2]);
    // Device data is text, never markup.
    expect(screen.getByText('"<b>not markup</b>"').tagName).toBe('PRE');

    fireEvent.click(screen.getAllByRole('button', { name: `Show only frames of trace ${t1}` })[0]!);
    await waitFor(() => expect(count()).toBe('2 of 3 frames'));
    expect(screen.getByLabelText('Filter by trace id')).toHaveProperty('value', t1);
    fireEvent.click(exportButton());
    await waitFor(() => expect(p.writeNdjson).toHaveBeenCalled());
    expect(p.pickSavePath.mock.calls[0]![0]).toMatch(/^quillmoor-debug-frames-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.ndjson$/);
    const [path, text] = p.writeNdjson.mock.calls[0]!;
    expect(path).toBe('/tmp/out.ndjson');
    expect(text.split('\n').slice(0, -1).map((l: string) => JSON.parse(l).tap_order)).toEqual([1, 2]);

    fireEvent.click(screen.getByRole('button', { name: 'Show all traces' }));
    await waitFor(() => expect(count()).toBe('3 of 3 frames'));
    fireEvent.change(screen.getByLabelText('Filter by endpoint substring'), { target: { value: 'nothing' } });
    await waitFor(() => expect(screen.getByText('No frames match the current filter.')).toBeTruthy());
    expect(exportButton()).toHaveProperty('disabled', true);
  });

  type Pick = ((name: string) => Promise<string | null>) | undefined;
  type Write = ((path: string, text: string) => Promise<unknown>) | undefined;
  it.each<[string, Pick, Write, string | null]>([
    ['a cancelled dialog writes nothing', async () => null, undefined, null],
    ['a dialog failure', () => Promise.reject(new Error('no portal')), undefined, 'save dialog: no portal'],
    ['a write failure', undefined, () => Promise.reject('/x was not chosen in a save dialog'), 'write failed: /x was not chosen in a save dialog'],
  ])('%s', async (_, pick, write, shown) => {
    const p = panel({ ...(pick ? { pick } : {}), ...(write ? { write } : {}) });
    await p.push(frame({}));
    await waitFor(() => expect(count()).toBe('1 of 1 frame'));
    fireEvent.click(exportButton());
    await waitFor(() => expect(p.pickSavePath).toHaveBeenCalled());
    if (shown) expect(await screen.findByRole('alert')).toHaveProperty('textContent', shown);
    else {
      await act(async () => {});
      expect(p.writeNdjson).not.toHaveBeenCalled();
      expect(screen.queryByRole('alert')).toBeNull();
    }
  });

  it('drops frames while paused and stops its subscription when it goes', async () => {
    const p = panel();
    fireEvent.click(screen.getByRole('button', { name: 'Pause' }));
    await p.push(frame({}));
    await act(async () => new Promise((r) => setTimeout(r, 40)));
    expect(count()).toBe('0 of 0 frames');
    expect(screen.getByRole('button', { name: 'Resume' }).getAttribute('aria-pressed')).toBe('true');
    cleanup();
    expect(p.stop).toHaveBeenCalledOnce();
  });
});

const endpoints: Endpoint[] = [
  {
    mcu: 'primary',
    name: 'write_label',
    id: 3,
    request_schema: {
      kind: 'struct',
      name: 'WriteLabel',
      fields: [
        { name: 'slot', schema: { kind: 'integer', signed: false, bits: 64 } },
        { name: 'note', schema: { kind: 'option', inner: { kind: 'str' } } },
        { name: 'keys', schema: { kind: 'seq', inner: { kind: 'integer', signed: false, bits: 8 } } },
      ],
    },
  },
  { mcu: 'motor', name: 'status', id: 17, request_schema: { kind: 'unit' } },
];

describe('the command builder', () => {
  it('builds the request from the schema, sends it to the first Tallowmere and keeps it as a recipe', async () => {
    const store = new Map<string, string>();
    const storage = { getItem: (k: string) => store.get(k) ?? null, setItem: (k: string, v: string) => void store.set(k, v) };
    const invokeEndpoint = vi.fn(async () => ({ response_json: '{"ok":[1]}', duration_ms: 3, request_hex: '03', response_hex: '83' }));
    render(
      <CommandBuilder
        api={{ listEndpoints: async () => ({ endpoints }), invokeEndpoint }}
        listDevices={async () => [{ device_id: 'n1', family: 'nimbo' }, { device_id: 't1', family: 'tallowmere', display_name: 'Desk' }]}
        storage={storage}
      />,
    );
    expect(await screen.findByRole('heading', { name: 'Request — WriteLabel' })).toBeTruthy();
    await waitFor(() => expect(screen.getByLabelText('Device')).toHaveProperty('value', 't1'));
    const slot = screen.getByLabelText('request.slot');
    expect(slot.getAttribute('max')).toBe('9007199254740991');
    fireEvent.change(slot, { target: { value: '99999999999999999999' } });
    fireEvent.change(slot, { target: { value: '12.7' } });
    fireEvent.click(screen.getByLabelText('request.note set'));
    fireEvent.change(screen.getByLabelText('request.note'), { target: { value: 'hi' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add item' }));
    fireEvent.change(screen.getByLabelText('request.keys[0]'), { target: { value: '300' } });
    fireEvent.click(screen.getByRole('button', { name: 'Send' }));
    await screen.findByText('3 ms round trip');
    expect(invokeEndpoint).toHaveBeenCalledWith('t1', 'primary', 'write_label', '{"slot":12,"note":"hi","keys":[255]}');
    expect(within(screen.getByTestId('debug-answer')).getByText('0: 1')).toBeTruthy();
    expect(screen.getAllByTestId('debug-recipe')).toHaveLength(1);

    fireEvent.change(screen.getByLabelText('Endpoint'), { target: { value: 'motor/status' } });
    expect(screen.queryByTestId('debug-answer')).toBeNull();
    expect(screen.getByText('No parameters.')).toBeTruthy();
    expect(screen.getByText('Successful invocations are saved here as replayable recipes (last 5 per endpoint, this machine only).')).toBeTruthy();
  });

  it('shows a failed endpoint list, and without a Tallowmere offers none and cannot send', async () => {
    render(<CommandBuilder api={{ listEndpoints: async () => Promise.reject(new Error('Developer Mode is off')), invokeEndpoint: vi.fn() }} listDevices={async () => []} storage={null} />);
    expect(await screen.findByText('endpoint list: Developer Mode is off')).toBeTruthy();
    expect(screen.getByRole('option', { name: 'no Tallowmere connected' })).toBeTruthy();
  });
});

describe('the bench tools', () => {
  const api = (over: Partial<BenchApi>): BenchApi => ({
    probeList: async () => ({ probes: [] }),
    targetIdentify: vi.fn(async () => ({ chip: 'x', coreCount: 1 })),
    verify: vi.fn(),
    shipState: vi.fn(),
    burn: vi.fn(),
    ...over,
  });

  it('lists a probe without a serial as "—" in the table and the pickers', async () => {
    const probes = [
      { identifier: 'CMSIS-DAP', vendorId: 0xc251, productId: 0xf001, serialNumber: null },
      { identifier: 'ST-Link', vendorId: 1155, productId: 0x3752, serialNumber: 'ABCDEF123456' },
    ];
    render(<BenchTools api={api({ probeList: async () => ({ probes }) })} ready={Promise.resolve()} chooseImage={async () => null} />);
    expect(await screen.findByText('0xC251')).toBeTruthy();
    expect(screen.getAllByRole('option', { name: 'CMSIS-DAP · —' }).length).toBeGreaterThan(0);
    expect(screen.getAllByRole('option', { name: 'ST-Link · …123456' }).length).toBeGreaterThan(0);
  });

  it('shows a refused probe listing, leaves the pickers out and identifies without a probe serial', async () => {
    const targetIdentify = vi.fn(async () => ({ chip: 'nRF52840_xxAA', coreCount: 1, cores: [] }));
    render(
      <BenchTools
        api={api({ probeList: async () => Promise.reject(new Error('factory command "ipc_factory_probe_list" is unavailable in this build')), targetIdentify })}
        ready={Promise.resolve()}
        chooseImage={async () => null}
      />,
    );
    expect(await screen.findByText('factory command "ipc_factory_probe_list" is unavailable in this build')).toBeTruthy();
    expect(screen.queryByLabelText(/^Probe/)).toBeNull();
    fireEvent.click(within(screen.getByTestId('identify-primary')).getByRole('button', { name: 'Identify' }));
    expect(await screen.findByText('✓ nRF52840_xxAA · 1 core')).toBeTruthy();
    expect(targetIdentify).toHaveBeenCalledWith('primary', null);
  });
});
