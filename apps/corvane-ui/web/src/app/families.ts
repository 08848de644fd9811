// The device families the shell knows by their cloud family code.
export type FamilyGlyph = 'hearthdeck' | 'marrowin' | 'nimbo' | 'dartling';

export interface FamilyInfo {
  code: string;
  label: string;
  /** The service's family name, or null for families that exist only in the cloud. */
  deviceFamily: string | null;
  glyph: FamilyGlyph;
}

export const deviceFamilies: readonly FamilyInfo[] = [
  { code: 'quillmoor', label: 'Hearthdeck', deviceFamily: 'smart-hearthdeck', glyph: 'hearthdeck' },
  { code: 'marrowin', label: 'Marrowin', deviceFamily: 'marrowin', glyph: 'marrowin' },
  { code: 'nimbo', label: 'Nimbo', deviceFamily: 'nimbo', glyph: 'nimbo' },
  { code: 'dartling', label: 'Dartling', deviceFamily: null, glyph: 'dartling' },
  { code: 'sendrel', label: 'Sendrel', deviceFamily: null, glyph: 'hearthdeck' },
];

export function normaliseCloudCode(code: string): string {
  const c = code.trim().toLowerCase();
  if (c.startsWith('nimbo')) return 'nimbo';
  if (c.startsWith('marrowin')) return 'marrowin';
  if (c.startsWith('quillmoor') || c.startsWith('smart-hearthdeck')) return 'quillmoor';
  return c;
}

/** The Tallowmere is a service family with no glyph of its own, so it is not in the table. */
const TALLOWMERE = 'tallowmere';

export function cloudCodeOfDeviceFamily(family: string): string | null {
  return deviceFamilies.find((f) => f.deviceFamily === family)?.code ?? null;
}

// Cloud codes arrive in the cloud's own spellings ("Nimbo-2", " quillmoor_deck"), so both lookups
// by cloud code read it in its normal form.
export function deviceFamilyOfCloudCode(code: string): string | null {
  const cloud = normaliseCloudCode(code);
  if (cloud === TALLOWMERE) return TALLOWMERE;
  return deviceFamilies.find((f) => f.code === cloud)?.deviceFamily ?? null;
}

export function familyInfo(code: string): FamilyInfo | null {
  const cloud = cloudCodeOfDeviceFamily(code) ?? normaliseCloudCode(code);
  return deviceFamilies.find((f) => f.code === cloud) ?? null;
}
