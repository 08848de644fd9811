// The page hook over a settings store, and the wrappers for the settings groups pages share.
import { useCallback, useEffect, useSyncExternalStore } from 'react';
import {
  TELEMETRY_FALLBACK,
  TYPING_SPEED_FALLBACK,
  TYPING_TEST_FALLBACK,
  normalizeTelemetry,
  normalizeTypingSpeed,
  normalizeTypingTest,
  type TelemetrySettings,
  type TypingSpeedSettings,
  type TypingTestSettings,
} from '../../daemon/settings-values';
import { storeFor, type SettingsSource, type SettingsStatus } from './settings-store';

export interface SettingsHook<T> {
  value: T | null;
  status: SettingsStatus;
  retry: () => Promise<void>;
  update: (change: Partial<T>) => Promise<void>;
}

export function useSettings<T extends object>(
  source: SettingsSource<T>,
  fallback: T,
  normalise: (raw: unknown) => T,
): SettingsHook<T> {
  const store = storeFor(source, fallback, normalise);
  const view = useSyncExternalStore(
    (listener) => store.subscribe(listener),
    () => store.view(),
  );
  useEffect(() => {
    void store.load();
  }, [store]);
  const retry = useCallback(() => store.retry(), [store]);
  const update = useCallback((change: Partial<T>) => store.update(change), [store]);
  return { value: view.value, status: view.status, retry, update };
}

type Named<T> = Omit<SettingsHook<T>, 'value'> & { settings: T | null };

function named<T>({ value, ...rest }: SettingsHook<T>): Named<T> {
  return { settings: value, ...rest };
}

export function useTypingTestSettings(source: SettingsSource<TypingTestSettings>): Named<TypingTestSettings> {
  return named(useSettings(source, TYPING_TEST_FALLBACK, normalizeTypingTest));
}

export function useTypingSpeedSettings(source: SettingsSource<TypingSpeedSettings>): Named<TypingSpeedSettings> {
  return named(useSettings(source, TYPING_SPEED_FALLBACK, normalizeTypingSpeed));
}

export function useTelemetrySettings(source: SettingsSource<TelemetrySettings>): SettingsHook<TelemetrySettings> {
  return useSettings(source, TELEMETRY_FALLBACK, normalizeTelemetry);
}
