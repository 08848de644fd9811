import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { Box3, PerspectiveCamera, Scene, Sphere, Vector3, type Mesh, type WebGLRenderer } from 'three';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { keyboardGltf, keyboardKeyframes } from '../../../../../../tools/fixture-gltf/fixture-gltf.mjs';
import { KeyboardAnimator, NO_MODEL_HINT } from './keyboard-animator';
import { readModel } from './scene/model-file';
import type { SceneView } from './scene/scene-view';

// The real reader, watched: a test can wait for a read it did not start itself.
vi.mock('./scene/model-file', async (actual) => {
  const file = await actual<typeof import('./scene/model-file')>();
  return { ...file, readModel: vi.fn(file.readModel) };
});

afterEach(cleanup);

/** A view without WebGL: the frame hooks run when the test says so. */
function fakeView() {
  const hooks = new Set<(timeMs: number) => void>();
  const state = { interactive: true, disposed: false, renders: 0 };
  const view: SceneView = {
    scene: new Scene(),
    camera: new PerspectiveCamera(),
    renderer: null as unknown as WebGLRenderer,
    requestRender: () => void (state.renders += 1),
    setTarget: () => {},
    onBeforeRender(fn) {
      hooks.add(fn);
      return () => hooks.delete(fn);
    },
    setInteractive: (on) => void (state.interactive = on),
    dispose: () => void (state.disposed = true),
  };
  const frame = (timeMs: number) => act(() => hooks.forEach((fn) => fn(timeMs)));
  return { view, state, frame };
}

function setup() {
  const fake = fakeView();
  const page = render(<KeyboardAnimator createView={() => fake.view} />);
  const pick = (label: string, name: string, text: string) => fireEvent.change(screen.getByLabelText(label, { selector: 'input' }), { target: { files: [new File([text], name)] } });
  return { ...fake, page, pick, play: () => screen.getByRole('button', { name: /^▶ Play/ }) };
}

const bundle = (over: Record<string, unknown>) => JSON.stringify({ ...keyboardKeyframes(), ...over });

