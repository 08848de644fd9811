// What a typing-speed view says about its reading: a short status and the dial's label.
import type { RateSnapshot } from './rate';

export interface TypingSpeedStatus {
  kind: 'no-device' | 'unsupported' | 'live';
  /** null while the session has no words and nobody types. */
  status: string | null;
  label: string;
}

export function typingSpeedStatus(
  device: unknown | null,
  supported: boolean,
  rate: Pick<RateSnapshot, 'typing' | 'sessionWords'>,
  wpm: number,
): TypingSpeedStatus {
  if (device === null || device === undefined) return { kind: 'no-device', status: 'No Tallowmere', label: 'No Tallowmere connected' };
  if (!supported) return { kind: 'unsupported', status: 'Needs newer firmware', label: 'Typing speed needs newer firmware' };
  const status = rate.typing ? 'Live' : rate.sessionWords > 0 ? 'Idle' : null;
  return { kind: 'live', status, label: `${wpm} words per minute` };
}
