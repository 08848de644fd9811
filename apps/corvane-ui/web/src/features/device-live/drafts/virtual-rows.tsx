// A scrolling box that renders only the rows in view (and a few beyond), so a list of thousands
// of drafts costs what a screenful costs.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';

const OVERSCAN = 6;

export interface VirtualRowsProps {
  count: number;
  rowHeight: number;
  /** the box's height when its content is taller */
  maxHeight: number;
  label: string;
  renderRow(index: number): ReactNode;
  testId?: string;
}

export function VirtualRows({ count, rowHeight, maxHeight, label, renderRow, testId }: VirtualRowsProps) {
  const box = useRef<HTMLDivElement | null>(null);
  const [top, setTop] = useState(0);
  const height = Math.min(maxHeight, count * rowHeight);
  const onScroll = useCallback(() => setTop(box.current?.scrollTop ?? 0), []);
  useEffect(() => {
    if (box.current && box.current.scrollTop > count * rowHeight) box.current.scrollTop = 0;
  }, [count, rowHeight]);
  const first = Math.max(0, Math.floor(top / rowHeight) - OVERSCAN);
  const last = Math.min(count, Math.ceil((top + height) / rowHeight) + OVERSCAN);
  const rows: ReactNode[] = [];
  for (let i = first; i < last; i++) {
    rows.push(
      <div key={i} role="listitem" className="qm-drafts-vrow" style={{ top: i * rowHeight, height: rowHeight }}>
        {renderRow(i)}
      </div>,
    );
  }
  return (
    <div ref={box} className="qm-drafts-scroll" style={{ height }} onScroll={onScroll} data-testid={testId} tabIndex={-1}>
      <div role="list" aria-label={label} className="qm-drafts-spacer" style={{ height: count * rowHeight }}>
        {rows}
      </div>
    </div>
  );
}
