// The shapes the power operations answer and the page sends.
export type PowerRole = 'battery-rail' | 'usb-rail';

export interface Instrument {
  serial: string;
  model: string;
  role: PowerRole | null;
  open: boolean;
}

export interface StreamPoint {
  tMs: number;
  pMeanMw: number;
  pMinMw: number;
  pMaxMw: number;
  vMeanV: number;
  iMeanA: number;
}

export interface ChannelStats {
  sampleCount: number;
  avgPowerMw: number;
  minPowerMw: number;
  maxPowerMw: number;
  stddevPowerMw: number;
  avgVoltageV: number;
  avgCurrentA: number;
  chargeMah: number;
  energyMwh: number;
  durationMs: number;
}

export type RadioState = 'off' | 'on-idle' | 'connected';

export interface DeviceCondition {
  backlightPercent: number | null;
  keyLedsOn: boolean | null;
  drumLedsOn: boolean | null;
  radio: RadioState | null;
  wifi: RadioState | null;
  power: 'awake' | 'sleep' | null;
  firmwareVersion: string | null;
  batteryMv: number | null;
  note: string | null;
}

export interface Workload {
  kind: 'idle' | 'manual-typing' | 'fixture-typing';
  wpm: number | null;
  durationS: number | null;
  text: string | null;
}

export interface CaptureChannel {
  serial: string;
  role: PowerRole | null;
  jlsRef: string;
  stats: ChannelStats;
  envelope: StreamPoint[];
}

export interface BatteryLife {
  usableMwh: number;
  avgPowerMw: number;
  lifeHours: number;
}

export interface Capture {
  schemaVersion: number;
  captureId: string;
  sessionId: string;
  label: string;
  dutSerial: string | null;
  startedAt: string;
  endedAt: string;
  durationMs: number;
  stoppedEarly?: boolean;
  conditions: DeviceCondition;
  workload: Workload;
  channels: CaptureChannel[];
  batteryLife: BatteryLife | null;
}

export interface BatteryInputs {
  capacityMah: number;
  nominalV: number;
  deratingFraction: number;
}

export interface PowerSession {
  schemaVersion: number;
  sessionId: string;
  name: string;
  dutSerial: string | null;
  createdAt: string;
  batteryInputs: BatteryInputs | null;
  captures: Capture[];
}
