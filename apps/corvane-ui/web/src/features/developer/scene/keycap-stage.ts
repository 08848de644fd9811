// A row of keycaps in a scene view: the caps glide frame by frame while any still moves, and a
// click (not a drag) on the canvas names the cap under the pointer.
import * as THREE from 'three';
import { Keycap, capGeometry } from './keycap-model';
import { createSceneView, type SceneView, type SceneViewOptions } from './scene-view';

export interface CapPlace {
  legend: string;
  x: number;
}

const CLICK_SLOP_PX = 4;

export class KeycapStage {
  readonly view: SceneView;
  readonly caps: Keycap[];
  private lastFrame: number | null = null;
  private readonly removeGlide: () => void;
  private readonly onDown: (e: PointerEvent) => void;
  private readonly onClick: (e: MouseEvent) => void;

  constructor(
    private readonly canvas: HTMLCanvasElement,
    places: readonly CapPlace[],
    family: string,
    onPick: (index: number) => void = () => {},
    options: SceneViewOptions = {},
  ) {
    this.view = createSceneView(canvas, options);
    const geometry = capGeometry();
    this.caps = places.map((place) => {
      const cap = new Keycap(geometry, family, place.legend);
      cap.group.position.x = place.x;
      this.view.scene.add(cap.group);
      return cap;
    });
    this.removeGlide = this.view.onBeforeRender((timeMs) => {
      const dtS = this.lastFrame === null ? 0 : (timeMs - this.lastFrame) / 1000;
      const moving = this.caps.map((cap) => cap.step(Math.min(dtS, 0.1))).some(Boolean);
      this.lastFrame = moving ? timeMs : null;
      if (moving) this.view.requestRender();
    });

    let down: { x: number; y: number } | null = null;
    this.onDown = (e) => {
      down = { x: e.clientX, y: e.clientY };
    };
    this.onClick = (e) => {
      if (down === null || Math.hypot(e.clientX - down.x, e.clientY - down.y) > CLICK_SLOP_PX) return;
      const index = this.pick(e.clientX, e.clientY);
      if (index !== null) onPick(index);
    };
    canvas.addEventListener('pointerdown', this.onDown);
    canvas.addEventListener('click', this.onClick);
    this.view.requestRender();
  }

  /** The cap under a point of the page, if any. */
  pick(clientX: number, clientY: number): number | null {
    const rect = this.canvas.getBoundingClientRect();
    if (rect.width === 0 || rect.height === 0) return null;
    const ndc = new THREE.Vector2(((clientX - rect.left) / rect.width) * 2 - 1, -((clientY - rect.top) / rect.height) * 2 + 1);
    this.view.scene.updateMatrixWorld();
    return capAt(this.view.camera, this.caps.map((cap) => cap.body), ndc);
  }

  /** Call after changing caps: draws again, and keeps drawing while a cap glides. */
  changed(): void {
    this.view.requestRender();
  }

  dispose(): void {
    this.removeGlide();
    this.canvas.removeEventListener('pointerdown', this.onDown);
    this.canvas.removeEventListener('click', this.onClick);
    this.view.dispose();
  }
}

/** The index of the body under a point in normalised device coordinates (−1..1, y up), if any. */
export function capAt(camera: THREE.Camera, bodies: readonly THREE.Object3D[], ndc: THREE.Vector2): number | null {
  const ray = new THREE.Raycaster();
  ray.setFromCamera(ndc, camera);
  const hit = ray.intersectObjects([...bodies], false)[0];
  return hit ? bodies.indexOf(hit.object) : null;
}
