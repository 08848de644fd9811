// The keycap of the 3D experiments: the reshaped rounded box, its edges, the legend lying on its
// dished top, the colours of an active or inactive cap and the glide of a pressed one.
import * as THREE from 'three';
import { mergeVertices } from 'three/examples/jsm/utils/BufferGeometryUtils.js';
import { KEYCAP_SIZE, reshapeKeycap } from './keycap-shape';

export const INK = '#373945';
export const WHITE = '#FFFFFF';
export const RED = '#DA231B';

export interface CapLook {
  body: string;
  edges: string;
  legend: string;
}

/** An inactive cap is white with ink edges and legend; an active one ink with red edges and a white legend. */
export const capLook = (active: boolean): CapLook => (active ? { body: INK, edges: RED, legend: WHITE } : { body: WHITE, edges: INK, legend: INK });

export const GLIDE_DEPTH = 0.12;
const GLIDE_RATE = 18;
const SETTLED = 1e-4;

/** One damped step of a cap's height towards `target` over `dtS` seconds; it lands exactly once close. */
export function glideStep(y: number, target: number, dtS: number): number {
  const next = target + (y - target) * Math.exp(-GLIDE_RATE * Math.max(0, dtS));
  return Math.abs(next - target) < SETTLED ? target : next;
}

const HALF = { x: KEYCAP_SIZE.width / 2, y: KEYCAP_SIZE.height / 2, z: KEYCAP_SIZE.depth / 2 };

/** Rounds a finely divided box's edges in place: each vertex ends at most `radius` from the inner box. */
function roundEdges(positions: THREE.BufferAttribute, radius: number): void {
  const inner = new THREE.Vector3(HALF.x - radius, HALF.y - radius, HALF.z - radius);
  const p = new THREE.Vector3();
  const core = new THREE.Vector3();
  for (let i = 0; i < positions.count; i++) {
    p.fromBufferAttribute(positions, i);
    core.copy(p).clamp(inner.clone().negate(), inner);
    p.sub(core).setLength(radius).add(core);
    positions.setXYZ(i, p.x, p.y, p.z);
  }
}

/** The cap's body: rounded, tapered, tilted and dished once, with its normals recomputed. */
export function keycapGeometry(): THREE.BufferGeometry {
  const box = new THREE.BoxGeometry(KEYCAP_SIZE.width, KEYCAP_SIZE.height, KEYCAP_SIZE.depth, 36, 16, 36);
  roundEdges(box.getAttribute('position') as THREE.BufferAttribute, KEYCAP_SIZE.radius);
  box.deleteAttribute('normal');
  box.deleteAttribute('uv');
  const geometry = mergeVertices(box);
  box.dispose();
  reshapeKeycap(geometry.getAttribute('position').array as Float32Array);
  geometry.computeVertexNormals();
  return geometry;
}

/** The cap's outline: the box's twelve edges, finely divided so that they follow the reshaped sides. */
function keycapEdges(): THREE.BufferGeometry {
  const box = new THREE.BoxGeometry(KEYCAP_SIZE.width, KEYCAP_SIZE.height, KEYCAP_SIZE.depth, 1, 16, 1);
  const edges = new THREE.EdgesGeometry(box, 20);
  box.dispose();
  reshapeKeycap(edges.getAttribute('position').array as Float32Array);
  return edges;
}

const LEGEND_SPAN = 1.1;
const LEGEND_LIFT = 0.004;

/** A square laid on the top face before reshaping, so it tapers, tilts and dips with the top. */
export function legendGeometry(): THREE.BufferGeometry {
  const plane = new THREE.PlaneGeometry(LEGEND_SPAN, LEGEND_SPAN, 16, 16);
  plane.rotateX(-Math.PI / 2);
  plane.translate(0, HALF.y, 0);
  const positions = plane.getAttribute('position');
  reshapeKeycap(positions.array as Float32Array);
  for (let i = 0; i < positions.count; i++) positions.setY(i, positions.getY(i) + LEGEND_LIFT);
  plane.computeVertexNormals();
  return plane;
}

const TEXTURE_SIZE = 256;

/** The font size that fits `width` (measured at `probe`) into the legend's square with a margin. */
export const legendFontSize = (width: number, probe: number) => Math.min(probe, width > 0 ? (probe * TEXTURE_SIZE * 0.78) / width : probe);

