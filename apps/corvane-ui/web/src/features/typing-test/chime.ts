// The two-note chime that marks the end of a typing test. Without audio in the web view nothing
// plays.

type AudioContextMaker = () => AudioContext;

const NOTES: readonly { frequency: number; at: number }[] = [
  { frequency: 880, at: 0 },
  { frequency: 1318.5, at: 0.14 },
];
const HARMONICS: readonly { multiple: number; gain: number }[] = [
  { multiple: 1, gain: 1 },
  { multiple: 2, gain: 0.35 },
];
const ATTACK_S = 0.008;
const PEAK = 0.12;
const FLOOR = 0.0005;
const LENGTH_S = 0.9;
const CLOSE_AFTER_MS = 1140;

function defaultMaker(): AudioContextMaker | null {
  const w = typeof window === 'undefined' ? null : (window as unknown as { AudioContext?: new () => AudioContext; webkitAudioContext?: new () => AudioContext });
  const Ctor = w?.AudioContext ?? w?.webkitAudioContext;
  return Ctor ? () => new Ctor() : null;
}

export function playChime(
  makeContext: AudioContextMaker | null = defaultMaker(),
  later: (run: () => void, ms: number) => void = (run, ms) => void setTimeout(run, ms),
): void {
  if (!makeContext) return;
  let context: AudioContext;
  try {
    context = makeContext();
  } catch {
    return;
  }
  const start = context.currentTime;
  for (const note of NOTES) {
    for (const harmonic of HARMONICS) {
      const t = start + note.at;
      const oscillator = context.createOscillator();
      const envelope = context.createGain();
      oscillator.type = 'sine';
      oscillator.frequency.setValueAtTime(note.frequency * harmonic.multiple, t);
      envelope.gain.setValueAtTime(0, t);
      envelope.gain.linearRampToValueAtTime(PEAK * harmonic.gain, t + ATTACK_S);
      envelope.gain.exponentialRampToValueAtTime(FLOOR, t + LENGTH_S);
      oscillator.connect(envelope);
      envelope.connect(context.destination);
      oscillator.start(t);
      oscillator.stop(t + LENGTH_S);
    }
  }
  later(() => void context.close().catch(() => {}), CLOSE_AFTER_MS);
}
