// What the writer-action views ask of the service, and the live values they follow.
import { useEffect, useState } from 'react';
import { isObject, readKeymapDocument } from '../keymap/document';
import type { Catalog, CatalogEntry } from './catalog';
import { isCapturable, readFocusedApp, type FocusedApp } from './focused-app';
import type { Keystroke } from './keystroke';

export interface WriterApis {
  catalog: {
    list(): Promise<unknown>;
    getApp(bundleId: string): Promise<unknown>;
    set(bundleId: string, overrides: Record<string, Keystroke>, unbound?: string[], hidden?: boolean): Promise<unknown>;
  };
  apps: { list(): Promise<unknown> };
  documents: {
    getActive(): Promise<unknown>;
    subscribeActive(handler: (event: unknown) => void): Promise<() => unknown>;
  };
  keymap: {
    get(deviceId: string): Promise<unknown>;
    subscribe(deviceId: string, handler: (event: unknown) => void): Promise<() => unknown>;
  };
}

function isEntry(v: unknown): v is CatalogEntry {
  return isObject(v) && typeof v['bundle_id'] === 'string' && isObject(v['actions']);
}

/** An entry as the pages use it: missing lists and maps read as empty. */
export function readEntry(v: unknown): CatalogEntry | null {
  if (!isEntry(v)) return null;
  return {
    ...v,
    name: typeof v.name === 'string' ? v.name : v.bundle_id,
    group: typeof v.group === 'string' ? v.group : 'default',
    platforms: Array.isArray(v.platforms) ? v.platforms : [],
    overridden: isObject(v.overridden) ? (v.overridden as Record<string, boolean>) : {},
    unbound: Array.isArray(v.unbound) ? v.unbound.filter((u): u is string => typeof u === 'string') : [],
    hidden: v.hidden === true,
  };
}

export function readCatalog(v: unknown): Catalog | null {
  if (!isObject(v)) return null;
  const defaults = readEntry(v['default']);
  if (defaults === null) return null;
  const apps = Array.isArray(v['apps']) ? v['apps'].map(readEntry).filter((e): e is CatalogEntry => e !== null) : [];
  return { os: typeof v['os'] === 'string' ? v['os'] : '', default: defaults, apps };
}

export function answeredEntry(answer: unknown): CatalogEntry | null {
  return readEntry(isObject(answer) ? answer['entry'] : undefined);
}

/** The application in front, and the latest one that could get its own mapping. */
export function useFocusedApp(apis: WriterApis): { focused: FocusedApp | null; captured: FocusedApp | null } {
  const [state, setState] = useState<{ focused: FocusedApp | null; captured: FocusedApp | null }>({ focused: null, captured: null });
  useEffect(() => {
    let alive = true;
    let stop: (() => unknown) | null = null;
    const take = (value: unknown) => {
      if (!alive) return;
      const app = readFocusedApp(value);
      setState((s) => ({ focused: app, captured: isCapturable(app) ? app : s.captured }));
    };
    apis.documents.getActive().then(take, () => {});
    apis.documents.subscribeActive(take).then(
      (s) => (alive ? (stop = s) : void s()),
      () => {},
    );
    return () => {
      alive = false;
      void stop?.();
    };
  }, [apis]);
  return state;
}

/** The device's keymap document, followed live; null without a device or before it answers. */
export function useFollowedKeymap(apis: WriterApis, deviceId: string | null): unknown {
  const [doc, setDoc] = useState<unknown>(null);
  useEffect(() => {
    setDoc(null);
    if (deviceId === null) return;
    let alive = true;
    let stop: (() => unknown) | null = null;
    apis.keymap.get(deviceId).then(
      (d) => alive && setDoc(readKeymapDocument(d)),
      () => {},
    );
    apis.keymap
      .subscribe(deviceId, (event) => {
        if (alive && isObject(event) && event['device_id'] === deviceId) setDoc(readKeymapDocument(event['keymap']));
      })
      .then(
        (s) => (alive ? (stop = s) : void s()),
        () => {},
      );
    return () => {
      alive = false;
      void stop?.();
    };
  }, [apis, deviceId]);
  return doc;
}
