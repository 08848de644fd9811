// The WORDOMETER card, with the dialogs that match Corvane's count to the wheels or zero it.
import { useEffect, useState } from 'react';
import { Button, Dialog, InputField } from '../../kit';
import type { WordoSnapshot } from '../devices/drum-readouts';
import { checkMatchCount, wordoValueFontPx } from './overview-rules';

const numberFormat = new Intl.NumberFormat();

export interface WordometerCardProps {
  hasDevice: boolean;
  wordo: WordoSnapshot | null;
  count: number | null;
  litColor: string | null;
  toggle(enabled: boolean): Promise<unknown>;
  adopt(answer: { device_id?: unknown; word_count?: unknown; running?: unknown }): void;
  applySync(count: number): void;
  openBacklight(): void;
  /** Counts up each time the device's reset control is clicked in the drawing. */
  resetSignal?: number;
}

export function WordometerCard({ hasDevice, wordo, count, litColor, toggle, adopt, applySync, openBacklight, resetSignal = 0 }: WordometerCardProps) {
  const [failure, setFailure] = useState<string | null>(null);
  const [matching, setMatching] = useState(false);
  const [resetting, setResetting] = useState(false);
  useEffect(() => {
    if (resetSignal > 0) setResetting(true);
  }, [resetSignal]);
  const running = wordo?.running ?? false;
  const shown = count === null ? '—' : numberFormat.format(count);
  const target = wordo?.target ?? 0;
  const flip = async () => {
    try {
      adopt((await toggle(!running)) as object);
      setFailure(null);
    } catch {
      setFailure('Couldn’t toggle the wordometer');
    }
  };
  return (
    <section className="ov-card" aria-labelledby="ov-wordo-title" style={litColor ? { borderColor: litColor } : undefined} data-lit={litColor ? 'true' : 'false'}>
      <header className="ov-card-head">
        <h2 id="ov-wordo-title" className="ov-card-title">WORDOMETER</h2>
        <span className="ov-card-status">{wordo?.device_id ? (running ? 'On' : 'Paused') : '—'}</span>
      </header>
      <div className="ov-readout">
        <button
          type="button"
          className="ov-value ov-value-button"
          style={{ fontSize: wordoValueFontPx(shown) }}
          title="Set the count to match your Tallowmere’s wheels"
          disabled={!hasDevice}
          onClick={() => setMatching(true)}
          data-testid="wordo-value"
        >
          {shown}
        </button>
        <span className="ov-unit">{target > 0 ? `/ ${numberFormat.format(target)} words` : 'words'}</span>
      </div>
      <div className="ov-row">
        {hasDevice && (
          <button type="button" className="ov-round" onClick={() => void flip()}>
            {running ? 'Stop' : 'Start'}
          </button>
        )}
        <Button variant="text" disabled={!hasDevice} onClick={() => setResetting(true)}>
          Reset
        </Button>
        <Button variant="text" disabled={!hasDevice} onClick={openBacklight}>
          Backlight
        </Button>
      </div>
      {failure && <p className="ov-error" role="alert">{failure}</p>}
      {matching && <MatchDialog initial={count ?? 0} onClose={() => setMatching(false)} onMatch={(n) => { applySync(n); setMatching(false); }} />}
      <ResetDialog open={resetting} onClose={() => setResetting(false)} onReset={() => { applySync(0); setResetting(false); }} />
    </section>
  );
}

function MatchDialog({ initial, onClose, onMatch }: { initial: number; onClose(): void; onMatch(count: number): void }) {
  const [text, setText] = useState(String(initial));
  const [error, setError] = useState<string | null>(null);
  const submit = () => {
    const checked = checkMatchCount(text);
    if (typeof checked === 'number') onMatch(checked);
    else setError(checked.error);
  };
  return (
    <Dialog
      open
      onOpenChange={(open) => !open && onClose()}
      title="Match the wordometer count"
      description="Corvane can’t read the mechanical wordometer wheels. Enter the number shown to set Corvane’s count."
      footer={
        <>
          <Button variant="outlined" onClick={onClose}>Cancel</Button>
          <Button onClick={submit}>Match</Button>
        </>
      }
    >
      <form onSubmit={(e) => { e.preventDefault(); submit(); }}>
        <InputField label="Words shown on the wheels" inputMode="numeric" autoFocus value={text} onChange={(e) => { setText(e.target.value); setError(null); }} />
        {error && <p className="ov-error" role="alert">{error}</p>}
      </form>
    </Dialog>
  );
}

function ResetDialog({ open, onClose, onReset }: { open: boolean; onClose(): void; onReset(): void }) {
  return (
    <Dialog
      open={open}
      onOpenChange={(o) => !o && onClose()}
      title="Reset the wordometer?"
      footer={
        <>
          <Button variant="outlined" onClick={onClose}>Cancel</Button>
          <Button onClick={onReset}>Reset</Button>
        </>
      }
    >
      <p className="ov-note" data-testid="wordo-reset-text">
        The wordometer zeroes mechanically. Press the <strong>reset</strong> button <strong>left of the wordometer readout</strong> to roll the wheels to zero.
        <strong> Reset</strong> here sets Corvane’s count to 0 to match.
      </p>
    </Dialog>
  );
}
