import { useCallback, useRef, useState } from 'react';

/** Width of an element while it is shown; a hidden element (0 wide) keeps the last width. */
export function useMeasuredWidth<T extends HTMLElement>(initialWidth = 0): [(node: T | null) => void, number] {
  const [width, setWidth] = useState(initialWidth);
  const observer = useRef<ResizeObserver | null>(null);
  const ref = useCallback((node: T | null) => {
    observer.current?.disconnect();
    observer.current = null;
    if (!node) return;
    const measure = (w: number) => {
      if (w > 0) setWidth(w);
    };
    measure(node.getBoundingClientRect().width);
    if (typeof ResizeObserver === 'undefined') return;
    observer.current = new ResizeObserver((entries) => {
      for (const entry of entries) measure(entry.contentRect.width);
    });
    observer.current.observe(node);
  }, []);
  return [ref, width];
}
