// The device's raw aux-control events (knob, drum buttons) for as long as the view is shown and
// the device stays the same; events after that are dropped.
import { useEffect, useRef } from 'react';
import { sharedDeviceStream } from '../../daemon';

export function useAuxEvents(deviceId: string | null, onEvent: (event: Record<string, unknown>) => void): void {
  const handler = useRef(onEvent);
  handler.current = onEvent;
  useEffect(() => {
    if (deviceId === null) return;
    let live = true;
    const release = sharedDeviceStream.acquire('device.auxButton', deviceId, (event) => {
      if (live && event !== null && typeof event === 'object') handler.current(event as Record<string, unknown>);
    });
    return () => {
      live = false;
      release();
    };
  }, [deviceId]);
}
