// One read for the active device: none until it answers, none again when the device changes, and
// an answer that comes after the device changed (or the page left) is dropped.
import { useEffect, useState } from 'react';

export function useDeviceAnswer<T>(deviceId: string | null, read: ((deviceId: string) => Promise<T>) | null, epoch = 0): [T | null, (value: T | null) => void] {
  const [state, setState] = useState<{ of: string | null; value: T | null }>({ of: null, value: null });
  useEffect(() => {
    if (deviceId === null || read === null) return;
    let live = true;
    read(deviceId).then(
      (value) => live && setState({ of: deviceId, value }),
      () => live && setState({ of: deviceId, value: null }),
    );
    return () => {
      live = false;
    };
    // The read is named by the device and the connection; a new function each render is the same read.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [deviceId, epoch]);
  const value = state.of === deviceId ? state.value : null;
  return [value, (v: T | null) => setState({ of: deviceId, value: v })];
}
