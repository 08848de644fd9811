export const keysymdefPath: string;
export const modulePath: string;
export const KEYSYM_NAMES: readonly (readonly [string, 1 | 2 | 3])[];
export function parseKeysymdef(text: string): { values: Map<string, number>; characters: Map<number, string> };
export function renderKeysymModule(keysymdefText: string): string;
