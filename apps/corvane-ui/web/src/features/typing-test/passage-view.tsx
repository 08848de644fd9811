// The passage as it is typed: committed words (missed ones marked), the current word letter by
// letter with the caret, and the words still to come, five lines in view.
import { useLayoutEffect, useRef, useState } from 'react';
import { charsMatch, type TypingTestEngine } from './engine';

const LINE_PX = 36;

function CurrentWord({ expected, typed }: { expected: string; typed: string }) {
  const want = Array.from(expected);
  const got = Array.from(typed);
  return (
    <span className="tt-word tt-current">
      {got.map((ch, i) => {
        const target = want[i];
        const ok = target !== undefined && charsMatch(target, ch);
        return (
          <span key={i} className={ok ? 'tt-ok' : 'tt-bad'}>
            {ok ? target : ch}
          </span>
        );
      })}
      <span className="tt-caret" data-caret="true" aria-hidden="true" />
      <span className="tt-todo">{want.slice(got.length).join('')}</span>
    </span>
  );
}

/** The words a finished test shows: up to the end of the passage its last word belongs to. */
function shownWordCount(s: TypingTestEngine): number {
  const committed = s.committed.length;
  return s.passageBounds.find((bound) => bound >= committed) ?? s.words.length;
}

export function PassageView({ engine }: { engine: TypingTestEngine }) {
  const box = useRef<HTMLDivElement>(null);
  const [topLine, setTopLine] = useState(0);
  const finished = engine.phase === 'finished';
  const at = engine.committed.length;

  useLayoutEffect(() => {
    if (finished) {
      setTopLine(0);
      return;
    }
    const caret = box.current?.querySelector<HTMLElement>('[data-caret]');
    if (!caret) return;
    const line = Math.floor(caret.offsetTop / LINE_PX);
    setTopLine((top) => (line < top ? Math.max(0, line - 1) : line - top >= 2 ? line - 1 : top));
  }, [engine, finished]);

  const words = finished ? engine.words.slice(0, shownWordCount(engine)) : engine.words;
  return (
    <div className="tt-passage" aria-label="Passage" role="group">
      <div ref={box} className="tt-passage-lines" style={{ transform: `translateY(${-topLine * LINE_PX}px)` }}>
        {words.map((word, i) => {
          if (i < at) {
            const missed = engine.committed[i]!.missed;
            return (
              <span key={i} className={missed ? 'tt-word tt-missed' : 'tt-word tt-done'} data-missed={missed || undefined}>
                {word}{' '}
              </span>
            );
          }
          if (i === at && !finished) {
            return (
              <span key={i}>
                <CurrentWord expected={word} typed={engine.current} />{' '}
              </span>
            );
          }
          return (
            <span key={i} className="tt-word tt-todo">
              {word}{' '}
            </span>
          );
        })}
      </div>
    </div>
  );
}
