// Standard Base64 of request and answer bodies (avatars of up to 3 MiB pass through here).

const SLICE = 32768;

/**
 * The bytes as one binary string, built in slices so that no call takes more arguments than
 * the engine allows, then encoded once: slices encoded apart would each end in padding, and
 * 32768 is not a multiple of 3, so every body over one slice would come out corrupted.
 */
export function bytesToBase64(bytes: Uint8Array): string {
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += SLICE) {
    parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + SLICE) as unknown as number[]));
  }
  return btoa(parts.join(''));
}

export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
