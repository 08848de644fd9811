import { describe, expect, it } from 'vitest';
import { buildGate } from './build-gates';
import { CommandGates, makeInvokeCommand } from './adapters';

describe('build gates', () => {
  it.each([
    ['true', () => Promise.resolve(true), true],
    ['the text "true"', () => Promise.resolve('true'), false],
    ['1', () => Promise.resolve(1), false],
    ['{ enabled: true }', () => Promise.resolve({ enabled: true }), false],
    ['null', () => Promise.resolve(null), false],
    ['a failure', () => Promise.reject(new Error('command factory_mode_enabled is not available')), false],
  ])('answering %s opens the gate: %s', async (_, answer, opens) => {
    const gates = new CommandGates();
    let asked = 0;
    const gate = buildGate(() => {
      asked++;
      return answer();
    }, gates.enableFactoryCommands);
    expect(await gate()).toBe(opens);
    expect(await gate()).toBe(opens);
    expect(asked).toBe(1);
    expect(gates.factoryOpen).toBe(opens);
    expect(gates.powerOpen).toBe(false);
  });

  it('keeps factory methods from the service until the gate opened', async () => {
    const gates = new CommandGates();
    const sent: string[] = [];
    const invoke = makeInvokeCommand(
      { call: async (method: string) => sent.push(method), onNotification: () => () => {}, onReconnect: () => () => {} },
      gates,
    );
    await expect(invoke('ipc_factory_probe_list')).rejects.toThrow('factory command "ipc_factory_probe_list" is unavailable in this build');
    await buildGate(() => Promise.resolve(true), gates.enableFactoryCommands)();
    await invoke('ipc_factory_probe_list');
    expect(sent).toEqual(['factory.probe.list']);
  });
});
