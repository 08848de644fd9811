// The active device's limits ("device.limits"), for the macro and developer pages. None without
// a device, while the answer is out, or when the call fails.
import { useEffect, useState } from 'react';
import { useDaemon } from '../../app/daemon-seam';

export interface DeviceLimits {
  macro_max_steps?: number;
  [limit: string]: unknown;
}

export function limitsOf(answer: unknown): DeviceLimits | null {
  const limits = answer !== null && typeof answer === 'object' ? (answer as { limits?: unknown }).limits : undefined;
  return limits !== null && typeof limits === 'object' && !Array.isArray(limits) ? (limits as DeviceLimits) : null;
}

export function useDeviceLimits(): DeviceLimits | null {
  const { activeDeviceId: deviceId, connectEpoch, apis } = useDaemon();
  const [answer, setAnswer] = useState<{ deviceId: string; limits: DeviceLimits | null } | null>(null);
  useEffect(() => {
    if (deviceId === null) return;
    let current = true;
    apis.devices.limits(deviceId).then(
      (a) => current && setAnswer({ deviceId, limits: limitsOf(a) }),
      () => current && setAnswer({ deviceId, limits: null }),
    );
    return () => {
      current = false;
    };
  }, [apis, deviceId, connectEpoch]);
  // An answer for the device shown before is not this device's.
  return deviceId !== null && answer?.deviceId === deviceId ? answer.limits : null;
}
