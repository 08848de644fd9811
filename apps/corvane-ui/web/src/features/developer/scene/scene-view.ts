// One 3D view on a canvas: a scene, a camera orbiting a target by mouse drag (no zoom, no pan) and
// a renderer that draws only when asked, after a drag or after a resize. Disposing it frees the
// renderer, every geometry, material and texture in the scene, and its listeners.
import * as THREE from 'three';
import { RenderScheduler, dragOrbit, orbitPosition, orbitThrough, type Orbit } from './orbit';

export interface SceneView {
  scene: THREE.Scene;
  camera: THREE.PerspectiveCamera;
  renderer: THREE.WebGLRenderer;
  /** Asks for one draw on the next animation frame; requests before it coalesce. */
  requestRender(): void;
  /** Moves the point the camera orbits and looks at, keeping the camera's angles and distance. */
  setTarget(target: THREE.Vector3): void;
  /** Runs before every draw with the frame's time; returns its removal. */
  onBeforeRender(fn: (timeMs: number) => void): () => void;
  /** Whether dragging turns the camera (on from the start). */
  setInteractive(on: boolean): void;
  dispose(): void;
}

export interface SceneViewOptions {
  fov?: number;
  distance?: number;
  /** A colour, or null for a transparent canvas. */
  background?: number | null;
}

const START_AZIMUTH = Math.PI / 8;
const START_POLAR = Math.PI / 3.2;

export function createSceneView(canvas: HTMLCanvasElement, options: SceneViewOptions = {}): SceneView {
  const background = options.background === undefined ? 0xf4f5f8 : options.background;
  const renderer = new THREE.WebGLRenderer({ canvas, antialias: true, alpha: background === null });
  renderer.setPixelRatio(Math.min(2, window.devicePixelRatio || 1));
  renderer.outputColorSpace = THREE.SRGBColorSpace;

  const scene = new THREE.Scene();
  if (background !== null) scene.background = new THREE.Color(background);
  scene.add(new THREE.HemisphereLight(0xffffff, 0x9a9ca8, 2.2));
  const sun = new THREE.DirectionalLight(0xffffff, 1.6);
  sun.position.set(4, 9, 6);
  scene.add(sun);

  const camera = new THREE.PerspectiveCamera(options.fov ?? 35, 1, 0.1, 200);
  const target = new THREE.Vector3();
  const place = (orbit: Orbit) => {
    camera.position.set(...orbitPosition(orbit, [target.x, target.y, target.z]));
    camera.lookAt(target);
  };
  const orbitNow = () => orbitThrough([camera.position.x, camera.position.y, camera.position.z], [target.x, target.y, target.z]);
  place({ azimuth: START_AZIMUTH, polar: START_POLAR, distance: options.distance ?? 8 });

  const hooks = new Set<(timeMs: number) => void>();
  const scheduler = new RenderScheduler((timeMs) => {
    for (const fn of [...hooks]) fn(timeMs);
    renderer.render(scene, camera);
  });
  const requestRender = () => scheduler.request();

  const resize = () => {
    const width = canvas.clientWidth;
    const height = canvas.clientHeight;
    if (width === 0 || height === 0) return;
    renderer.setSize(width, height, false);
    camera.aspect = width / height;
    camera.updateProjectionMatrix();
    requestRender();
  };
  const observer = new ResizeObserver(resize);
  observer.observe(canvas);
  resize();

  // The drag starts from wherever the camera stands, so a camera moved by code is turned from there.
  let interactive = true;
  let drag: { pointer: number; x: number; y: number; orbit: Orbit } | null = null;
  const onDown = (e: PointerEvent) => {
    if (!interactive || e.button !== 0) return;
    drag = { pointer: e.pointerId, x: e.clientX, y: e.clientY, orbit: orbitNow() };
    canvas.setPointerCapture?.(e.pointerId);
  };
  const onMove = (e: PointerEvent) => {
    if (drag === null || e.pointerId !== drag.pointer) return;
    place(dragOrbit(drag.orbit, e.clientX - drag.x, e.clientY - drag.y, canvas.clientHeight));
    requestRender();
  };
  const onUp = (e: PointerEvent) => {
    if (drag !== null && e.pointerId === drag.pointer) drag = null;
  };
  canvas.addEventListener('pointerdown', onDown);
  canvas.addEventListener('pointermove', onMove);
  canvas.addEventListener('pointerup', onUp);
  canvas.addEventListener('pointercancel', onUp);
  canvas.style.touchAction = 'none';

  return {
    scene,
    camera,
    renderer,
    requestRender,
    setTarget(next) {
      const orbit = orbitNow();
      target.copy(next);
      place(orbit);
      requestRender();
    },
    onBeforeRender(fn) {
      hooks.add(fn);
      return () => hooks.delete(fn);
    },
    setInteractive(on) {
      interactive = on;
      if (!on) drag = null;
    },
    dispose() {
      scheduler.dispose();
      observer.disconnect();
      canvas.removeEventListener('pointerdown', onDown);
      canvas.removeEventListener('pointermove', onMove);
      canvas.removeEventListener('pointerup', onUp);
      canvas.removeEventListener('pointercancel', onUp);
      hooks.clear();
      disposeObject(scene);
      renderer.dispose();
    },
  };
}

const isTexture = (value: unknown): value is THREE.Texture => value instanceof THREE.Texture;

function disposeMaterial(material: THREE.Material): void {
  for (const value of Object.values(material)) if (isTexture(value)) value.dispose();
  material.dispose();
}

/** Frees the GPU resources of `root` and everything under it (a model being replaced, or a whole scene). */
export function disposeObject(root: THREE.Object3D): void {
  root.traverse((node) => {
    const mesh = node as Partial<THREE.Mesh>;
    mesh.geometry?.dispose();
    const material = mesh.material;
    if (Array.isArray(material)) material.forEach(disposeMaterial);
    else if (material) disposeMaterial(material);
  });
  if (root instanceof THREE.Scene) {
    if (isTexture(root.background)) root.background.dispose();
    if (isTexture(root.environment)) root.environment.dispose();
  }
}
