// A picked .glb/.gltf read into a three.js scene graph under the page's content policy: fetches
// of blob: and data: addresses are refused (connect-src), images may come from either (img-src).
// So the file's bytes come from File.arrayBuffer(), buffers in data: addresses are decoded here,
// and embedded images load through <img> elements instead of three's fetch-based bitmap loader.
import { TextureLoader, type Loader, type Object3D } from 'three';
import { GLTFLoader, type GLTFParser } from 'three/examples/jsm/loaders/GLTFLoader.js';

export type ModelRead = { ok: true; root: Object3D } | { ok: false; error: string };

const DATA_ADDRESS = /^data:[^,]*?(;base64)?,(.*)$/s;

/** The bytes of a data: address, or null when the text is not one. */
export function dataAddressBytes(address: string): ArrayBuffer | null {
  const match = DATA_ADDRESS.exec(address);
  if (!match) return null;
  const text = match[1] ? atob(match[2]!) : match[2]!.replace(/%([0-9a-f]{2})/gi, (_, hex: string) => String.fromCharCode(parseInt(hex, 16)));
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes.buffer;
}

/** Stands in for three's file loader: only data: buffers, since a picked file has no folder. */
function embeddedBuffers(missing: string[]) {
  return {
    load(address: string, onLoad: (data: ArrayBuffer) => void, _onProgress: unknown, onError: (error: unknown) => void) {
      const bytes = dataAddressBytes(address);
      if (bytes) return onLoad(bytes);
      missing.push(address);
      onError(new Error(address));
    },
  };
}

/** Parses a picked model file's bytes. */
export async function readModel(bytes: ArrayBuffer): Promise<ModelRead> {
  const missing: string[] = [];
  const pickedFileLoading = (parser: GLTFParser) => {
    const internals = parser as unknown as { textureLoader: Loader; fileLoader: unknown; options: { manager: Loader['manager'] } };
    internals.textureLoader = new TextureLoader(internals.options.manager);
    internals.fileLoader = embeddedBuffers(missing);
    return { name: 'corvane_picked_file' };
  };
  try {
    const gltf = await new GLTFLoader().register(pickedFileLoading).parseAsync(bytes, '');
    return { ok: true, root: gltf.scene };
  } catch (error) {
    if (missing.length > 0) return { ok: false, error: `the model needs the separate file "${missing[0]}"; pick a .glb or a .gltf with embedded buffers` };
    // three's own messages lead with the loader's name; the reason is what the user needs.
    const text = error instanceof Error ? error.message : String(error);
    return { ok: false, error: text.replace(/^THREE\.GLTFLoader: /, '') };
  }
}
