// The TIMER card and its mode editor (compact on the card, full on other pages).
import { useEffect, useState } from 'react';
import { Button, InputField } from '../../kit';
import { formatSessionTime } from '../devices/session-time';
import type { TimerSnapshot } from '../devices/drum-readouts';
import { checkTimerSettings, timerGroupOf, timerStatus, timerValueFontPx, type MinutesDraft, type TimerGroup, type TimerSettings } from './overview-rules';

const GROUPS: readonly { group: TimerGroup; label: string }[] = [
  { group: 'pomodoro-work', label: 'Interval' },
  { group: 'count-down', label: 'Count down' },
  { group: 'count-up', label: 'Count up' },
];

const minutesText = (n: number | undefined) => (typeof n === 'number' && n > 0 ? String(n) : '');

export interface TimerModeEditorProps {
  timer: TimerSnapshot | null;
  configure(settings: TimerSettings): Promise<TimerSnapshot>;
  onSaved(timer: TimerSnapshot): void;
  full?: boolean;
}

export function TimerModeEditor({ timer, configure, onSaved, full = false }: TimerModeEditorProps) {
  const [group, setGroup] = useState<TimerGroup>(timerGroupOf(timer?.mode));
  const [draft, setDraft] = useState<MinutesDraft>({
    work: minutesText(timer?.work_minutes),
    break: minutesText(timer?.break_minutes),
    countdown: minutesText(timer?.countdown_minutes),
  });
  const [note, setNote] = useState<{ text: string; error: boolean } | null>(null);
  const [saving, setSaving] = useState(false);
  const field = (name: keyof MinutesDraft, label: string) => (
    <InputField label={label} inputMode="numeric" value={draft[name]} onChange={(e) => setDraft({ ...draft, [name]: e.target.value })} />
  );
  const save = async () => {
    const checked = checkTimerSettings(group, draft);
    if ('error' in checked) {
      setNote({ text: checked.error, error: true });
      return;
    }
    setSaving(true);
    setNote(null);
    try {
      onSaved(await configure(checked));
      setNote({ text: 'Saved to the device.', error: false });
    } catch {
      setNote({ text: 'Couldn’t save the timer settings.', error: true });
    } finally {
      setSaving(false);
    }
  };
  return (
    <div className="ov-mode-editor" data-full={full ? 'true' : 'false'}>
      {full && <p className="ov-note">The mode and interval lengths the timer drum uses. Saved on the device. Start, pause, and reset are on the Overview timer card and the device button.</p>}
      <div className="ov-segments" role="radiogroup" aria-label="Timer mode">
        {GROUPS.map((g) => (
          <button key={g.group} type="button" role="radio" aria-checked={group === g.group} className="ov-segment" onClick={() => setGroup(g.group)}>
            {g.label}
          </button>
        ))}
      </div>
      <div className="ov-mode-fields">
        {group === 'pomodoro-work' && (
          <>
            {field('work', 'Work (min)')}
            {field('break', 'Break (min)')}
          </>
        )}
        {group === 'count-down' && field('countdown', 'Countdown (min)')}
        {group === 'count-up' && <p className="ov-note">Count-up has no target — it counts from zero.</p>}
      </div>
      <div className="ov-row">
        <Button variant="outlined" disabled={saving} onClick={() => void save()}>
          {saving ? 'Saving…' : 'Save'}
        </Button>
        {note && (
          <span className={note.error ? 'ov-error' : 'ov-ok'} role={note.error ? 'alert' : 'status'}>
            {note.text}
          </span>
        )}
      </div>
    </div>
  );
}

export interface TimerCardProps {
  hasDevice: boolean;
  timer: TimerSnapshot | null;
  seconds: number | null;
  litColor: string | null;
  act(action: 'start' | 'pause' | 'reset'): Promise<TimerSnapshot>;
  configure(settings: TimerSettings): Promise<TimerSnapshot>;
  adopt(timer: TimerSnapshot): void;
  openBacklight(): void;
}

const FAILED = { start: 'Couldn’t start the timer', pause: 'Couldn’t pause the timer', reset: 'Couldn’t reset the timer' } as const;

export function TimerCard({ hasDevice, timer, seconds, litColor, act, configure, adopt, openBacklight }: TimerCardProps) {
  const [failure, setFailure] = useState<string | null>(null);
  const [editing, setEditing] = useState(false);
  const running = timer?.running ?? false;
  useEffect(() => setFailure(null), [running]);
  const run = async (action: 'start' | 'pause' | 'reset') => {
    try {
      adopt(await act(action));
      setFailure(null);
    } catch {
      setFailure(FAILED[action]);
    }
  };
  const value = formatSessionTime(seconds);
  const countsDown = timer?.counts_down ?? false;
  return (
    <section className="ov-card" aria-labelledby="ov-timer-title" style={litColor ? { borderColor: litColor } : undefined} data-lit={litColor ? 'true' : 'false'}>
      <header className="ov-card-head">
        <h2 id="ov-timer-title" className="ov-card-title">TIMER</h2>
        <span className="ov-card-status">{timerStatus(timer)}</span>
      </header>
      <div className="ov-readout">
        <span className="ov-value" style={{ fontSize: timerValueFontPx(value) }} data-testid="timer-value">{value}</span>
        {seconds !== null && <span className="ov-unit">{countsDown ? 'remaining' : 'elapsed'}</span>}
        {timer && timer.target_minutes > 0 && <span className="ov-target">of {timer.target_minutes} min</span>}
      </div>
      <div className="ov-row">
        {hasDevice && (
          <>
            <button type="button" className="ov-round" onClick={() => void run(running ? 'pause' : 'start')}>
              {running ? 'Stop' : 'Start'}
            </button>
            <button type="button" className="ov-round" onClick={() => void run('reset')}>
              Reset
            </button>
          </>
        )}
        <Button variant="text" disabled={!hasDevice} onClick={() => setEditing(!editing)}>
          {editing ? 'Done' : 'Mode'}
        </Button>
        <Button variant="text" disabled={!hasDevice} onClick={openBacklight}>
          Backlight
        </Button>
      </div>
      {failure && <p className="ov-error" role="alert">{failure}</p>}
      {editing && hasDevice && <TimerModeEditor timer={timer} configure={configure} onSaved={adopt} />}
    </section>
  );
}
