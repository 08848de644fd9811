// Captures and sessions written as JSON in SI base units.
import type { Capture, CaptureChannel, ChannelStats, PowerSession, StreamPoint } from './power-types';

export const SI_UNITS = 'SI base units — power W, current A, voltage V, charge C, energy J, time s';

const W = (mw: number) => mw / 1000;
const C = (mah: number) => mah * 3.6;
const J = (mwh: number) => mwh * 3.6;
const S = (ms: number) => ms / 1000;
const V = (mv: number) => mv / 1000;

function safeName(name: string, fallback: string): string {
  const cleaned = name.replace(/[^A-Za-z0-9]+/g, '-').replace(/^-+|-+$/g, '');
  return cleaned || fallback;
}

export function captureFileName(capture: Pick<Capture, 'label' | 'captureId'>): string {
  const label = safeName(capture.label, 'capture');
  const id = capture.captureId.slice(0, 8);
  return `${safeName(id ? `${label}-${id}` : label, 'capture')}.json`;
}

export function sessionFileName(session: Pick<PowerSession, 'name'>): string {
  return `${safeName(session.name, 'session')}.json`;
}

function siStats(s: ChannelStats) {
  return {
    avgPowerW: W(s.avgPowerMw),
    minPowerW: W(s.minPowerMw),
    maxPowerW: W(s.maxPowerMw),
    stddevPowerW: W(s.stddevPowerMw),
    avgVoltageV: s.avgVoltageV,
    avgCurrentA: s.avgCurrentA,
    chargeC: C(s.chargeMah),
    energyJ: J(s.energyMwh),
    sampleCount: s.sampleCount,
    durationS: S(s.durationMs),
  };
}

function siPoint(p: StreamPoint) {
  return { tS: S(p.tMs), pMinW: W(p.pMinMw), pMaxW: W(p.pMaxMw), pMeanW: W(p.pMeanMw), vMeanV: p.vMeanV, iMeanA: p.iMeanA };
}

function siChannel(c: CaptureChannel) {
  return { serial: c.serial, role: c.role, jlsRef: c.jlsRef, stats: siStats(c.stats), envelope: c.envelope.map(siPoint) };
}

// batteryV takes batteryMv's place among the condition's fields.
function siConditions(conditions: Capture['conditions']): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(conditions)) {
    if (key === 'batteryMv') out.batteryV = value == null ? null : V(value as number);
    else out[key] = value;
  }
  if (!('batteryV' in out)) out.batteryV = null;
  return out;
}

function siCaptureBody(c: Capture) {
  return {
    schemaVersion: c.schemaVersion,
    captureId: c.captureId,
    sessionId: c.sessionId,
    label: c.label,
    dutSerial: c.dutSerial,
    startedAt: c.startedAt,
    endedAt: c.endedAt,
    durationS: S(c.durationMs),
    stoppedEarly: c.stoppedEarly ?? false,
    conditions: siConditions(c.conditions),
    workload: c.workload,
    channels: c.channels.map(siChannel),
    batteryLife: c.batteryLife
      ? { usableJ: J(c.batteryLife.usableMwh), avgPowerW: W(c.batteryLife.avgPowerMw), lifeS: c.batteryLife.lifeHours * 3600 }
      : null,
  };
}

export function siCapture(c: Capture) {
  return { units: SI_UNITS, ...siCaptureBody(c) };
}

export function siSession(s: PowerSession) {
  return {
    units: SI_UNITS,
    schemaVersion: s.schemaVersion,
    sessionId: s.sessionId,
    name: s.name,
    dutSerial: s.dutSerial,
    createdAt: s.createdAt,
    batteryInputs: s.batteryInputs
      ? { capacityC: C(s.batteryInputs.capacityMah), nominalV: s.batteryInputs.nominalV, deratingFraction: s.batteryInputs.deratingFraction }
      : null,
    captures: s.captures.map(siCaptureBody),
  };
}

export function exportText(value: unknown): string {
  return JSON.stringify(value, null, 2);
}
