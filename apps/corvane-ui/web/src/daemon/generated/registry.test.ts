import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import {
  modulePath,
  registryPath,
  renderRegistryModule,
} from '../../../../../../tools/registry/gen-registry.mjs';
import {
  boundMarginMs,
  effectiveTimeoutMs,
  isRegisteredMethod,
  methodAccess,
  methodBoundsMs,
} from './registry';

interface Entry {
  name: string;
  access: string;
  kind: string;
  unsubscribe?: string;
  bound_ms?: number;
}

const registryText = readFileSync(registryPath, 'utf8');
const registry = JSON.parse(registryText) as { _generated: string; margin_ms: number; methods: Entry[] };
const byName = new Map(registry.methods.map((m) => [m.name, m]));

function countBy<T>(items: T[], key: (item: T) => string): Record<string, number> {
  const counts: Record<string, number> = {};
  for (const item of items) counts[key(item)] = (counts[key(item)] ?? 0) + 1;
  return counts;
}

describe('generated page registry', () => {
  it('is what the generator writes from the registry today', () => {
    expect(readFileSync(modulePath, 'utf8')).toBe(renderRegistryModule(registryText));
  });

  it('carries every method, bound and the margin of the registry', () => {
    expect(Object.entries(methodAccess)).toEqual(registry.methods.map((m) => [m.name, m.access]));
    expect(Object.entries(methodBoundsMs)).toEqual(
      registry.methods.filter((m) => m.bound_ms !== undefined).map((m) => [m.name, m.bound_ms]),
    );
    expect(boundMarginMs).toBe(registry.margin_ms);
  });
});

describe('method registry', () => {
  it('has the top-level keys in their order and the 8000 ms margin', () => {
    expect(Object.keys(registry)).toEqual(['_generated', 'margin_ms', 'methods']);
    expect(registry.margin_ms).toBe(8000);
  });

  it('lists 224 unique methods in ascending byte order', () => {
    const names = registry.methods.map((m) => m.name);
    expect(names).toHaveLength(224);
    const bytes = names.map((n) => Buffer.from(n, 'utf8'));
    for (let i = 1; i < bytes.length; i++) {
      expect(Buffer.compare(bytes[i - 1]!, bytes[i]!), `${names[i - 1]} before ${names[i]}`).toBe(-1);
    }
  });

  it('keeps the members of each entry in order', () => {
    const order = ['name', 'access', 'kind', 'unsubscribe', 'bound_ms'];
    for (const m of registry.methods) {
      const keys = Object.keys(m);
      expect(keys, m.name).toEqual(order.filter((k) => keys.includes(k)));
      expect(m.unsubscribe !== undefined && m.bound_ms !== undefined, m.name).toBe(false);
    }
  });

  it('derives kinds from the name suffix', () => {
    for (const m of registry.methods) {
      const kind = m.name.endsWith('.subscribe')
        ? 'subscribe'
        : m.name.endsWith('.unsubscribe')
          ? 'unsubscribe'
          : 'call';
      expect(m.kind, m.name).toBe(kind);
    }
    expect(countBy(registry.methods, (m) => m.kind)).toEqual({ call: 169, subscribe: 28, unsubscribe: 27 });
  });

  it('pairs every subscription with its unsubscribe method, but one', () => {
    for (const m of registry.methods) {
      if (m.kind !== 'subscribe') {
        expect(m.unsubscribe, m.name).toBeUndefined();
        continue;
      }
      if (m.name === 'firmware.criticalUpdate.subscribe') {
        expect(m.unsubscribe).toBeUndefined();
        expect(byName.has('firmware.criticalUpdate.unsubscribe')).toBe(false);
        continue;
      }
      const partner = m.name.replace(/\.subscribe$/, '.unsubscribe');
      expect(m.unsubscribe, m.name).toBe(partner);
      expect(byName.get(partner)?.kind, partner).toBe('unsubscribe');
      const sameAccess = m.name === 'device.keyswitch.subscribe' ? 'public' : m.access;
      expect(byName.get(partner)?.access, partner).toBe(sameAccess);
    }
    expect(byName.get('device.keyswitch.subscribe')?.access).toBe('DeviceWrite');
  });

  it('has the access classes with their sizes', () => {
    expect(countBy(registry.methods, (m) => m.access)).toEqual({
      public: 102,
      DeviceWrite: 64,
      Account: 16,
      Factory: 18,
      FirmwareUpdate: 7,
      Developer: 6,
      AppSettings: 3,
      Documents: 3,
      ConnectedApps: 3,
      Diagnostics: 1,
      Lifecycle: 1,
    });
  });

  it('declares 40 bounds, none on subscriptions or the handshake', () => {
    const bounded = registry.methods.filter((m) => m.bound_ms !== undefined);
    expect(bounded).toHaveLength(40);
    for (const m of bounded) {
      expect(Number.isInteger(m.bound_ms) && m.bound_ms! > 0, m.name).toBe(true);
      expect(m.kind, m.name).toBe('call');
    }
    for (const name of ['system.handshake', 'system.version', 'system.prepareForLifecycle', 'timer.start']) {
      expect(byName.get(name)?.bound_ms, name).toBeUndefined();
    }
    expect(
      Object.fromEntries(
        ['device.drafts.list', 'device.drafts.put', 'keymap.get', 'firmware.update', 'sendrel.sync.resolve'].map(
          (n) => [n, byName.get(n)?.bound_ms],
        ),
      ),
    ).toEqual({
      'device.drafts.list': 367000,
      'device.drafts.put': 140150,
      'keymap.get': 145000,
      'firmware.update': 165000,
      'sendrel.sync.resolve': 5000,
    });
  });
});

describe('effectiveTimeoutMs', () => {
  it.each([
    ['timer.start', 10_000, 10_000],
    ['focus.toggleProfile', 10_000, 28_000],
    ['keymap.get', 10_000, 153_000],
    ['keymap.get', 200_000, 200_000],
    ['diagnostics.logs.tail', 5000, 18_000],
    ['no.such.method', 7000, 7000],
    ['constructor', 7000, 7000],
    ['__proto__', 7000, 7000],
  ])('%s asked for %i ms waits %i ms', (method, requested, expected) => {
    expect(effectiveTimeoutMs(method, requested)).toBe(expected);
  });
});

describe('isRegisteredMethod', () => {
  it.each([
    ['power.session.get', true],
    ['power.monitor.start', true],
    ['power.nope', false],
    ['toString', false],
    ['hasOwnProperty', false],
    ['', false],
  ])('%s is %s', (method, registered) => {
    expect(isRegisteredMethod(method)).toBe(registered);
  });
});
