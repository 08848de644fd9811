// The sync review's "Show diff" figure: two 5,000-line values opened as a diff (lines split,
// marked and drawn with their highlights), against the same two columns drawn without highlights
// from lines split beforehand, measured in the same page. bench/sync-diff.mjs reads window.benchResult.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import '../src/kit/styles/index.css';
import { DiffColumn, ItemDiff } from '../src/features/account-sync/conflict-panel';
import { splitLines } from '../src/features/account-sync/line-diff';

declare global {
  interface Window {
    benchResult?: unknown;
  }
}

const LIMIT = 2;
const LINES = 5000;
const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m]! : (s[m - 1]! + s[m]!) / 2;
};

/** Median time of showing and then hiding, layout included. */
function time(rounds: number, show: () => void, hide: () => void): number {
  for (let i = 0; i < 3; i++) {
    show();
    hide();
  }
  const samples: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const t0 = performance.now();
    show();
    void document.body.offsetHeight;
    samples.push(performance.now() - t0);
    hide();
  }
  return median(samples);
}

// A settings document of 5,000 lines; the other machine changed every tenth line.
const value = (other: boolean) =>
  Array.from({ length: LINES }, (_, i) => `  "setting_${i}": ${other && i % 10 === 3 ? `"changed ${i}"` : i},`).join('\n');
const item = { key: 'big', label: 'Big', local_json: value(false), remote_json: value(true) };

const root = createRoot(document.getElementById('root')!);
const diffMs = time(
  15,
  () => flushSync(() => root.render(<ItemDiff item={{ ...item }} />)),
  () => flushSync(() => root.render(null)),
);

const plain = (text: string) => splitLines(text).map((line) => ({ text: line, only: false }));
const columns = { local: plain(item.local_json), remote: plain(item.remote_json) };
const floorMs = time(
  15,
  () =>
    flushSync(() =>
      root.render(
        <div className="qm-sync-diff">
          <DiffColumn title="This machine" side="local" lines={columns.local} missing="" />
          <DiffColumn title="Other machine" side="remote" lines={columns.remote} missing="" />
        </div>,
      ),
    ),
  () => flushSync(() => root.render(null)),
);
root.unmount();

window.benchResult = { showDiff: { diffMs, floorMs, ratio: diffMs / floorMs, limit: LIMIT, lines: LINES } };
