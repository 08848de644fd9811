#!/usr/bin/env node
// Writes a small keyboard model and a keyframe bundle for the developer page's animator: a case
// with an embedded texture and a row of three keys sharing one material, as named, nested nodes
// ("Tallowmere" > "Case", "Row 1" > "Key Q", "Key W", "Key E"). The names carry blanks, which the
// loader rewrites, so the authored names must still focus them.
// Usage: node tools/fixture-gltf/fixture-gltf.mjs <folder>  (writes keyboard.glb, keyboard.gltf
// without the texture, and keyframes.json)

import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { crc32, deflateSync } from 'node:zlib';

const FLOAT = 5126;
const UNSIGNED_SHORT = 5123;
const ARRAY_BUFFER = 34962;
const ELEMENT_ARRAY_BUFFER = 34963;

/** A box centred on the origin: 24 vertices (4 per face) with normals and texture coordinates. */
function box(w, h, d) {
  const [x, y, z] = [w / 2, h / 2, d / 2];
  const faces = [
    [[1, 0, 0], [[x, -y, z], [x, -y, -z], [x, y, -z], [x, y, z]]],
    [[-1, 0, 0], [[-x, -y, -z], [-x, -y, z], [-x, y, z], [-x, y, -z]]],
    [[0, 1, 0], [[-x, y, z], [x, y, z], [x, y, -z], [-x, y, -z]]],
    [[0, -1, 0], [[-x, -y, -z], [x, -y, -z], [x, -y, z], [-x, -y, z]]],
    [[0, 0, 1], [[-x, -y, z], [x, -y, z], [x, y, z], [-x, y, z]]],
    [[0, 0, -1], [[x, -y, -z], [-x, -y, -z], [-x, y, -z], [x, y, -z]]],
  ];
  const positions = [];
  const normals = [];
  const uvs = [];
  const indices = [];
  faces.forEach(([normal, corners], f) => {
    corners.forEach((c) => {
      positions.push(...c);
      normals.push(...normal);
    });
    uvs.push(0, 1, 1, 1, 1, 0, 0, 0);
    const o = f * 4;
    indices.push(o, o + 1, o + 2, o, o + 2, o + 3);
  });
  return { positions: new Float32Array(positions), normals: new Float32Array(normals), uvs: new Float32Array(uvs), indices: new Uint16Array(indices), half: [x, y, z] };
}

function pngChunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])) >>> 0, 0);
  return Buffer.concat([head, data, crc]);
}

/** A 4 × 4 RGB checker of ink and red, as a PNG file. */
export function checkerPng() {
  const size = 4;
  const ink = [0x37, 0x39, 0x45];
  const red = [0xda, 0x23, 0x1b];
  const rows = [];
  for (let y = 0; y < size; y++) {
    rows.push(0); // filter: none
    for (let x = 0; x < size; x++) rows.push(...((x + y) % 2 === 0 ? ink : red));
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8-bit RGB
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), pngChunk('IHDR', header), pngChunk('IDAT', deflateSync(Buffer.from(rows))), pngChunk('IEND', Buffer.alloc(0))]);
}

