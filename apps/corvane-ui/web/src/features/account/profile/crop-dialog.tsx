// The crop dialog of a new profile photo: the whole image in a square frame, a crop square moved
// by dragging, resized by its corners, driven by keys, and refitted when the window resizes.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { Button, Dialog, FormError } from '../../../kit';
import {
  croppedEncoding,
  initialSquare,
  moveSquare,
  refitSquare,
  resizeFromCorner,
  sourceRegion,
  squareAfterKey,
  type Bounds,
  type Corner,
  type Square,
} from './crop-geometry';

const CORNERS: Corner[] = ['nw', 'ne', 'sw', 'se'];
const FRAME_MAX_WIDTH = 432;
const FRAME_HEIGHT_SHARE = 0.55;

/** The square frame's side: the dialog's width, at most 55 % of the window's height. */
const frameSide = () => Math.max(64, Math.min(FRAME_MAX_WIDTH, Math.floor(window.innerHeight * FRAME_HEIGHT_SHARE)));

function shownBounds(natural: Bounds, side: number): Bounds {
  const scale = Math.min(side / natural.width, side / natural.height);
  return { width: natural.width * scale, height: natural.height * scale };
}

/** The square's part of the image, drawn at the image's own resolution and encoded like its source. */
export async function cropImage(image: CanvasImageSource, region: Square, sourceType: string, makeCanvas = () => document.createElement('canvas')): Promise<Blob> {
  const canvas = makeCanvas();
  canvas.width = region.size;
  canvas.height = region.size;
  const context = canvas.getContext('2d');
  if (!context) throw new Error('Canvas 2D context unavailable.');
  context.drawImage(image, region.x, region.y, region.size, region.size, 0, 0, region.size, region.size);
  const { type, quality } = croppedEncoding(sourceType);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, type, quality));
  if (!blob) throw new Error('Failed to encode cropped image.');
  return blob;
}

type Drag = { kind: 'move' } | { kind: 'corner'; corner: Corner };

export interface CropDialogProps {
  file: File | null;
  onCancel(): void;
  onCropped(file: File): void;
}

export function CropDialog({ file, onCancel, onCropped }: CropDialogProps) {
  const [url, setUrl] = useState<string | null>(null);
  const [natural, setNatural] = useState<Bounds | null>(null);
  const [side, setSide] = useState(frameSide);
  const [square, setSquare] = useState<Square | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const image = useRef<HTMLImageElement | null>(null);
  const drag = useRef<{ how: Drag; startX: number; startY: number; start: Square } | null>(null);
  const shown = natural ? shownBounds(natural, side) : null;
  const shownRef = useRef(shown);
  shownRef.current = shown;
  const sideRef = useRef(side);
  sideRef.current = side;

  useEffect(() => {
    if (!file) return;
    const next = URL.createObjectURL(file);
    setUrl(next);
    setNatural(null);
    setSquare(null);
    setFailure(null);
    return () => URL.revokeObjectURL(next);
  }, [file]);

  useEffect(() => {
    if (!file) return;
    const onResize = () => {
      const nextSide = frameSide();
      const from = shownRef.current;
      if (nextSide === sideRef.current) return;
      sideRef.current = nextSide;
      if (from && natural) {
        const to = shownBounds(natural, nextSide);
        setSquare((s) => (s ? refitSquare(s, from, to) : s));
      }
      setSide(nextSide);
    };
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, [file, natural]);

  const onLoad = () => {
    const img = image.current;
    if (!img || img.naturalWidth === 0) return;
    const bounds = { width: img.naturalWidth, height: img.naturalHeight };
    setNatural(bounds);
    setSquare(initialSquare(shownBounds(bounds, side)));
  };

  const startDrag = (how: Drag) => (e: PointerEvent<HTMLElement>) => {
    if (!square) return;
    e.preventDefault();
    e.stopPropagation();
    (e.currentTarget as HTMLElement).setPointerCapture?.(e.pointerId);
    drag.current = { how, startX: e.clientX, startY: e.clientY, start: square };
  };
  const onPointerMove = (e: PointerEvent<HTMLElement>) => {
    const d = drag.current;
    if (!d || !shown) return;
    const dx = e.clientX - d.startX;
    const dy = e.clientY - d.startY;
    setSquare(d.how.kind === 'move' ? moveSquare(d.start, dx, dy, shown) : resizeFromCorner(d.start, d.how.corner, dx, dy, shown));
  };
  const endDrag = () => {
    drag.current = null;
  };

  const crop = useCallback(async () => {
    if (!file || !square || !shown || !natural || !image.current || busy) return;
    setBusy(true);
    setFailure(null);
    try {
      const blob = await cropImage(image.current, sourceRegion(square, shown, natural), file.type);
      setBusy(false);
      onCropped(new File([blob], file.name, { type: blob.type }));
    } catch (error) {
      setBusy(false);
      setFailure(error instanceof Error ? error.message : 'Failed to encode cropped image.');
    }
  }, [file, square, shown, natural, busy, onCropped]);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      void crop();
      return;
    }
    if (!square || !shown) return;
    const next = squareAfterKey(square, e.key, e.shiftKey, shown);
    if (next) {
      e.preventDefault();
      setSquare(next);
    }
  };

  return (
    <Dialog
      open={file !== null}
      onOpenChange={(next) => !next && !busy && onCancel()}
      title="Crop profile photo"
      footer={
        <>
          <Button variant="outlined" colour="secondary" onClick={onCancel} disabled={busy}>
            Cancel
          </Button>
          <Button onClick={() => void crop()} disabled={!square} loading={busy}>
            Save
          </Button>
        </>
      }
    >
      <div className="qm-crop-frame" style={{ width: side, height: side }}>
        <div className="qm-crop-stage" style={shown ? { width: shown.width, height: shown.height } : undefined}>
          {url && <img ref={image} src={url} alt="" className="qm-crop-image" draggable={false} onLoad={onLoad} style={shown ? { width: shown.width, height: shown.height } : { visibility: 'hidden' }} />}
          {square && (
            <div
              className="qm-crop-square"
              role="group"
              tabIndex={0}
              aria-label="Crop region. Use the arrow keys to move it, plus or minus to resize it."
              style={{ left: square.x, top: square.y, width: square.size, height: square.size }}
              onKeyDown={onKeyDown}
              onPointerDown={startDrag({ kind: 'move' })}
              onPointerMove={onPointerMove}
              onPointerUp={endDrag}
              onPointerCancel={endDrag}
              data-testid="crop-square"
            >
              {CORNERS.map((corner) => (
                <span
                  key={corner}
                  className="qm-crop-handle"
                  data-corner={corner}
                  aria-hidden="true"
                  onPointerDown={startDrag({ kind: 'corner', corner })}
                  onPointerMove={onPointerMove}
                  onPointerUp={endDrag}
                  onPointerCancel={endDrag}
                />
              ))}
            </div>
          )}
        </div>
      </div>
      <FormError message={failure} bordered={false} />
    </Dialog>
  );
}
