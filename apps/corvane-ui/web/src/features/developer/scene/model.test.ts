import { BoxGeometry, Group, Mesh, MeshStandardMaterial, type Object3D } from 'three';
import { describe, expect, test } from 'vitest';
import { keyboardGltf, keyboardKeyframes } from '../../../../../../../tools/fixture-gltf/fixture-gltf.mjs';
import { parseKeyframeBundle } from './keyframes';
import { animatedParts, applyFrame, restoreModel, type AnimatedPart } from './model-animation';
import { dataAddressBytes, readModel } from './model-file';
import { focusTable, objectsAt, spanAt } from './playback';

const bytes = (text: string) => new TextEncoder().encode(text).buffer;

async function fixtureModel(): Promise<Object3D> {
  const read = await readModel(bytes(keyboardGltf()));
  if (!read.ok) throw new Error(read.error);
  return read.root;
}

describe('picked model files', () => {
  test('a text glTF with its buffer in a data: address loads with its named, nested nodes', async () => {
    const root = await fixtureModel();
    const names: string[] = [];
    root.traverse((o) => names.push(`${o.parent?.name ?? ''}/${String(o.userData['name'] ?? o.name)}`));
    expect(names).toEqual(expect.arrayContaining(['Keyboard/Tallowmere', 'Tallowmere/Case', 'Tallowmere/Row 1', 'Row_1/Key Q', 'Row_1/Key W', 'Row_1/Key E']));
  });

  const external = JSON.stringify({ asset: { version: '2.0' }, buffers: [{ uri: 'keyboard.bin', byteLength: 4 }], bufferViews: [{ buffer: 0, byteLength: 4 }], accessors: [{ bufferView: 0, componentType: 5126, count: 1, type: 'SCALAR' }], meshes: [{ primitives: [{ attributes: { POSITION: 0 } }] }], nodes: [{ mesh: 0 }], scenes: [{ nodes: [0] }] });
  test.each([
    ['text that is not glTF', 'not glTF at all', 'Unexpected token'],
    ['a glTF 1 asset', JSON.stringify({ asset: { version: '1.0' } }), 'Unsupported asset. glTF versions >=2.0 are supported.'],
    ['a buffer in a separate file', external, 'the model needs the separate file "keyboard.bin"; pick a .glb or a .gltf with embedded buffers'],
  ])('%s is refused with a reason', async (_case, text, error) => {
    const read = await readModel(bytes(text));
    expect(read.ok).toBe(false);
    expect(!read.ok && read.error).toContain(error);
  });

  test.each([
    ['data:application/octet-stream;base64,AAEC/w==', [0, 1, 2, 255]],
    ['data:,a%20b', [97, 32, 98]],
    ['keyboard.bin', null],
  ])('the bytes of %s', (address, expected) => {
    const read = dataAddressBytes(address);
    expect(read === null ? null : [...new Uint8Array(read)]).toEqual(expected);
  });
});

describe('the model under playback', () => {
  const bundle = parseKeyframeBundle(keyboardKeyframes());
  if (!bundle.ok) throw new Error(bundle.error);
  const keyframes = bundle.bundle.keyframes;

  async function playedAt(t: number) {
    const parts = animatedParts(await fixtureModel());
    const out = { opacity: new Float32Array(parts.length), offset: new Float32Array(parts.length * 3) };
    objectsAt(keyframes, focusTable(parts, keyframes), spanAt(keyframes, t), out);
    applyFrame(parts, out);
    return parts;
  }
  const byName = (parts: AnimatedPart[], name: string) => parts.find((p) => p.object.userData['name'] === name)!;
  const shown = (p: AnimatedPart) => {
    const m = p.materials[0]!.material;
    return [Number(m.opacity.toFixed(3)), m.transparent, m.depthWrite, Number(p.object.position.y.toFixed(3))];
  };

  test.each([
    // The row is focused by its authored name (the loader calls it "Row_1"); its keys rise.
    [1000, { Case: [0.25, true, false, 0], 'Key Q': [1, false, true, 0.3], 'Key W': [1, false, true, 0.3] }],
    // One key of three that share a material: the others fade alone.
    [2000, { Case: [0.25, true, false, 0], 'Key Q': [0.25, true, false, 0], 'Key W': [1, false, true, 0.6] }],
    [1500, { Case: [0.25, true, false, 0], 'Key Q': [0.625, true, false, 0.15], 'Key W': [1, false, true, 0.45] }],
  ])('at %d ms', async (t, expected) => {
    const parts = await playedAt(t);
    expect(Object.fromEntries(Object.keys(expected).map((name) => [name, shown(byName(parts, name))]))).toEqual(expected);
  });

  test('put back, the model stands as loaded and draws into the depth buffer again', async () => {
    const parts = await playedAt(2000);
    restoreModel(parts);
    expect(['Case', 'Key Q', 'Key W'].map((n) => shown(byName(parts, n)))).toEqual([
      [1, false, true, 0],
      [1, false, true, 0],
      [1, false, true, 0],
    ]);
  });

  test('a material the model itself blends stays blended at full opacity', () => {
    const root = new Group();
    root.add(new Mesh(new BoxGeometry(), new MeshStandardMaterial({ transparent: true, opacity: 0.5 })));
    const parts = animatedParts(root);
    applyFrame(parts, { opacity: new Float32Array([1]), offset: new Float32Array(3) });
    expect(parts[0]!.materials[0]!.material.transparent).toBe(true);
  });
});
