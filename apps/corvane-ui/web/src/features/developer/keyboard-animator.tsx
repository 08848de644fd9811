// The keyboard animator: a picked glTF model played through a picked keyframe bundle, the camera
// flying between keyframes while the focused parts stand out and the rest fade.
import { useEffect, useRef, useState } from 'react';
import { Box3, Sphere, Vector3, type Object3D } from 'three';
import { Alert, Button, Paper } from '../../kit';
import { parseKeyframeBundle, type Keyframe } from './scene/keyframes';
import { animatedParts, applyFrame, restoreModel, type AnimatedPart } from './scene/model-animation';
import { readModel } from './scene/model-file';
import { cameraAt, cameraPosition, focusTable, objectsAt, spanAt, timelineTime, type FrameOut } from './scene/playback';
import { createSceneView, disposeObject, type SceneView } from './scene/scene-view';

export const NO_MODEL_HINT =
  'Load a glTF first. Use the workshop’s focus-set + offset machinery to author a keyframe JSON, then load both here to see the same animation play back outside the workshop.';

interface LoadedModel {
  root: Object3D;
  parts: AnimatedPart[];
}

/** What the frame hook reads: kept outside React so a frame never waits for a render. */
interface Player {
  view: SceneView | null;
  model: LoadedModel | null;
  keyframes: Keyframe[] | null;
  focus: Uint8Array;
  out: FrameOut;
  /** Wall-clock start of the current play, set on its first frame; null while stopped. */
  playing: { startMs: number | null } | null;
  loop: boolean;
}

const seconds = (ms: number) => `${(ms / 1000).toFixed(2)} s`;
const timelineLength = (keyframes: readonly Keyframe[]) => keyframes[keyframes.length - 1]!.timeMs - keyframes[0]!.timeMs;

function prepare(player: Player): void {
  const { model, keyframes } = player;
  const count = model?.parts.length ?? 0;
  player.out = { opacity: new Float32Array(count), offset: new Float32Array(count * 3) };
  player.focus = model && keyframes ? focusTable(model.parts, keyframes) : new Uint8Array(0);
}

/** Stands the camera and the model where the timeline is at `t`. */
function showAt(player: Player, t: number): void {
  const { view, model, keyframes } = player;
  if (!view || !keyframes) return;
  const span = spanAt(keyframes, t);
  const pose = cameraAt(keyframes, span);
  view.setTarget(new Vector3(...pose.target));
  view.camera.position.set(...cameraPosition(pose));
  view.camera.lookAt(...pose.target);
  if (model) {
    objectsAt(keyframes, player.focus, span, player.out);
    applyFrame(model.parts, player.out);
  }
  view.requestRender();
}

const boundsOf = (root: Object3D) => new Box3().setFromObject(root).getBoundingSphere(new Sphere());

/** Without keyframes: the model as loaded, framed from where the camera looks. */
function showLoaded(player: Player, bounds: Sphere): void {
  const { view, model } = player;
  if (!view || !model) return;
  restoreModel(model.parts);
  if (bounds.radius > 0) {
    const camera = view.camera;
    const away = camera.getWorldDirection(new Vector3()).negate();
    view.setTarget(bounds.center);
    camera.position.copy(bounds.center).addScaledVector(away, bounds.radius * 2.6);
    camera.lookAt(bounds.center);
  }
  view.requestRender();
}

/** Room for the model however large its units: the far plane well behind it. */
function fitDepth(view: SceneView, bounds: Sphere): void {
  view.camera.far = Math.max(200, bounds.radius * 20);
  view.camera.updateProjectionMatrix();
}

