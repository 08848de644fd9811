// The device configuration of one writing device: read when it may have changed, written one
// field at a time with the device's refusals told apart from failures.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useDaemon } from '../../app/daemon-seam';
import { errorMessage } from '../../kit';
import { configRefused } from './device-live-texts';

export type DeviceConfig = Record<string, unknown>;

export interface ApplyHandlers {
  refused?: (reason: string | null, config: DeviceConfig) => void;
  failed?: (error: unknown) => void;
}

export interface DeviceConfigApi {
  config: DeviceConfig | null;
  error: string | null;
  saving: boolean;
  apply(field: string, value: string, handlers?: ApplyHandlers): Promise<void>;
}

function configOf(answer: unknown): DeviceConfig | null {
  const config = (answer as { config?: unknown } | null)?.config;
  return config && typeof config === 'object' && !Array.isArray(config) ? (config as DeviceConfig) : null;
}

export function useDeviceConfig(
  deviceId: string,
  { signedIn, configGeneration, enabled }: { signedIn: boolean | null; configGeneration: number | null; enabled: boolean },
): DeviceConfigApi {
  const { apis } = useDaemon();
  const [config, setConfig] = useState<DeviceConfig | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const readSeq = useRef(0);
  const lastRead = useRef<{ deviceId: string; generation: number | null; signedIn: boolean | null } | null>(null);

  useEffect(() => {
    if (!enabled) return;
    const last = lastRead.current;
    const due =
      last === null ||
      last.deviceId !== deviceId ||
      (configGeneration !== null && configGeneration !== last.generation) ||
      (configGeneration === null && signedIn === true && last.signedIn !== true);
    lastRead.current = { deviceId, generation: configGeneration, signedIn };
    if (!due) return;
    const seq = ++readSeq.current;
    apis.devices.deviceConfigGet(deviceId).then(
      (answer: unknown) => {
        if (seq !== readSeq.current) return;
        setConfig(configOf(answer));
        setError(null);
      },
      (e: unknown) => {
        if (seq === readSeq.current) setError(errorMessage(e));
      },
    );
  }, [apis, deviceId, configGeneration, signedIn, enabled]);

  useEffect(() => () => void readSeq.current++, []);

  const apply = useCallback(
    async (field: string, value: string, handlers: ApplyHandlers = {}) => {
      setSaving(true);
      try {
        const answer = await apis.devices.deviceConfigSet(deviceId, field, value);
        const next = configOf(answer);
        if (next) {
          readSeq.current++; // an older read must not replace what the write answered
          setConfig(next);
          if (configRefused(next, field, value)) {
            handlers.refused?.(typeof next['refusal'] === 'string' ? next['refusal'] : null, next);
          }
        }
      } catch (e) {
        if (handlers.failed) handlers.failed(e);
        else setError(errorMessage(e));
      } finally {
        setSaving(false);
      }
    },
    [apis, deviceId],
  );

  return { config, error, saving, apply };
}
