// The four cells of a finished test: average with its comparison, peak, accuracy and words.
import { INTO_THE_RED_WPM } from './score';
import { accuracyNote, compareWithBest, peakNote, percentText, wordsNote } from './texts';
import type { FinishedTest } from './use-typing-test';

function Cell({ label, value, note, tone, noteTone }: { label: string; value: string; note: string; tone?: 'red'; noteTone?: 'best' }) {
  return (
    <div className="tt-cell" data-testid={`typing-test-cell-${label.toLowerCase()}`}>
      <p className="tt-caption">{label}</p>
      <p className="tt-cell-value" data-tone={tone}>
        {value}
      </p>
      <p className="tt-cell-note" data-tone={noteTone}>
        {note}
      </p>
    </div>
  );
}

export function Scorecard({ finished, firstPassageWords }: { finished: FinishedTest; firstPassageWords: number }) {
  const { summary } = finished;
  const average = Math.round(summary.averageWpm);
  const comparison = compareWithBest(average, finished.best);
  const peak = summary.peak ? Math.round(summary.peak.wpm) : null;
  return (
    <div className="tt-scorecard" data-testid="typing-test-scorecard">
      <Cell label="AVERAGE" value={`${average} wpm`} note={comparison.text} noteTone={comparison.best ? 'best' : undefined} />
      <Cell
        label="PEAK"
        value={peak === null ? '—' : String(peak)}
        note={peakNote(summary)}
        tone={summary.peak && summary.peak.wpm >= INTO_THE_RED_WPM ? 'red' : undefined}
      />
      <Cell label="ACCURACY" value={percentText(summary.accuracy)} note={accuracyNote(summary.misses, summary.corrections)} />
      <Cell label="WORDS" value={String(summary.words)} note={wordsNote(summary.words, firstPassageWords)} />
    </div>
  );
}
