// Devices the service sees but cannot talk to until their firmware is updated, by the kind the
// service reports.
export interface OutdatedDevice {
  family: string;
  name: string;
  status: string;
  text: string;
}

export const outdatedDevices: Readonly<Record<string, OutdatedDevice>> = {
  nimbo: {
    family: 'nimbo',
    name: 'Nimbo',
    status: 'Needs firmware 2.0',
    text: 'This Nimbo needs firmware 2.0 to connect to Corvane. Update it over Wi-Fi: hold its power button to open the menu, then choose Firmware Update.',
  },
  hearthdeck: {
    family: 'marrowin',
    name: 'Smart Hearthdeck or Marrowin',
    status: 'Older firmware',
    text: 'This Smart Hearthdeck or Marrowin is on firmware Corvane can’t connect to. Corvane connects from firmware 4.0, on the models that get it. To look for an update, hold its power button to open Settings, then choose Firmware Update.',
  },
};

/** The entry of a reported kind; names the service invents (even "constructor") have none. */
export function outdatedDevice(kind: string): OutdatedDevice | null {
  return Object.hasOwn(outdatedDevices, kind) ? outdatedDevices[kind]! : null;
}
