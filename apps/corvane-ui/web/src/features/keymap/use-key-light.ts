// The selected key lit on the keyboard while it is edited. Only one key is lit at a time: lighting
// another turns the previous one off, and leaving the page turns the last one off. The light is a
// courtesy, so a failed call changes nothing on the page.
import { useCallback, useEffect, useRef } from 'react';
import { LIGHT_OFF, lightPositionOf, type KeyLight } from './keymap-page-model';

export interface KeyLightApis {
  devices: { ledSet(deviceId: string, row: number, col: number, h: number, s: number, v: number): Promise<unknown> };
}

export function useKeyLight(apis: KeyLightApis, deviceId: string | null) {
  const lit = useRef<{ deviceId: string; keyId: string; light: KeyLight } | null>(null);

  const send = useCallback(
    (device: string, keyId: string, light: KeyLight) => {
      const at = lightPositionOf(keyId);
      if (at) void apis.devices.ledSet(device, at.row, at.col, light.h, light.s, light.v).catch(() => {});
    },
    [apis],
  );

  const off = useCallback(() => {
    const was = lit.current;
    lit.current = null;
    if (was) send(was.deviceId, was.keyId, LIGHT_OFF);
  }, [send]);

  /** Lights the key in a colour; a different key lit before goes dark first. */
  const light = useCallback(
    (keyId: string, colour: KeyLight) => {
      if (deviceId === null) return;
      const was = lit.current;
      if (was && was.deviceId === deviceId && was.keyId === keyId && was.light === colour) return;
      if (was && (was.deviceId !== deviceId || was.keyId !== keyId)) off();
      lit.current = { deviceId, keyId, light: colour };
      send(deviceId, keyId, colour);
    },
    [deviceId, off, send],
  );

  useEffect(() => off, [deviceId, off]);
  return { light, off };
}
