// A keycap stage for a component's canvas: made once the legend font has loaded, freed with the
// component. Where WebGL cannot start, the component learns so and shows a note instead.
import { useEffect, useRef, useState } from 'react';
import { loadLegendFont } from './keycap-model';
import { KeycapStage, type CapPlace } from './keycap-stage';
import type { SceneViewOptions } from './scene-view';

export const NO_WEBGL = '3D view unavailable: this browser could not start WebGL.';

export function useKeycapStage(places: readonly CapPlace[], options: SceneViewOptions, onPick?: (index: number) => void) {
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const [stage, setStage] = useState<KeycapStage | null>(null);
  const [failed, setFailed] = useState(false);
  const pick = useRef(onPick);
  pick.current = onPick;
  // The caps and the view are made once per mount; later changes go through the stage.
  const setup = useRef({ places, options });

  useEffect(() => {
    let made: KeycapStage | null = null;
    let gone = false;
    void loadLegendFont().then((family) => {
      const canvas = canvasRef.current;
      if (gone || canvas === null) return;
      try {
        made = new KeycapStage(canvas, setup.current.places, family, (i) => pick.current?.(i), setup.current.options);
        setStage(made);
      } catch {
        setFailed(true);
      }
    });
    return () => {
      gone = true;
      made?.dispose();
      setStage(null);
    };
  }, []);

  return { canvasRef, stage, failed };
}