/** The glTF JSON and its one binary buffer; the texture is an image in a buffer view when asked. */
function keyboardModel({ texture }) {
  const parts = [];
  let length = 0;
  const bufferViews = [];
  const addView = (bytes, target) => {
    const data = Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const pad = (4 - (length % 4)) % 4;
    if (pad) parts.push(Buffer.alloc(pad));
    length += pad;
    bufferViews.push({ buffer: 0, byteOffset: length, byteLength: data.length, ...(target ? { target } : {}) });
    parts.push(data);
    length += data.length;
    return bufferViews.length - 1;
  };
  const accessors = [];
  const addMesh = (shape, material) => {
    const [x, y, z] = shape.half;
    const accessor = (view, componentType, count, type, extra = {}) => {
      accessors.push({ bufferView: view, componentType, count, type, ...extra });
      return accessors.length - 1;
    };
    const attributes = {
      POSITION: accessor(addView(shape.positions, ARRAY_BUFFER), FLOAT, 24, 'VEC3', { min: [-x, -y, -z], max: [x, y, z] }),
      NORMAL: accessor(addView(shape.normals, ARRAY_BUFFER), FLOAT, 24, 'VEC3'),
      TEXCOORD_0: accessor(addView(shape.uvs, ARRAY_BUFFER), FLOAT, 24, 'VEC2'),
    };
    const indices = accessor(addView(shape.indices, ELEMENT_ARRAY_BUFFER), UNSIGNED_SHORT, 36, 'SCALAR');
    return { primitives: [{ attributes, indices, material }] };
  };
  const meshes = [addMesh(box(4.6, 0.4, 1.8), 0), addMesh(box(0.9, 0.5, 0.9), 1)];
  const json = {
    asset: { version: '2.0', generator: 'corvane fixture-gltf' },
    scene: 0,
    scenes: [{ name: 'Keyboard', nodes: [0] }],
    nodes: [
      { name: 'Tallowmere', children: [1, 2] },
      { name: 'Case', mesh: 0 },
      { name: 'Row 1', translation: [0, 0.45, 0], children: [3, 4, 5] },
      { name: 'Key Q', mesh: 1, translation: [-1.2, 0, 0] },
      { name: 'Key W', mesh: 1, translation: [0, 0, 0] },
      { name: 'Key E', mesh: 1, translation: [1.2, 0, 0] },
    ],
    meshes,
    materials: [
      { name: 'Case', pbrMetallicRoughness: { baseColorFactor: [1, 1, 1, 1], metallicFactor: 0, roughnessFactor: 0.8 } },
      { name: 'Keycap', pbrMetallicRoughness: { baseColorFactor: [0.92, 0.92, 0.94, 1], metallicFactor: 0, roughnessFactor: 0.6 } },
    ],
    accessors,
    bufferViews,
    buffers: [],
  };
  if (texture) {
    json.images = [{ name: 'checker', mimeType: 'image/png', bufferView: addView(checkerPng()) }];
    json.samplers = [{ magFilter: 9728, minFilter: 9728 }];
    json.textures = [{ source: 0, sampler: 0 }];
    json.materials[0].pbrMetallicRoughness.baseColorTexture = { index: 0 };
  }
  const bin = Buffer.concat(parts);
  json.buffers.push({ byteLength: bin.length });
  return { json, bin };
}

function glbChunk(type, data, fill) {
  const padded = Buffer.concat([data, Buffer.alloc((4 - (data.length % 4)) % 4, fill)]);
  const head = Buffer.alloc(8);
  head.writeUInt32LE(padded.length, 0);
  head.writeUInt32LE(type, 4);
  return Buffer.concat([head, padded]);
}

/** The model as a binary glTF (.glb) with its texture in a buffer view. */
export function keyboardGlb() {
  const { json, bin } = keyboardModel({ texture: true });
  const chunks = Buffer.concat([glbChunk(0x4e4f534a, Buffer.from(JSON.stringify(json)), 0x20), glbChunk(0x004e4942, bin, 0)]);
  const header = Buffer.alloc(12);
  header.writeUInt32LE(0x46546c67, 0); // "glTF"
  header.writeUInt32LE(2, 4);
  header.writeUInt32LE(12 + chunks.length, 8);
  return Buffer.concat([header, chunks]);
}

/** The model as a text glTF with its buffer in a data: address, without the texture. */
export function keyboardGltf() {
  const { json, bin } = keyboardModel({ texture: false });
  json.buffers[0].uri = `data:application/octet-stream;base64,${bin.toString('base64')}`;
  return JSON.stringify(json);
}

/** Three keyframes: the whole board, then the row lifted, then one key, turning the short way. */
export function keyboardKeyframes() {
  const base = { polarDeg: 55, distance: 7, target: [0, 0.2, 0], dimOpacity: 0.25 };
  return {
    version: 1,
    generatedAt: '2026-01-01T00:00:00.000Z',
    keyframes: [
      { id: 'overview', name: 'Overview', timeMs: 0, azimuthDeg: 20, ...base },
      { id: 'row', name: 'Row 1', timeMs: 1000, azimuthDeg: 340, ...base, focusKeys: ['Row 1'], focusOffset: [0, 0.3, 0] },
      { id: 'key', name: 'Key W', timeMs: 2000, azimuthDeg: 300, ...base, distance: 5, focusKey: 'Key W', focusOffset: [0, 0.6, 0] },
    ],
  };
}

/** Writes keyboard.glb, keyboard.gltf and keyframes.json into `folder`; answers their paths. */
export function writeFixture(folder) {
  mkdirSync(folder, { recursive: true });
  const files = { glb: path.join(folder, 'keyboard.glb'), gltf: path.join(folder, 'keyboard.gltf'), keyframes: path.join(folder, 'keyframes.json') };
  writeFileSync(files.glb, keyboardGlb());
  writeFileSync(files.gltf, keyboardGltf());
  writeFileSync(files.keyframes, `${JSON.stringify(keyboardKeyframes(), null, 2)}\n`);
  return files;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const folder = process.argv[2];
  if (!folder) {
    console.error('usage: fixture-gltf.mjs <folder>');
    process.exit(2);
  }
  const files = writeFixture(folder);
  console.log(Object.values(files).join('\n'));
}
