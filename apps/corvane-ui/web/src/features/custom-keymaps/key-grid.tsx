// The Marrowin's and the smart Hearthdeck's keys as a grid of buttons in their rows: each key shows
// its override's glyph for the level, else its printed word, else its US legend; only keys the
// grid marks remappable can be chosen.
import { writingDeviceKeys, type WritingDeviceKey } from '../devices/key-tables';
import { keysymLabel } from '../devices/remappable';

export interface KeyGridProps {
  glyphOf(code: number): string | null;
  countOf(code: number): number;
  selected: number | null;
  held: readonly number[];
  onSelect(code: number): void;
}

const ROWS = [1, 2, 3, 4, 5];

function printed(key: WritingDeviceKey): string {
  return key.label ?? (key.us !== undefined ? (key.us === ' ' ? '' : key.us.toUpperCase()) : key.name);
}

export function KeyGrid({ glyphOf, countOf, selected, held, onSelect }: KeyGridProps) {
  return (
    <div className="ck-grid" role="group" aria-label="Keyboard">
      {ROWS.map((row) => (
        <div key={row} className="ck-grid-row">
          {writingDeviceKeys
            .filter((k) => k.row === row)
            .map((key) => {
              const glyph = glyphOf(key.code);
              const count = countOf(key.code);
              const shown = glyph !== null ? keysymLabel(glyph) : printed(key);
              const name = printed(key) || key.name;
              return (
                <button
                  key={key.code}
                  type="button"
                  className="ck-key qm-focus"
                  style={{ flexGrow: key.width, flexBasis: 0 }}
                  disabled={!key.remappable}
                  aria-pressed={selected === key.code}
                  data-held={held.includes(key.code) || undefined}
                  data-custom={glyph !== null || undefined}
                  data-count={count > 0 ? count : undefined}
                  aria-label={shown !== '' && shown !== name ? `Key ${name}: ${shown}` : `Key ${name}`}
                  onClick={() => onSelect(key.code)}
                >
                  <span aria-hidden="true">{shown}</span>
                </button>
              );
            })}
        </div>
      ))}
    </div>
  );
}
