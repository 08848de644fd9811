// A popover anchored to an element: beside it (or below), moved to stay inside the window, and
// closed by Escape or a press outside it and its anchor.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

export interface PopoverProps {
  anchor: HTMLElement | null;
  open: boolean;
  onClose(): void;
  width: number;
  label: string;
  side?: 'below' | 'right';
  children?: ReactNode;
}

const MARGIN = 8;

/** The popover's top-left corner: beside the anchor, then clamped into the window. */
export function placePopover(
  anchor: { left: number; top: number; right: number; bottom: number },
  size: { width: number; height: number },
  window: { width: number; height: number },
  side: 'below' | 'right',
): { left: number; top: number } {
  let left = side === 'right' ? anchor.right + MARGIN : anchor.left;
  let top = side === 'right' ? anchor.top : anchor.bottom + MARGIN;
  if (side === 'right' && left + size.width > window.width - MARGIN) left = anchor.left - MARGIN - size.width;
  if (side === 'below' && top + size.height > window.height - MARGIN) top = anchor.top - MARGIN - size.height;
  left = Math.max(MARGIN, Math.min(left, window.width - MARGIN - size.width));
  top = Math.max(MARGIN, Math.min(top, window.height - MARGIN - size.height));
  return { left, top };
}

export function Popover({ anchor, open, onClose, width, label, side = 'below', children }: PopoverProps) {
  const ref = useRef<HTMLDivElement | null>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useLayoutEffect(() => {
    if (!open || !anchor || !ref.current) return;
    const measure = () => {
      const box = ref.current!.getBoundingClientRect();
      setPlace(placePopover(anchor.getBoundingClientRect(), { width, height: box.height }, { width: window.innerWidth, height: window.innerHeight }, side));
    };
    measure();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(ref.current);
    window.addEventListener('resize', measure);
    return () => {
      observer?.disconnect();
      window.removeEventListener('resize', measure);
    };
  }, [open, anchor, width, side]);

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.stopPropagation();
        closeRef.current();
      }
    };
    const onPress = (e: PointerEvent) => {
      const target = e.target as Node | null;
      if (target && (ref.current?.contains(target) || anchor?.contains(target))) return;
      closeRef.current();
    };
    document.addEventListener('keydown', onKey, true);
    document.addEventListener('pointerdown', onPress, true);
    return () => {
      document.removeEventListener('keydown', onKey, true);
      document.removeEventListener('pointerdown', onPress, true);
    };
  }, [open, anchor]);

  if (!open) return null;
  return createPortal(
    <div
      ref={ref}
      role="dialog"
      aria-label={label}
      data-popover-layer=""
      className="qm-popover"
      style={{ position: 'fixed', pointerEvents: 'auto', width, left: place?.left ?? -9999, top: place?.top ?? -9999, zIndex: 60 }}
    >
      {children}
    </div>,
    document.body,
  );
}
