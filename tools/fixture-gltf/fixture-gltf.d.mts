export function checkerPng(): Buffer;
export function keyboardGlb(): Buffer;
export function keyboardGltf(): string;
export function keyboardKeyframes(): Record<string, unknown>;
export function writeFixture(folder: string): { glb: string; gltf: string; keyframes: string };
