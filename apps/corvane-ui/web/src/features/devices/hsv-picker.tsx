// A saturation/value area over the hue and a hue slider, each a keyboard slider with its own
// name. Values keep their fractions so a colour from the device is not rounded by looking at it.
import { useRef, type KeyboardEvent, type PointerEvent } from 'react';
import { fieldToHex, type FieldColor } from './color-picker-math';

const clamp = (x: number, min: number, max: number) => Math.min(max, Math.max(min, x));

/** Arrow keys move one step, ten with Shift; Home and End go to the ends. */
function keyStep(e: KeyboardEvent, axis: 'x' | 'y'): number | 'min' | 'max' | null {
  const step = e.shiftKey ? 10 : 1;
  if (e.key === 'Home') return 'min';
  if (e.key === 'End') return 'max';
  if (axis === 'x' && e.key === 'ArrowRight') return step;
  if (axis === 'x' && e.key === 'ArrowLeft') return -step;
  if (axis === 'y' && e.key === 'ArrowUp') return step;
  if (axis === 'y' && e.key === 'ArrowDown') return -step;
  return null;
}

function fraction(e: PointerEvent<HTMLElement>, el: HTMLElement): { x: number; y: number } {
  const box = el.getBoundingClientRect();
  return {
    x: box.width > 0 ? clamp((e.clientX - box.left) / box.width, 0, 1) : 0,
    y: box.height > 0 ? clamp((e.clientY - box.top) / box.height, 0, 1) : 0,
  };
}

function usePointerDrag(onMove: (at: { x: number; y: number }) => void) {
  const dragging = useRef(false);
  return {
    onPointerDown: (e: PointerEvent<HTMLElement>) => {
      dragging.current = true;
      e.currentTarget.setPointerCapture?.(e.pointerId);
      onMove(fraction(e, e.currentTarget));
    },
    onPointerMove: (e: PointerEvent<HTMLElement>) => {
      if (dragging.current) onMove(fraction(e, e.currentTarget));
    },
    onPointerUp: () => {
      dragging.current = false;
    },
    onPointerCancel: () => {
      dragging.current = false;
    },
  };
}

export interface HsvPickerProps {
  hsv: FieldColor;
  onChange(next: FieldColor): void;
  disabled?: boolean;
}

export function HsvPicker({ hsv, onChange, disabled = false }: HsvPickerProps) {
  const change = (next: FieldColor) => {
    if (!disabled) onChange(next);
  };
  const area = usePointerDrag(({ x, y }) => change({ ...hsv, s: x * 100, v: (1 - y) * 100 }));
  const hue = usePointerDrag(({ x }) => change({ ...hsv, h: x * 360 }));

  const onAreaKey = (e: KeyboardEvent) => {
    const ds = keyStep(e, 'x');
    const dv = keyStep(e, 'y');
    if (typeof ds === 'number') change({ ...hsv, s: clamp(hsv.s + ds, 0, 100) });
    else if (typeof dv === 'number') change({ ...hsv, v: clamp(hsv.v + dv, 0, 100) });
    else if (ds === 'min') change({ ...hsv, s: 0 });
    else if (ds === 'max') change({ ...hsv, s: 100 });
    else return;
    e.preventDefault();
  };
  const onHueKey = (e: KeyboardEvent) => {
    const dx = keyStep(e, 'x') ?? keyStep(e, 'y');
    if (dx === null) return;
    e.preventDefault();
    change({ ...hsv, h: dx === 'min' ? 0 : dx === 'max' ? 360 : clamp(hsv.h + dx, 0, 360) });
  };

  const pure = fieldToHex({ h: hsv.h, s: 100, v: 100 });
  const s = Math.round(hsv.s);
  const v = Math.round(hsv.v);
  const tab = disabled ? -1 : 0;
  return (
    <div className="qm-colorful" data-disabled={disabled}>
      <div
        className="qm-colorful-area"
        role="slider"
        aria-label="Saturation and brightness"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={s}
        aria-valuetext={`Saturation ${s}%, brightness ${v}%`}
        aria-disabled={disabled}
        tabIndex={tab}
        style={{ backgroundColor: pure }}
        onKeyDown={onAreaKey}
        {...area}
      >
        <span className="qm-colorful-pointer" style={{ left: `${hsv.s}%`, top: `${100 - hsv.v}%`, backgroundColor: fieldToHex(hsv) }} />
      </div>
      <div
        className="qm-colorful-hue"
        role="slider"
        aria-label="Hue"
        aria-valuemin={0}
        aria-valuemax={360}
        aria-valuenow={Math.round(hsv.h)}
        aria-valuetext={`${Math.round(hsv.h)}°`}
        aria-disabled={disabled}
        tabIndex={tab}
        onKeyDown={onHueKey}
        {...hue}
      >
        <span className="qm-colorful-pointer" style={{ left: `${(hsv.h / 360) * 100}%`, backgroundColor: pure }} />
      </div>
    </div>
  );
}
