// The drafts list and body reader of a device as the pages use them. The list loaders live for
// the page session, one per device and API layer, so the drafts page and the writing mirror share
// one; a body reader lives while a page shows its device.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { useDaemon, type Apis, type DeviceRecord } from '../../../app/daemon-seam';
import { DEVICE_CHANGED_TEXT, DraftBodyReader, PAGE_CLOSED_TEXT, type BodyReaderState } from './draft-body-reader';
import { DraftListLoader, readListPage, type DraftListState, type ListedDraft } from './draft-list-loader';
import { draftErrorText } from './draft-texts';

const loaders = new WeakMap<object, Map<string, DraftListLoader>>();

function loaderFor(apis: Apis, device: DeviceRecord): DraftListLoader {
  let byDevice = loaders.get(apis);
  if (!byDevice) loaders.set(apis, (byDevice = new Map()));
  let loader = byDevice.get(device.device_id);
  if (!loader) {
    const deviceId = device.device_id;
    loader = new DraftListLoader(
      async (offset, background) => readListPage(await apis.devices.draftsList(deviceId, { background, ...(offset !== undefined ? { offset } : {}) })),
      (error) => draftErrorText(error, device, 'read'),
    );
    byDevice.set(deviceId, loader);
  }
  return loader;
}

export const generationOf = (device: DeviceRecord): number | null =>
  typeof device['drafts_generation'] === 'number' ? device['drafts_generation'] : null;

export interface DraftList extends DraftListState {
  retry(): void;
}

/** The device's drafts list, loaded when `generation` moves while `enabled`. */
export function useDraftList(device: DeviceRecord, { generation, enabled, background }: { generation: number | null; enabled: boolean; background: boolean }): DraftList {
  const { apis } = useDaemon();
  const loader = useMemo(() => loaderFor(apis, device), [apis, device.device_id]); // eslint-disable-line react-hooks/exhaustive-deps
  const state = useSyncExternalStore(
    useCallback((l: () => void) => loader.subscribe(l), [loader]),
    () => loader.snapshot(),
  );
  useEffect(() => {
    if (enabled) loader.follow(generation, background);
  }, [loader, generation, enabled, background]);
  const retry = useCallback(() => loader.retry(background), [loader, background]);
  return { ...state, retry };
}

const NO_BODIES: BodyReaderState = { bodies: new Map(), unreadable: new Set(), reading: false };

/** The body reader of the shown device; it fails its waiting reads when the device or page goes. */
export function useBodyReader(device: DeviceRecord): { reader: DraftBodyReader | null; state: BodyReaderState } {
  const { apis } = useDaemon();
  const deviceId = device.device_id;
  const [reader, setReader] = useState<DraftBodyReader | null>(null);
  const leaving = useRef(false);
  useEffect(() => {
    leaving.current = false;
    return () => {
      leaving.current = true;
    };
  }, []);
  useEffect(() => {
    const made = new DraftBodyReader(async (slug, background) => {
      const answer = (await apis.devices.draftGet(deviceId, slug, { background })) as { draft?: { body?: unknown } } | null;
      const body = answer?.draft?.body;
      if (typeof body !== 'string') throw new Error('The device answered a draft without its text.');
      return body;
    });
    setReader(made);
    return () => made.close(leaving.current ? PAGE_CLOSED_TEXT : DEVICE_CHANGED_TEXT);
  }, [apis, deviceId]);
  const subscribe = useCallback((l: () => void) => (reader ? reader.subscribe(l) : () => {}), [reader]);
  const state = useSyncExternalStore(subscribe, () => reader?.snapshot() ?? NO_BODIES);
  return { reader, state };
}

/** A value that changes at most once per `ms`: the newest one is taken when the period ends. */
export function useThrottled<T>(value: T, ms: number): T {
  const [shown, setShown] = useState(value);
  const last = useRef(0);
  useEffect(() => {
    if (Object.is(value, shown)) return;
    const wait = Math.max(0, last.current + ms - Date.now());
    const timer = setTimeout(() => {
      last.current = Date.now();
      setShown(value);
    }, wait);
    return () => clearTimeout(timer);
  }, [value, shown, ms]);
  return shown;
}

export type { ListedDraft };