describe('keyboard animator', () => {
  test.each([
    ['[1, 2]', 'Keyframe bundle is not an object'],
    [bundle({ version: 2 }), 'Unsupported keyframe bundle version: 2 (expected 1)'],
    [bundle({ keyframes: undefined }), 'Keyframe bundle has no keyframes array'],
    [bundle({ keyframes: [{ id: 'x' }] }), 'Keyframe bundle has no valid keyframes'],
    ['{"version": 1,', /^keyframes\.json is not JSON: /],
  ])('a bad keyframe file %s shows its error and keeps what was loaded', async (text, error) => {
    const { pick, play } = setup();
    pick('Load keyframes', 'keyframes.json', JSON.stringify(keyboardKeyframes()));
    await screen.findByRole('button', { name: '▶ Play (2.00 s)' });
    pick('Load keyframes', 'keyframes.json', text);
    expect((await screen.findByRole('alert')).textContent).toMatch(error);
    expect(play().textContent).toBe('▶ Play (2.00 s)');
  });

  test('play waits for both files, then flies through the timeline and stops on the last keyframe', async () => {
    const { pick, play, frame, state, view } = setup();
    expect(screen.getByText(NO_MODEL_HINT)).toBeTruthy();
    expect(play().textContent).toBe('▶ Play');
    pick('Load keyframes', 'keyframes.json', JSON.stringify(keyboardKeyframes()));
    await waitFor(() => expect(play().textContent).toBe('▶ Play (2.00 s)'));
    expect((play() as HTMLButtonElement).disabled).toBe(true);
    pick('Load model', 'keyboard.gltf', keyboardGltf());
    await waitFor(() => expect((play() as HTMLButtonElement).disabled).toBe(false));
    expect(screen.queryByText(NO_MODEL_HINT)).toBeNull();
    expect(view.scene.getObjectByName('Row_1')).toBeTruthy();

    fireEvent.click(play());
    expect(state.interactive).toBe(false); // no dragging while it plays
    const readout = screen.getByLabelText('Timeline position');
    frame(5000);
    frame(6000);
    expect(readout.textContent).toBe('1.00 s of 2.00 s');
    const keyW = view.scene.getObjectByName('Key_W')!;
    expect(keyW.position.y).toBeCloseTo(0.3);
    frame(9000);
    expect(readout.textContent).toBe('2.00 s of 2.00 s');
    expect(keyW.position.y).toBeCloseTo(0.6);
    await waitFor(() => expect(state.interactive).toBe(true));
    frame(9500);
    expect(readout.textContent).toBe('2.00 s of 2.00 s');
  });

  test('with Loop the timeline starts again', async () => {
    const { pick, play, frame } = setup();
    pick('Load keyframes', 'keyframes.json', JSON.stringify(keyboardKeyframes()));
    pick('Load model', 'keyboard.gltf', keyboardGltf());
    await waitFor(() => expect((play() as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(screen.getByRole('checkbox', { name: 'Loop' }));
    fireEvent.click(play());
    frame(100);
    frame(2600);
    expect(screen.getByLabelText('Timeline position').textContent).toBe('0.50 s of 2.00 s');
  });

  test('a model file that cannot be read shows why and keeps the model shown', async () => {
    const { pick } = setup();
    pick('Load model', 'keyboard.gltf', keyboardGltf());
    await screen.findByText('Model: keyboard.gltf');
    const locked = new File([], 'locked.glb');
    locked.arrayBuffer = () => Promise.reject(new Error('permission denied'));
    fireEvent.change(screen.getByLabelText('Load model', { selector: 'input' }), { target: { files: [locked] } });
    expect((await screen.findByRole('alert')).textContent).toBe('Couldn’t load locked.glb: permission denied');
    expect(screen.getByText('Model: keyboard.gltf')).toBeTruthy();
  });

  test('a model still being read when another is picked is dropped, and so is one read after the animator closed', async () => {
    const { pick, view, state, page } = setup();
    // A file whose bytes come when the test says; answers the model read from them.
    const slowFile = (name: string) => {
      let give: (bytes: ArrayBuffer) => void = () => {};
      const file = new File([], name);
      file.arrayBuffer = () => new Promise((resolve) => (give = resolve));
      return {
        file,
        finish: async () => {
          await act(async () => give(new TextEncoder().encode(keyboardGltf()).buffer));
          await act(async () => void (await vi.mocked(readModel).mock.results.at(-1)!.value));
        },
      };
    };
    const input = () => screen.getByLabelText('Load model', { selector: 'input' });
    const models = () => view.scene.children.filter((c) => c.getObjectByName('Tallowmere'));
    const first = slowFile('first.gltf');
    fireEvent.change(input(), { target: { files: [first.file] } });
    pick('Load model', 'second.gltf', keyboardGltf());
    await screen.findByText('Model: second.gltf');
    const [shown] = models();
    await first.finish();
    expect(screen.getByText('Model: second.gltf')).toBeTruthy();
    expect(models()).toHaveLength(1);
    expect(models()[0]).toBe(shown);

    const late = slowFile('late.gltf');
    fireEvent.change(input(), { target: { files: [late.file] } });
    page.unmount();
    expect(state.disposed).toBe(true);
    await late.finish();
    expect(models()).toHaveLength(1);
  });

  test('a model without keyframes is framed; a replaced one leaves the scene; closing the animator frees the view', async () => {
    const { pick, play, view, state, page } = setup();
    pick('Load model', 'keyboard.gltf', keyboardGltf());
    await waitFor(() => expect(view.scene.getObjectByName('Tallowmere')).toBeTruthy());
    const first = view.scene.getObjectByName('Tallowmere')!.parent!;
    const bounds = new Box3().setFromObject(first).getBoundingSphere(new Sphere());
    expect(view.camera.position.distanceTo(bounds.center)).toBeCloseTo(bounds.radius * 2.6);
    const looking = view.camera.getWorldDirection(new Vector3());
    expect(looking.dot(bounds.center.clone().sub(view.camera.position).normalize())).toBeCloseTo(1);
    const caseMesh = first.getObjectByName('Case') as Mesh;
    let freed = false;
    caseMesh.geometry.addEventListener('dispose', () => (freed = true));
    pick('Load model', 'other.gltf', keyboardGltf());
    await screen.findByText('Model: other.gltf');
    expect([first.parent, freed]).toEqual([null, true]);
    expect(view.scene.getObjectByName('Tallowmere')!.parent).not.toBe(first);
    pick('Load model', 'broken.glb', 'glTF?');
    expect((await screen.findByRole('alert')).textContent).toMatch(/^Couldn’t load broken\.glb: /);
    expect(screen.getByText('Model: other.gltf')).toBeTruthy();
    expect(play()).toBeTruthy();
    page.unmount();
    expect(state.disposed).toBe(true);
  });
});