function drawLegend(context: CanvasRenderingContext2D, text: string, colour: string, family: string): void {
  const probe = 180;
  context.clearRect(0, 0, TEXTURE_SIZE, TEXTURE_SIZE);
  context.font = `bold ${probe}px ${family}`;
  const size = legendFontSize(context.measureText(text).width, probe);
  context.font = `bold ${size}px ${family}`;
  context.fillStyle = colour;
  context.textAlign = 'center';
  context.textBaseline = 'middle';
  context.fillText(text, TEXTURE_SIZE / 2, TEXTURE_SIZE / 2);
}

/** Shared geometry of every cap on a stage; freed by the stage. */
export interface CapGeometry {
  body: THREE.BufferGeometry;
  edges: THREE.BufferGeometry;
  legend: THREE.BufferGeometry;
  ring: THREE.BufferGeometry;
}

export function capGeometry(): CapGeometry {
  const ring = new THREE.RingGeometry(1.32, 1.38, 64);
  ring.rotateX(-Math.PI / 2);
  return { body: keycapGeometry(), edges: keycapEdges(), legend: legendGeometry(), ring };
}

const FLOOR = -HALF.y - 0.004;

/** One cap: its look follows `active`, its height glides with `pressed || active`. */
export class Keycap {
  readonly group = new THREE.Group();
  readonly body: THREE.Mesh;
  private readonly lift = new THREE.Group();
  private readonly bodyMaterial = new THREE.MeshStandardMaterial({ roughness: 0.55, metalness: 0 });
  private readonly edgeMaterial = new THREE.LineBasicMaterial();
  private readonly legendMaterial: THREE.MeshBasicMaterial;
  private readonly ring: THREE.Mesh;
  private readonly canvas = document.createElement('canvas');
  private readonly texture: THREE.CanvasTexture;
  private legend = '';
  private active = false;
  private pressed = false;

  constructor(
    geometry: CapGeometry,
    private readonly family: string,
    legend: string,
  ) {
    this.canvas.width = TEXTURE_SIZE;
    this.canvas.height = TEXTURE_SIZE;
    this.texture = new THREE.CanvasTexture(this.canvas);
    this.texture.colorSpace = THREE.SRGBColorSpace;
    this.texture.anisotropy = 4;
    this.legendMaterial = new THREE.MeshBasicMaterial({ map: this.texture, transparent: true, depthWrite: false, polygonOffset: true, polygonOffsetFactor: -2 });
    this.body = new THREE.Mesh(geometry.body, this.bodyMaterial);
    this.lift.add(this.body, new THREE.LineSegments(geometry.edges, this.edgeMaterial), new THREE.Mesh(geometry.legend, this.legendMaterial));
    this.ring = new THREE.Mesh(geometry.ring, new THREE.MeshBasicMaterial({ color: INK }));
    this.ring.position.y = FLOOR;
    this.ring.visible = false;
    this.group.add(this.lift, this.ring);
    this.legend = legend;
    this.paint();
  }

  setLegend(legend: string): void {
    if (legend === this.legend) return;
    this.legend = legend;
    this.paint();
  }

  setActive(active: boolean): void {
    if (active === this.active) return;
    this.active = active;
    this.paint();
  }

  setPressed(pressed: boolean): void {
    this.pressed = pressed;
  }

  setSelected(selected: boolean): void {
    this.ring.visible = selected;
  }

  /** Moves the cap one frame towards its rest height; true while it still moves. */
  step(dtS: number): boolean {
    const target = this.pressed || this.active ? -GLIDE_DEPTH : 0;
    this.lift.position.y = glideStep(this.lift.position.y, target, dtS);
    return this.lift.position.y !== target;
  }

  private paint(): void {
    const look = capLook(this.active);
    this.bodyMaterial.color.set(look.body);
    this.edgeMaterial.color.set(look.edges);
    const context = this.canvas.getContext('2d');
    if (context) drawLegend(context, this.legend, look.legend, this.family);
    this.texture.needsUpdate = true;
  }
}

export const LEGEND_FONT_URL = '/fonts/Cousine-Bold.ttf';
const LEGEND_FAMILY = 'Corvane Legend';

let legendFont: Promise<string> | null = null;

/** The CSS family to draw legends in: the legend font once loaded, else the browser's monospace. */
export function loadLegendFont(): Promise<string> {
  legendFont ??= (async () => {
    try {
      const face = new FontFace(LEGEND_FAMILY, `url(${LEGEND_FONT_URL})`, { weight: 'bold' });
      document.fonts.add(await face.load());
      return `"${LEGEND_FAMILY}"`;
    } catch {
      legendFont = null;
      return 'monospace';
    }
  })();
  return legendFont;
}
