// The effects of one profile: timer, wordometer reset, and the apps and links it opens. Every
// change goes to the service whole; the shown values follow what the service publishes.
import { useEffect, useState } from 'react';
import { Button, Checkbox } from '../../kit';
import type { InstalledApp } from '../writer-actions/focused-app';
import { normaliseLink } from './link';
import { isLinkTarget, launches, withLaunch, withTimer, withWordometerReset, withoutLaunch, type FocusEffects } from './profile-model';

type Mode = 'menu' | 'link' | 'other';

export function EffectsEditor({ effects, apps, onChange }: { effects: FocusEffects; apps: readonly InstalledApp[]; onChange(effects: FocusEffects): void }) {
  const minutes = effects.timer && effects.timer.duration_secs > 0 ? Math.floor(effects.timer.duration_secs / 60) : 0;
  const [timer, setTimer] = useState(String(minutes));
  useEffect(() => setTimer(String(minutes)), [minutes]);
  const targets = launches(effects);
  const [mode, setMode] = useState<Mode>(apps.length > 0 ? 'menu' : 'other');
  useEffect(() => {
    if (apps.length === 0) setMode('other');
  }, [apps.length]);
  const [typed, setTyped] = useState('');
  const [problem, setProblem] = useState<string | null>(null);

  const commitTimer = () => {
    const next = withTimer(effects, timer);
    if (next.timer?.duration_secs !== effects.timer?.duration_secs) onChange(next);
    else setTimer(String(minutes));
  };
  const add = (target: string) => {
    if (targets.includes(target)) return setProblem('Already in the list.');
    onChange(withLaunch(effects, target));
    setTyped('');
    setProblem(null);
    if (apps.length > 0) setMode('menu');
  };
  const submit = () => {
    if (mode === 'link') {
      const result = normaliseLink(typed);
      if (result.kind === 'empty') return;
      if (result.kind === 'error') return setProblem(result.error);
      return add(result.link);
    }
    const target = typed.trim();
    if (target !== '') add(target);
  };
  const preview = mode === 'link' ? normaliseLink(typed) : null;
  const nameOf = (target: string) => apps.find((a) => a.id === target)?.name ?? target;
  const left = apps.filter((a) => !targets.includes(a.id));

  return (
    <div className="focus-effects">
      <section>
        <h3>TIMER</h3>
        <label className="focus-timer">
          <input
            type="number"
            min={0}
            placeholder="0"
            aria-label="Timer minutes"
            value={timer}
            onChange={(e) => setTimer(e.target.value)}
            onBlur={commitTimer}
            onKeyDown={(e) => e.key === 'Enter' && commitTimer()}
          />
          minutes on activate
          {minutes === 0 && <span className="focus-hint"> (0 = no timer)</span>}
        </label>
      </section>
      <Checkbox
        label="Reset the wordometer when this profile activates"
        checked={effects.wordometer?.reset === true}
        onCheckedChange={(on) => onChange(withWordometerReset(effects, on))}
      />
      <section>
        <h3>APPS &amp; LINKS TO OPEN</h3>
        {targets.length === 0 ? (
          <p className="focus-hint">Nothing yet. Add an app or link to open when this profile activates.</p>
        ) : (
          <ul className="focus-launches">
            {targets.map((t) => (
              <li key={t}>
                <span className="focus-tag">{isLinkTarget(t) ? 'Link' : 'App'}</span>
                <span className="focus-target">{isLinkTarget(t) ? t : nameOf(t)}</span>
                <Button variant="text" aria-label={`Remove ${t}`} onClick={() => onChange(withoutLaunch(effects, t))}>
                  Remove
                </Button>
              </li>
            ))}
          </ul>
        )}
        {mode === 'menu' ? (
          <select
            aria-label="Add an app or link"
            value=""
            onChange={(e) => {
              const v = e.target.value;
              if (v === '\u0000link') setMode('link');
              else if (v === '\u0000other') setMode('other');
              else if (v !== '') add(v);
            }}
          >
            <option value="">{left.length > 0 ? 'Choose an app…' : 'All discovered apps added'}</option>
            {left.map((a) => (
              <option key={a.id} value={a.id}>
                {a.name}
              </option>
            ))}
            <option value={'\u0000link'}>Open a link (URL)…</option>
            <option value={'\u0000other'}>Something else (bundle id / command)…</option>
          </select>
        ) : (
          <form
            className="focus-add"
            onSubmit={(e) => {
              e.preventDefault();
              submit();
            }}
          >
            <input
              aria-label={mode === 'link' ? 'Link to open' : 'App target to launch'}
              placeholder={mode === 'link' ? 'https://example.com' : 'Bundle id or executable name'}
              value={typed}
              onChange={(e) => {
                setTyped(e.target.value);
                setProblem(null);
              }}
            />
            <Button type="submit">Add</Button>
            {apps.length > 0 && (
              <Button variant="text" onClick={() => setMode('menu')}>
                Back
              </Button>
            )}
            {problem !== null ? (
              <p className="focus-field-error" role="alert">
                {problem}
              </p>
            ) : (
              preview?.kind === 'link' && preview.link !== typed.trim() && <p className="focus-hint">Will open {preview.link}</p>
            )}
          </form>
        )}
      </section>
    </div>
  );
}
