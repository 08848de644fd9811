// Matrix mode for the HMI page: the unit's key switches, then its aux buttons, subscribed through the
// page's shared device streams. Arming is redone for another device, connection, transport or retry
// and undone when the page closes, so that no way off the page leaves the keyboard not typing.
import { useEffect, useRef, useState } from 'react';
import { sharedDeviceStream } from '../../daemon';
import { errorText } from '../../daemon/errors';
import type { SharedDeviceStreams } from '../../daemon/shared-device-stream';

export type DeviceStreams = Pick<SharedDeviceStreams, 'acquire'>;

export type Arming = { kind: 'idle' } | { kind: 'arming' } | { kind: 'armed' } | { kind: 'failed'; error: string };

export interface ArmingTarget {
  deviceId: string | null;
  /** Anything that, when it changes, calls for arming again: connection epoch, transport, retries. */
  generation: string;
  live: boolean;
}

export function useMatrixArming(
  { deviceId, generation, live }: ArmingTarget,
  onSwitch: (event: unknown) => void,
  onAux: (event: unknown) => void,
  streams: DeviceStreams = sharedDeviceStream,
): Arming {
  const [arming, setArming] = useState<Arming>({ kind: 'idle' });
  const handlers = useRef({ onSwitch, onAux });
  handlers.current = { onSwitch, onAux };

  useEffect(() => {
    if (deviceId === null || !live) {
      setArming({ kind: 'idle' });
      return;
    }
    let open = true;
    const releases: (() => void)[] = [];
    const releaseAll = () => releases.splice(0).forEach((release) => release());
    const fail = (failure: { error: unknown }) => {
      releaseAll();
      setArming({ kind: 'failed', error: errorText(failure.error) });
    };
    setArming({ kind: 'arming' });
    releases.push(
      streams.acquire(
        'device.keyswitch',
        deviceId,
        (event) => open && handlers.current.onSwitch(event),
        (failure) => {
          if (!open) return;
          if (failure) return fail(failure);
          releases.push(
            streams.acquire(
              'device.auxButton',
              deviceId,
              (event) => open && handlers.current.onAux(event),
              (auxFailure) => {
                if (!open) return;
                if (auxFailure) fail(auxFailure);
                else setArming({ kind: 'armed' });
              },
            ),
          );
        },
      ),
    );
    return () => {
      open = false;
      releaseAll();
    };
  }, [deviceId, generation, live, streams]);

  return arming;
}

export const notArmedText = (error: string) => `✕ NOT armed — keys will type to this computer. ${error}`;