export function KeyboardAnimator({ createView = createSceneView }: { createView?: typeof createSceneView }) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const readoutRef = useRef<HTMLOutputElement>(null);
  const player = useRef<Player>({ view: null, model: null, keyframes: null, focus: new Uint8Array(0), out: { opacity: new Float32Array(0), offset: new Float32Array(0) }, playing: null, loop: false });
  const loads = useRef(0);
  const [modelName, setModelName] = useState<string | null>(null);
  const [modelError, setModelError] = useState<string | null>(null);
  const [keyframes, setKeyframes] = useState<Keyframe[] | null>(null);
  const [keyframeError, setKeyframeError] = useState<string | null>(null);
  const [playing, setPlaying] = useState(false);
  const [loop, setLoop] = useState(false);
  const [interactive, setInteractive] = useState(true);
  const [viewError, setViewError] = useState<string | null>(null);

  const showReadout = (t: number) => {
    const p = player.current;
    if (readoutRef.current && p.keyframes) readoutRef.current.textContent = `${seconds(t - p.keyframes[0]!.timeMs)} of ${seconds(timelineLength(p.keyframes))}`;
  };

  useEffect(() => {
    const p = player.current;
    let view: SceneView;
    try {
      view = createView(canvasRef.current!, { fov: 40, distance: 8 });
    } catch (error) {
      // No WebGL here: the rest of the page goes on without the animator's view.
      setViewError(`The 3D view couldn’t start: ${error instanceof Error ? error.message : String(error)}`);
      return;
    }
    p.view = view;
    const removeHook = view.onBeforeRender((timeMs) => {
      const play = p.playing;
      if (!play || !p.keyframes) return;
      play.startMs ??= timeMs;
      const elapsed = timeMs - play.startMs;
      const t = timelineTime(p.keyframes, elapsed, p.loop);
      showAt(p, t);
      showReadout(t);
      if (!p.loop && elapsed >= timelineLength(p.keyframes)) {
        p.playing = null;
        setPlaying(false);
      }
    });
    view.requestRender();
    return () => {
      loads.current += 1; // a model still being read is dropped
      removeHook();
      p.playing = null;
      p.model = null;
      p.view = null;
      view.dispose(); // frees the scene with the model in it
    };
    // One view for the animator's whole life.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    player.current.loop = loop;
  }, [loop]);

  useEffect(() => {
    player.current.view?.setInteractive(interactive && !playing);
  }, [interactive, playing]);

  const pickModel = async (file: File) => {
    const load = ++loads.current;
    let bytes: ArrayBuffer;
    try {
      bytes = await file.arrayBuffer();
    } catch (error) {
      // A file that cannot be read (gone, or no permission) is refused like one that cannot be parsed.
      if (load === loads.current) setModelError(`Couldn’t load ${file.name}: ${error instanceof Error ? error.message : String(error)}`);
      return;
    }
    const read = await readModel(bytes);
    const p = player.current;
    if (load !== loads.current || !p.view) {
      if (read.ok) disposeObject(read.root);
      return;
    }
    if (!read.ok) {
      setModelError(`Couldn’t load ${file.name}: ${read.error}`);
      return;
    }
    if (p.model) {
      p.model.root.removeFromParent();
      disposeObject(p.model.root);
    }
    p.playing = null;
    setPlaying(false);
    p.model = { root: read.root, parts: animatedParts(read.root) };
    p.view.scene.add(read.root);
    const bounds = boundsOf(read.root);
    fitDepth(p.view, bounds);
    prepare(p);
    setModelError(null);
    setModelName(file.name);
    if (p.keyframes) showAt(p, p.keyframes[0]!.timeMs);
    else showLoaded(p, bounds);
  };

  const pickKeyframes = async (file: File) => {
    let json: unknown;
    try {
      json = JSON.parse(await file.text());
    } catch (error) {
      setKeyframeError(`${file.name} is not JSON: ${error instanceof Error ? error.message : String(error)}`);
      return;
    }
    const parsed = parseKeyframeBundle(json);
    if (!parsed.ok) {
      setKeyframeError(parsed.error);
      return;
    }
    const p = player.current;
    p.playing = null;
    setPlaying(false);
    p.keyframes = parsed.bundle.keyframes;
    prepare(p);
    setKeyframes(parsed.bundle.keyframes);
    setKeyframeError(null);
    showAt(p, parsed.bundle.keyframes[0]!.timeMs);
    showReadout(parsed.bundle.keyframes[0]!.timeMs);
  };

  const play = () => {
    const p = player.current;
    p.playing = { startMs: null };
    setPlaying(true);
    p.view?.requestRender();
  };

  return (
    <Paper className="developer-panel keyboard-animator">
      <h2>Keyboard Animator (spike)</h2>
      <div className="animator-controls">
        <FilePick label="Load model" accept=".glb,.gltf" onPick={pickModel} />
        <FilePick label="Load keyframes" accept=".json,application/json" onPick={pickKeyframes} />
        <Button variant="filled" disabled={!modelName || !keyframes} onClick={play}>
          {keyframes ? `▶ Play (${seconds(timelineLength(keyframes))})` : '▶ Play'}
        </Button>
        <label className="developer-mode-check">
          <input type="checkbox" checked={loop} onChange={(e) => setLoop(e.target.checked)} />
          Loop
        </label>
        <label className="developer-mode-check">
          <input type="checkbox" checked={interactive} onChange={(e) => setInteractive(e.target.checked)} />
          Interactive
        </label>
        <output ref={readoutRef} className="animator-readout" aria-label="Timeline position" />
      </div>
      {modelName && <p className="developer-caption">Model: {modelName}</p>}
      {viewError && <Alert status="error">{viewError}</Alert>}
      {modelError && <Alert status="error">{modelError}</Alert>}
      {keyframeError && <Alert status="error">{keyframeError}</Alert>}
      {!modelName && <p className="developer-caption">{NO_MODEL_HINT}</p>}
      <canvas ref={canvasRef} className="animator-canvas" role="img" aria-label="Keyboard animator view" />
    </Paper>
  );
}

/** A button that opens the file picker; the file input itself stays hidden. */
function FilePick({ label, accept, onPick }: { label: string; accept: string; onPick: (file: File) => Promise<void> }) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <>
      <Button variant="outlined" onClick={() => input.current?.click()}>
        {label}
      </Button>
      <input
        ref={input}
        type="file"
        accept={accept}
        aria-label={label}
        hidden
        onChange={(e) => {
          const file = e.target.files?.[0];
          e.target.value = ''; // picking the same file again reloads it
          if (file) void onPick(file);
        }}
      />
    </>
  );
}
