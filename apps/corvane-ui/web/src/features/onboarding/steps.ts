// The setup's step lists, its welcome sentence, its progress dots and the texts of the host-slot
// rows.

import { OS_PROFILES, osProfileLabel, slotKey } from '../devices/host-slots';

export type StepId = 'welcome' | 'keycaps' | 'slots' | 'accessibility' | 'verify' | 'focus' | 'done';

export function stepsForOs(os: string): StepId[] {
  return os === 'macos'
    ? ['welcome', 'keycaps', 'slots', 'accessibility', 'verify', 'focus', 'done']
    : ['welcome', 'keycaps', 'slots', 'verify', 'done'];
}

const WELCOME_PHRASES: Partial<Record<StepId, string>> = {
  keycaps: 'choose its keycaps',
  slots: 'tell it which computers it types into',
  accessibility: 'grant the keypress permission',
  focus: 'configure focused writing',
};

function joinPhrases(phrases: readonly string[]): string {
  if (phrases.length <= 1) return phrases.join('');
  if (phrases.length === 2) return `${phrases[0]} and ${phrases[1]}`;
  return `${phrases.slice(0, -1).join(', ')}, and ${phrases.at(-1)}`;
}

export function welcomeText(steps: readonly StepId[]): string {
  const phrases = steps.flatMap((s) => (WELCOME_PHRASES[s] ? [WELCOME_PHRASES[s]] : []));
  const length = phrases.length > 3 ? 'about two minutes' : 'about a minute';
  return `Setup takes ${length}: ${joinPhrases(phrases)}. Any step can be skipped and completed later.`;
}

export interface Progress {
  total: number;
  filled: boolean[];
  label: string;
}

/** Welcome and done are not counted; dot k is filled once the setup is past it. */
export function progress(stepCount: number, index: number): Progress {
  const total = stepCount - 2;
  const reached = Math.min(Math.max(index, 0), total);
  const filled = Array.from({ length: total }, (_, k) => k < reached);
  const label = index === 0 ? `${total} steps` : index > total ? 'Setup complete' : `Step ${index} of ${total}`;
  return { total, filled, label };
}

export const OS_CHOICES = OS_PROFILES;
export const osLabel = osProfileLabel;

export interface Slot {
  slot_index: number;
  state: string;
  host_name: string | null;
  os_profile: string;
}

export function slotName(slot: Slot): string {
  if (slot.host_name) return slot.host_name;
  return slot.slot_index === 0 ? 'This computer' : `Bluetooth slot ${slot.slot_index}`;
}

export function slotDetail(slot: Slot, hostOs: string): string {
  const key = slotKey(slot.slot_index).bottom;
  if (slot.slot_index === 0) {
    return `Wired · Function + ${key}${slot.os_profile === hostOs ? ` · ${osLabel(hostOs)} detected` : ''}`;
  }
  return `Bluetooth · Function + ${key}${slot.state === 'empty' ? ' · not paired yet' : ''}`;
}

export function slotGroupLabel(slot: Slot): string {
  return `OS for ${slot.slot_index === 0 ? 'USB' : `slot ${slot.slot_index}`}`;
}

/** The members the setup relies on; rows the service sends in another shape are left out. */
export function slotsOf(answer: unknown): Slot[] {
  const list = (answer as { slots?: unknown } | null)?.slots;
  if (!Array.isArray(list)) return [];
  return list.flatMap((raw): Slot[] => {
    const s = raw as Record<string, unknown> | null;
    if (!s || typeof s['slot_index'] !== 'number') return [];
    return [
      {
        slot_index: s['slot_index'],
        state: typeof s['state'] === 'string' ? s['state'] : '',
        host_name: typeof s['host_name'] === 'string' ? s['host_name'] : null,
        os_profile: typeof s['os_profile'] === 'string' ? s['os_profile'] : 'unset',
      },
    ];
  });
}
