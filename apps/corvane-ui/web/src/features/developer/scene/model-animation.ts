// The loaded model under playback: each mesh and line set with the keys that may focus it (its
// own and its ancestors' names and identities), its loaded position and its own materials, so
// one object can fade while another sharing its material stays solid.
import type { Material, Object3D, Vector3 } from 'three';
import type { AnimatedObject, FrameOut } from './playback';

interface OwnMaterial {
  material: Material;
  loadedTransparent: boolean;
  loadedDepthWrite: boolean;
}

export interface AnimatedPart extends AnimatedObject {
  object: Object3D;
  loadedPosition: Vector3;
  materials: OwnMaterial[];
}

type Drawn = Object3D & { material: Material | Material[] };

const isDrawn = (o: Object3D): o is Drawn => ('isMesh' in o && o.isMesh === true) || ('isLine' in o && o.isLine === true);

/** The names an object answers to: the loader's (blanks and dots rewritten) and the file's own. */
function ownKeys(o: Object3D): string[] {
  const keys = [o.uuid];
  if (o.name !== '') keys.push(o.name);
  const authored: unknown = o.userData['name'];
  if (typeof authored === 'string' && authored !== '' && authored !== o.name) keys.push(authored);
  return keys;
}

/** Walks the model once per load; gives each drawn object materials of its own. */
export function animatedParts(root: Object3D): AnimatedPart[] {
  const parts: AnimatedPart[] = [];
  const visit = (o: Object3D, inherited: readonly string[]) => {
    const keys = [...ownKeys(o), ...inherited];
    if (isDrawn(o)) {
      const own = (m: Material) => m.clone();
      const originals = Array.isArray(o.material) ? o.material : [o.material];
      const copies = originals.map(own);
      o.material = Array.isArray(o.material) ? copies : copies[0]!;
      parts.push({
        object: o,
        keys,
        loadedPosition: o.position.clone(),
        materials: copies.map((material) => ({ material, loadedTransparent: material.transparent, loadedDepthWrite: material.depthWrite })),
      });
    }
    for (const child of o.children) visit(child, keys);
  };
  const shared = new Set<Material>();
  root.traverse((o) => {
    if (isDrawn(o)) for (const m of Array.isArray(o.material) ? o.material : [o.material]) shared.add(m);
  });
  visit(root, []);
  // The loader's materials are replaced by the copies; the copies share their textures.
  for (const m of shared) m.dispose();
  return parts;
}

function setOpacity(m: OwnMaterial, opacity: number): void {
  const material = m.material;
  material.opacity = opacity;
  // Below full opacity a faded object is blended and leaves the depth buffer to what is behind it.
  const transparent = opacity < 1 || m.loadedTransparent;
  const depthWrite = opacity < 1 ? false : m.loadedDepthWrite;
  if (material.transparent !== transparent) {
    material.transparent = transparent;
    material.needsUpdate = true;
  }
  material.depthWrite = depthWrite;
}

/** Writes one frame's opacities and offsets (from objectsAt) onto the model. */
export function applyFrame(parts: readonly AnimatedPart[], frame: FrameOut): void {
  for (let i = 0; i < parts.length; i++) {
    const part = parts[i]!;
    const opacity = frame.opacity[i]!;
    for (const m of part.materials) setOpacity(m, opacity);
    const p = part.loadedPosition;
    part.object.position.set(p.x + frame.offset[i * 3]!, p.y + frame.offset[i * 3 + 1]!, p.z + frame.offset[i * 3 + 2]!);
  }
}

/** Puts the model back as loaded: positions and full opacity. */
export function restoreModel(parts: readonly AnimatedPart[]): void {
  for (const part of parts) {
    for (const m of part.materials) setOpacity(m, 1);
    part.object.position.copy(part.loadedPosition);
  }
}
