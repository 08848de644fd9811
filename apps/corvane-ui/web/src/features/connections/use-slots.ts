// The active device's slots as the page shows them: one follower per device, asked again when
// the device comes back into the device list or the connection is made anew.
import { useEffect, useRef, useState } from 'react';
import type { Apis } from '../../app/daemon-seam';
import { documentVisibility, SlotFollower } from './slot-follower';
import type { Slot } from './slot-view';

/** The device's slots; null until the first answer, none when the first list fails. */
export function useSlots(apis: Apis, deviceId: string | null, devicePresent: boolean, connectEpoch: number): Slot[] | null {
  const [state, setState] = useState<{ deviceId: string | null; slots: Slot[] | null }>({ deviceId: null, slots: null });
  const follower = useRef<SlotFollower | null>(null);

  useEffect(() => {
    if (deviceId === null) return;
    const f = new SlotFollower({
      deviceId,
      list: (id) =>
        apis.slots.list(id).catch((error: unknown) => {
          // A keyboard whose slots cannot be read is shown as one without slots until a list succeeds.
          setState((current) => (current.deviceId === deviceId ? current : { deviceId, slots: [] }));
          throw error;
        }),
      subscribe: (id, onEvent) => apis.slots.subscribe(id, onEvent),
      onSlots: (slots) => setState({ deviceId, slots }),
      ...documentVisibility(),
    });
    follower.current = f;
    f.start();
    return () => {
      f.stop();
      follower.current = null;
      setState({ deviceId: null, slots: null });
    };
  }, [apis, deviceId]);

  // A device that reappears, or a new connection, may have changed its slots meanwhile.
  const wasPresent = useRef(devicePresent);
  useEffect(() => {
    if (devicePresent && !wasPresent.current) follower.current?.refresh();
    wasPresent.current = devicePresent;
  }, [devicePresent]);
  const firstEpoch = useRef(connectEpoch);
  useEffect(() => {
    if (connectEpoch !== firstEpoch.current) follower.current?.refresh();
  }, [connectEpoch]);

  return state.deviceId === deviceId ? state.slots : null;
}
